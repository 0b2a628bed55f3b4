// The standard dialogs, answered from the main loop as a user would: nested modal dialogs, file and
// folder dialogs with their options, message boxes and the print dialog.
#include "platform/fmx/FMX.Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// Runs an action from the main loop as soon as it reports done (it is tried every few milliseconds, a
// bounded number of times): it acts once the dialog it waits for is up.
class TWhen {
  public:
    // Execute and ShowModal block their caller, so a test creates its TWhen first; the timer then
    // fires inside the dialog's own loop and answers it from there.
    explicit TWhen(std::function<bool()> AAction) : FAction(std::move(AAction)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // 4000 tries at 5 ms give about 20 seconds before the test is failed. Time spent
            // inside the action is not counted, as the timer is off then.
            if (++FTries > 4000) {
                FTimer.SetEnabled(false);
                ADD_FAILURE() << "a dialog never came up";
                // Whatever is open gives up, so that the test does not hang.
                if (QWidget* w = QApplication::activeModalWidget())
                    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                return;
            }
            // Not again while the action runs: it may wait in a nested loop of its own.
            FTimer.SetEnabled(false);
            // False means the awaited dialog is not up yet, so the timer goes on. After true it
            // stays off, and each TWhen acts once.
            if (!FAction())
                FTimer.SetEnabled(true);
            else
                FDone = true;
        };
    }
    bool Done() const { return FDone; }

  private:
    std::function<bool()> FAction;
    // Its handler captures this, so a TWhen has to stay where it was built and live until the
    // dialog it answers has closed.
    TTimer FTimer;
    int FTries = 0;
    bool FDone = false;
};

QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// QFileDialog keeps its accept protected; as a QDialog it is the same call.
void Accept(QDialog* d) {
    d->accept();
}

// Chooses lName in the file dialog as a user does, by typing it into the name field: the dialog's own
// selectFile leaves that field alone while it has the focus, as it has once the window is active.
void Choose(QFileDialog* d, const QString& lName) {
    // Both steps are needed: selectFile sets the dialog's selection, and the text is what accept
    // reads from the name field.
    d->selectFile(lName);
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(lName);
}

// Null when no modal widget is active and also when it is of another class. Actions waiting at the
// same time thus pick out their own dialog by its type.
template <class D> D* ModalDialog() {
    return qobject_cast<D*>(QApplication::activeModalWidget());
}

// The stream is a temporary, so the file is written and closed by the end of the statement.
void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

struct FmxDialogs : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }
};

// Each action opens the next level and blocks in it, so four modal loops are stacked before the
// innermost one is answered. They then unwind from the inside out.
TEST_F(FmxDialogs, NestedModalDialogsReturnTheirResultsInOrder) {
    vxtest::TempDir dir;
    Touch(dir.File("chosen.txt"));
    TForm outer, inner;
    outer.SetPosition(TFormPosition::Designed);
    inner.SetPosition(TFormPosition::Designed);
    std::vector<std::string> results;
    std::vector<int> depths;
    TOpenDialog open(&inner);
    open.InitialDir = dir.UPath();

    // outer form → message box → inner form → open dialog, each answered from inside the next.
    auto inOuter = std::make_unique<TWhen>([&] {
        // The form turns modal only once ShowModal below is running, so earlier ticks just try
        // again.
        if (!outer.IsModal()) return false;
        depths.push_back(ModalLoopDepth());
        // Blocks in this timer handler until the box is answered; the two lines after it run only
        // when the three inner levels have closed.
        const TModalResult r = MessageDlg(u"Go on?", mtConfirmation, mbYesNo);
        results.push_back("message " + std::to_string(r));
        outer.SetModalResult(mrRetry);
        return true;
    });
    auto inMessage = std::make_unique<TWhen>([&] {
        QMessageBox* box = ModalDialog<QMessageBox>();
        if (!box) return false;
        depths.push_back(ModalLoopDepth());
        // The inner form is shown while the box is still open beneath it. The box gets its click
        // only after the form has returned.
        const TModalResult r = inner.ShowModal();
        results.push_back("inner form " + std::to_string(r));
        box->button(QMessageBox::No)->click();
        return true;
    });
    auto inInner = std::make_unique<TWhen>([&] {
        if (!inner.IsModal()) return false;
        depths.push_back(ModalLoopDepth());
        // Blocks until the file dialog is accepted by the last action; only then does the inner
        // form get its result.
        const bool chosen = open.Execute();
        results.push_back(std::string("open ") + (chosen ? UTF8Encode(ExtractFileName(open.FileName)) : "cancelled"));
        inner.SetModalResult(mrOk);
        return true;
    });
    auto inOpen = std::make_unique<TWhen>([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (!d) return false;
        depths.push_back(ModalLoopDepth());
        Choose(d, QString::fromStdString(dir.File("chosen.txt")));
        Accept(d);
        return true;
    });
    EXPECT_EQ(ModalLoopDepth(), 0);
    // All four actions are already waiting here, and this call starts the chain.
    const TModalResult r = outer.ShowModal();
    results.push_back("outer form " + std::to_string(r));
    // The innermost level reports first. The numbers are the results set above: 1 is mrOk of the
    // inner form, 7 is mrNo from the No button, and 4 is mrRetry of the outer form.
    EXPECT_EQ(results, (std::vector<std::string>{"open chosen.txt", "inner form 1", "message 7", "outer form 4"}));
    // Each depth is taken before the next level opens, so the outer form sees 1 and the file
    // dialog, as the fourth loop, sees 4.
    EXPECT_EQ(depths, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ModalLoopDepth(), 0);
}

// One TOpenDialog is run twice, confirmed and then cancelled, and one TSaveDialog twice, for a new
// name and for an existing file. The folder dialog comes last.
TEST_F(FmxDialogs, FileAndFolderDialogsFollowTheirOptions) {
    vxtest::TempDir dir;
    for (const char* f : {"a.txt", "b.txt", "c.log"})
        Touch(dir.File(f));
    ASSERT_TRUE(ForceDirectories(dir.UPath() + u"sub"));

    // Several files, the second filter, the folder given.
    TOpenDialog open;
    open.Filter = u"Text files|*.txt|Logs and texts|*.log;*.txt";
    // One-based, so this asks for the logs and texts.
    open.FilterIndex = 2;
    open.InitialDir = dir.UPath();
    open.Title = u"Select Files";
    open.Options = {ofAllowMultiSelect, ofFileMustExist};
    QStringList filters;
    QString selectedFilter, title;
    // What the dialog shows is copied out here, because it is gone once Execute returns.
    TWhen pick([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (!d) return false;
        filters = d->nameFilters();
        selectedFilter = d->selectedNameFilter();
        title = d->windowTitle();
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(d->directory().absolutePath().toStdString(), dir.Path());
        // Several names are typed into the one field, each in quotes.
        Choose(d, Q("\"a.txt\" \"c.log\""));
        Accept(d);
        return true;
    });
    ASSERT_TRUE(open.Execute());
    // The semicolon of the second pattern list has become a space.
    EXPECT_EQ(filters, (QStringList{Q("Text files (*.txt)"), Q("Logs and texts (*.log *.txt)")}));
    EXPECT_EQ(selectedFilter, Q("Logs and texts (*.log *.txt)"));
    EXPECT_EQ(title, Q("Select Files"));
    ASSERT_EQ(open.GetFiles().GetCount(), 2);
    EXPECT_EQ(ExtractFileName(open.GetFiles()[0]), u"a.txt");
    EXPECT_EQ(ExtractFileName(open.GetFiles()[1]), u"c.log");
    EXPECT_EQ(open.FileName, open.GetFiles()[0]);
    // The dialog was left on its second filter, at index 1, which comes back as 2.
    EXPECT_EQ(open.FilterIndex, 2);

    // Cancelled: false, and the name stays.
    const String before = open.FileName;
    TWhen cancel([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (d) d->reject();
        // True only when the dialog was found and rejected, otherwise the timer tries again.
        return d != nullptr;
    });
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, before);

    // Saving: the default extension is added; an existing file is confirmed first.
    TSaveDialog save;
    save.InitialDir = dir.UPath();
    save.DefaultExt = u"txt";
    save.Options = {ofOverwritePrompt, ofPathMustExist};
    TWhen typed([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (!d) return false;
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // Typed without an extension, so DefaultExt has to supply the one expected below.
        Choose(d, Q("notes"));
        Accept(d);
        return true;
    });
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(ExtractFileName(save.FileName), u"notes.txt");
    bool asked = false;
    // Accept does not return until the overwrite question is answered. This action's timer is off
    // meanwhile, so it cannot act a second time on the dialog.
    TWhen existing([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (!d) return false;
        Choose(d, QString::fromStdString(dir.File("b.txt")));
        Accept(d); // the overwrite question comes up inside
        return true;
    });
    // Waits from the start beside the action above, but the cast fails while the file dialog is
    // the active one. It acts only when the question is on top.
    TWhen overwrite([&] {
        QMessageBox* box = ModalDialog<QMessageBox>();
        if (!box) return false;
        asked = true;
        box->button(QMessageBox::Yes)->click();
        return true;
    });
    ASSERT_TRUE(save.Execute());
    // Without this the test would also pass if the file were replaced with no question asked.
    EXPECT_TRUE(asked);
    EXPECT_EQ(ExtractFileName(save.FileName), u"b.txt");

    // A folder.
    String folder = dir.UPath();
    TWhen sub([&] {
        QFileDialog* d = ModalDialog<QFileDialog>();
        if (!d) return false;
        EXPECT_EQ(d->windowTitle(), Q("Please choose a folder"));
        EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
        Choose(d, QString::fromStdString(dir.File("sub")));
        Accept(d);
        return true;
    });
    // Root can be empty because folder is set and is used as the starting place.
    ASSERT_TRUE(SelectDirectory(u"Please choose a folder", u"", folder));
    // A trailing delimiter is taken off first, since the name after it would be empty.
    EXPECT_EQ(ExtractFileName(ExcludeTrailingPathDelimiter(folder)), u"sub");
}

// Each row opens one box, answers it from a TWhen of its own and compares the result.
TEST_F(FmxDialogs, MessageBoxesAnswerTheModalResultOfTheirButtons) {
    struct TCase {
        const char* What;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        int Press; // a QMessageBox::StandardButton, or 0 for Escape
        TModalResult Expected;
    };
    const TCase cases[] = {
        {"yes", mtConfirmation, mbYesNo, QMessageBox::Yes, mrYes},
        {"no", mtConfirmation, mbYesNoCancel, QMessageBox::No, mrNo},
        {"retry", mtError, mbAbortRetryIgnore, QMessageBox::Retry, mrRetry},
        {"escape with cancel", mtWarning, mbOKCancel, 0, mrCancel},
        {"escape without cancel", mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk},
        {"no buttons: OK", mtCustom, TMsgDlgButtons{}, QMessageBox::Ok, mrOk},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QString title;
        int buttons = 0;
        // Built anew for each row, as a TWhen acts only once; it is destroyed at the end of the
        // row, after MessageDlg has returned.
        TWhen press([&] {
            QMessageBox* box = ModalDialog<QMessageBox>();
            if (!box) return false;
            title = box->windowTitle();
            buttons = int(box->buttons().size());
            // For 0 the box is rejected without a clicked button, so the result comes from the
            // fallback: mrCancel with Cancel present, mrOk for OK alone.
            if (c.Press)
                box->button(QMessageBox::StandardButton(c.Press))->click();
            else
                box->reject();
            return true;
        });
        EXPECT_EQ(MessageDlg(u"Text", c.Type, c.Buttons), c.Expected);
        // An empty set counts 0 but is shown with one OK button, hence at least 1.
        EXPECT_EQ(buttons, std::max(1, c.Buttons.Count()));
        if (c.Type == mtError) {
            EXPECT_EQ(title, Q("Error"));
        }
        if (c.Type == mtConfirmation) {
            EXPECT_EQ(title, Q("Confirm"));
        }
    }
    // The default button is the one asked for.
    QString defaultText;
    TWhen enter([&] {
        QMessageBox* box = ModalDialog<QMessageBox>();
        if (!box) return false;
        // The button's text is copied while the box exists; the button itself dies with it.
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        box->defaultButton()->click();
        return true;
    });
    // Clicking the default gives mrNo, which shows that mbNo was made the default and not Yes.
    EXPECT_EQ(MessageDlg(u"Delete?", mtWarning, mbYesNo, 0, mbNo), mrNo);
    EXPECT_FALSE(defaultText.isEmpty());
}

TEST_F(FmxDialogs, ThePrintDialogShowsThePagesAndHandsTheChoiceToThePrinter) {
    vxtest::TempDir dir;
    // Printer() is shared by the whole program, so its file and copies are kept here and put back
    // at the end. The checks between are EXPECT, which let the test run on to that point after a
    // failure.
    const String savedFile = Printer().GetOutputFileName();
    const int savedCopies = Printer().GetCopies();
    // With an output file set the dialog starts on PDF output, so the test does not have to choose
    // a printer by name.
    Printer().SetOutputFileName(dir.UPath() + u"out.pdf");
    TPrintDialog print;
    print.Options = {poPageNums};
    print.MinPage = 1;
    print.MaxPage = 5;
    print.FromPage = 2;
    print.ToPage = 3;
    // The range 2 to 3 is proposed only because poPageNums is set as well and FromPage is above 0.
    print.PrintRange = TPrintRange::prPageNums;
    print.Copies = 2;
    int from = 0, to = 0, copies = 0;
    bool range = false;
    // Reads what the dialog proposes before accepting it unchanged, so the checks below cover both
    // directions: properties into the dialog, and the choice back out.
    TWhen accept([&] {
        auto* d = ModalDialog<QPrintDialog>();
        if (!d) return false;
        from = d->fromPage();
        to = d->toPage();
        range = d->printRange() == QAbstractPrintDialog::PageRange;
        copies = d->printer()->copyCount();
        Accept(d);
        return true;
    });
    const bool ok = print.Execute();
    EXPECT_TRUE(ok);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 3);
    EXPECT_TRUE(range);
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(print.PrintRange, TPrintRange::prPageNums);
    EXPECT_TRUE(print.PrintToFile);
    EXPECT_EQ(Printer().GetOutputFileName(), dir.UPath() + u"out.pdf") << "the file proposed was kept";
    // The copies went from the property through the dialog to the shared printer.
    EXPECT_EQ(Printer().GetCopies(), 2);

    // The same object is run again and cancelled, which must make Execute answer false.
    TWhen cancel([&] {
        auto* d = ModalDialog<QPrintDialog>();
        if (d) d->reject();
        return d != nullptr;
    });
    EXPECT_FALSE(print.Execute());
    Printer().SetOutputFileName(savedFile);
    Printer().SetCopies(savedCopies);
}

} // namespace
