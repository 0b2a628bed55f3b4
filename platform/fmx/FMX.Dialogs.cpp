// The standard dialogs on Qt's own dialogs (not the desktop's: they would run outside our event loop).
#include "platform/fmx/FMX.Dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.QtInterop.h"
#include "platform/rtl/Threads.h"

namespace {

// The window of the active form (or of the first visible one), for a dialog to stay above it.
QWindow* OwnerWindow() {
    // The active form counts only if it is visible and already has a native handle. Otherwise the
    // loop looks for the first form that has both, and its !f condition stops it at that match.
    // Screen may be null, and then no form is found at all.
    TCommonCustomForm* f = Screen ? Screen->GetActiveForm() : nullptr;
    if (!f || !f->GetVisible() || !f->GetHandle()) {
        f = nullptr;
        for (int i = 0; Screen && i < Screen->GetFormCount() && !f; ++i)
            if (Screen->GetForm(i)->GetVisible() && Screen->GetForm(i)->GetHandle()) f = Screen->GetForm(i);
    }
    if (!f) return nullptr;
    // The form and its QWindow are matched by native window id, the one value both sides can be
    // asked for.
    const uintptr_t id = f->GetHandle()->NativeId();
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (uintptr_t(w->winId()) == id) return w;
    // Without an owner RunDialog sets no transient parent and still shows the dialog.
    return nullptr;
}

// Runs a Qt dialog modally: counted as a modal loop, above the active form. The dialog may be freed by
// a handler inside its loop (QPointer notices).
int RunDialog(QDialog& ADialog) {
    // Set before the window is shown, because Qt ignores a change of modality on a visible window.
    ADialog.setWindowModality(Qt::ApplicationModal);
    ADialog.winId(); // makes the native window, so that it can have a transient parent
    if (QWindow* owner = OwnerWindow())
        if (QWindow* w = ADialog.windowHandle()) w->setTransientParent(owner);
    // The scope lives until exec has returned, so code that runs inside the loop sees this dialog
    // counted in ModalLoopDepth.
    TModalLoopScope modalLoop;
    return ADialog.exec();
}

// "Text files|*.txt;*.log|All|*.*" → {"Text files (*.txt *.log)", "All (*.*)"}.
QStringList NameFilters(const String& AFilter) {
    // An empty filter splits into one empty part, which makes no pair, so the result is empty and
    // the caller sets no filters.
    QStringList out;
    const QStringList parts = ToQString(AFilter).split(u'|');
    // Parts are read in pairs, and a last description without a pattern is dropped: "A|*.a|B" has
    // three parts and gives only "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].trimmed();
        // Qt separates the patterns inside the parentheses by spaces, not by semicolons.
        patterns.replace(u';', u' ');
        out << parts[i].trimmed() + QStringLiteral(" (") + patterns + QStringLiteral(")");
    }
    return out;
}

// One row ties our button to Qt's button and to the modal result it gives.
struct TButtonMap {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
};
// RunMessageBox walks this table twice, to add the buttons asked for and to turn the clicked one
// into a result; ModalResultOf searches it as well. A button without a row would never be shown.
constexpr TButtonMap cButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},
    {mbClose, QMessageBox::Close, mrClose},
};

// mtCustom has no title of its own and leaves the switch for the application's title, or an empty
// one while there is no Application.
String TitleOf(TMsgDlgType T) {
    switch (T) {
    case mtWarning:
        return u"Warning";
    case mtError:
        return u"Error";
    case mtInformation:
        return u"Information";
    case mtConfirmation:
        return u"Confirm";
    case mtCustom:
        break;
    }
    return Application ? Application->GetTitle() : String();
}

QMessageBox::Icon IconOf(TMsgDlgType T) {
    switch (T) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The common path of all message boxes. A null ADefault leaves the choice of default button to Qt,
// and a null ATitle takes the title from DlgType.
TModalResult RunMessageBox(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, const TMsgDlgBtn* ADefault,
                           const String* ATitle = nullptr) {
    // Qt needs its application object before the first widget is built.
    FmxPlatform::EnsureApplication();
    // An empty set becomes OK alone before the buttons are added, so the fallback at the end also
    // sees a box with OK and answers mrOk.
    if (Buttons.Empty()) Buttons = TMsgDlgButtons{mbOK};
    QMessageBox box(IconOf(DlgType), ToQString(ATitle ? *ATitle : TitleOf(DlgType)), ToQString(Msg));
    for (const TButtonMap& b : cButtons)
        if (Buttons.Contains(b.Button)) {
            QPushButton* added = box.addButton(b.Qt);
            if (ADefault && *ADefault == b.Button) box.setDefaultButton(added);
        }
    QPointer<QMessageBox> alive(&box);
    RunDialog(box);
    // This must come before the box is asked for its clicked button, since a handler may have
    // destroyed it in the loop.
    if (!alive) return mrCancel;
    // A box closed without a click gives NoButton, which matches no row, so the fallback below
    // decides. A Yes and No box then answers mrCancel, as it has no OK.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TButtonMap& b : cButtons)
        if (clicked == b.Qt) return b.Result;
    // Closed by Escape or the window: Cancel's answer, or OK's for a box that has no Cancel.
    return Buttons.Contains(mbCancel) || !Buttons.Contains(mbOK) ? mrCancel : mrOk;
}
} // namespace

// ---------------------------------------------------------------- TCommonDialog

bool TCommonDialog::Execute() {
    FmxPlatform::EnsureApplication();
    // Both handlers and the dialog's own loop can run code that frees this object, so the weak
    // reference is asked again after each of them before a member is touched.
    TFmxWeakRef self(this);
    if (OnShow) OnShow(this);
    if (!self.Get()) return false;
    const bool result = DoExecute();
    // OnClose is called after a cancelled dialog too, not only after a confirmed one.
    if (self.Get() && OnClose) OnClose(this);
    return result;
}

// ---------------------------------------------------------------- files

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

// Copies the properties into a Qt dialog, runs it and writes the choice back. The properties are
// written only after an accepted dialog with at least one file, so a cancel leaves FileName, the
// file list and FilterIndex as they were.
bool TOpenDialog::DoExecute() {
    QFileDialog d;
    // Qt wants this option set before the other properties of the dialog.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setWindowTitle(ToQString(Title.empty() ? (IsSaveDialog() ? u"Save As" : u"Open") : Title));
    d.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet. When opening, multiple selection is
    // tested first and takes existing files only, whether or not ofFileMustExist is set.
    if (IsSaveDialog())
        d.setFileMode(QFileDialog::AnyFile);
    else if (Options.Contains(ofAllowMultiSelect))
        d.setFileMode(QFileDialog::ExistingFiles);
    else
        d.setFileMode(Options.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The sense is reversed: Qt asks before overwriting unless told not to, while here the
    // question has to be requested by ofOverwritePrompt.
    d.setOption(QFileDialog::DontConfirmOverwrite, !Options.Contains(ofOverwritePrompt));
    if (Options.Contains(ofForceShowHidden)) d.setFilter(d.filter() | QDir::Hidden);
    if (!DefaultExt.empty()) d.setDefaultSuffix(ToQString(DefaultExt));
    const QStringList filters = NameFilters(Filter);
    if (!filters.isEmpty()) {
        d.setNameFilters(filters);
        // FilterIndex is one-based and may be out of range: with two filters, 0 selects the first
        // and 9 the second.
        d.selectNameFilter(filters[std::clamp(FilterIndex, 1, int(filters.size())) - 1]);
    }
    if (!InitialDir.empty()) d.setDirectory(ToQString(InitialDir));
    // Comes after the directory, so that a bare name is looked up there, while a full path takes
    // the dialog to its own folder.
    if (!FileName.empty()) d.selectFile(ToQString(FileName));
    QPointer<QFileDialog> alive(&d);
    const int accepted = RunDialog(d);
    if (!alive || accepted != QDialog::Accepted) return false;
    const QStringList chosen = d.selectedFiles();
    if (chosen.isEmpty()) return false;
    FFiles->Clear();
    for (const QString& f : chosen)
        FFiles->Add(FromQString(f));
    FileName = FromQString(chosen.first());
    // Back to one-based: the second filter is found at 1 and stored as 2.
    if (!filters.isEmpty()) FilterIndex = int(filters.indexOf(d.selectedNameFilter())) + 1;
    return true;
}

bool SelectDirectory(const String& Caption, const String& Root, String& Directory) {
    FmxPlatform::EnsureApplication();
    QFileDialog d;
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setWindowTitle(ToQString(Caption));
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    // Root is only the starting folder for an empty Directory; it does not limit where the user
    // can go.
    d.setDirectory(ToQString(Directory.empty() ? Root : Directory));
    QPointer<QFileDialog> alive(&d);
    // The order of the tests matters: the dialog runs first, then it is checked to be still there,
    // and only then is it read. Directory stays unchanged on each of these failures.
    if (RunDialog(d) != QDialog::Accepted || !alive || d.selectedFiles().isEmpty()) return false;
    Directory = FromQString(d.selectedFiles().first());
    return true;
}

// ---------------------------------------------------------------- printing

bool TPrintDialog::DoExecute() {
    // A temporary QPrinter carries the settings: filled from Printer() and the properties, changed
    // by the dialog, and copied back only when it is accepted.
    QPrinter printer;
    TPrinter& target = Printer();
    // An output file wins over a printer name and makes the dialog start on PDF output.
    if (!target.GetOutputFileName().empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQString(target.GetOutputFileName()));
    } else if (!target.GetPrinterName().empty()) {
        printer.setPrinterName(ToQString(target.GetPrinterName()));
    }
    printer.setCopyCount(std::max(Copies, 1));
    printer.setCollateCopies(Collate);
    printer.setPageOrientation(target.GetOrientation() == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                                           : QPageLayout::Portrait);
    printer.setFromTo(0, 0);
    QPrintDialog d(&printer);
    QAbstractPrintDialog::PrintDialogOptions o = QAbstractPrintDialog::PrintShowPageSize;
    if (Options.Contains(poPageNums)) o |= QAbstractPrintDialog::PrintPageRange;
    if (Options.Contains(poSelection)) o |= QAbstractPrintDialog::PrintSelection;
    // Printing to a file is offered unless it is disabled; poPrintToFile is not consulted here.
    if (!Options.Contains(poDisablePrintToFile)) o |= QAbstractPrintDialog::PrintToFile;
    if (Options.Contains(poPageNums) || Options.Contains(poSelection)) o |= QAbstractPrintDialog::PrintCurrentPage;
    d.setOptions(o);
    // With the default MaxPage of 0 no limits are set. A MinPage of 0 is raised to 1, so 0 and 5
    // give pages 1 to 5.
    if (MaxPage >= MinPage && MaxPage > 0) d.setMinMax(std::max(MinPage, 1), MaxPage);
    if (PrintRange == TPrintRange::prPageNums && Options.Contains(poPageNums) && FromPage > 0) {
        d.setPrintRange(QAbstractPrintDialog::PageRange);
        // An end before the start is raised to it: from 4 to 0 becomes page 4 alone.
        d.setFromTo(FromPage, std::max(ToPage, FromPage));
    }
    QPointer<QPrintDialog> alive(&d);
    if (RunDialog(d) != QDialog::Accepted || !alive) return false;
    switch (d.printRange()) {
    case QAbstractPrintDialog::PageRange:
        PrintRange = TPrintRange::prPageNums;
        FromPage = printer.fromPage();
        ToPage = printer.toPage();
        break;
    case QAbstractPrintDialog::Selection:
        PrintRange = TPrintRange::prSelection;
        break;
    default:
        PrintRange = TPrintRange::prAllPages;
        break;
    }
    Copies = printer.copyCount();
    Collate = printer.collateCopies();
    // Both are needed, the PDF format and a file name, to count as printing to a file.
    PrintToFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (PrintToFile) {
        target.SetOutputFileName(FromQString(printer.outputFileName()));
    } else {
        // Cleared because a name left here would send the next Execute down the PDF branch above,
        // whatever printer was chosen now.
        target.SetOutputFileName({});
        target.SetPrinterName(FromQString(printer.printerName()));
    }
    target.SetCopies(Copies);
    target.SetOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape
                              ? TPrinterOrientation::poLandscape
                              : TPrinterOrientation::poPortrait);
    return true;
}

// ---------------------------------------------------------------- message boxes

TModalResult ModalResultOf(TMsgDlgBtn AButton) {
    // A value that has no row in the table gives mrNone.
    for (const TButtonMap& b : cButtons)
        if (b.Button == AButton) return b.Result;
    return mrNone;
}

// The help context is accepted but not used.
TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
    return RunMessageBox(Msg, DlgType, Buttons, nullptr);
}

TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int, TMsgDlgBtn DefaultButton) {
    return RunMessageBox(Msg, DlgType, Buttons, &DefaultButton);
}

TModalResult MessageBoxDlg(const String& Msg, const String& Caption, TMsgDlgType IconType, TMsgDlgButtons Buttons) {
    return RunMessageBox(Msg, IconType, Buttons, nullptr, &Caption);
}

// mtCustom gives the box no icon and the application's title.
void ShowMessage(const String& Msg) {
    RunMessageBox(Msg, mtCustom, TMsgDlgButtons{mbOK}, nullptr);
}
