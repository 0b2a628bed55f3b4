#include "platform/fmx/FMX.DialogAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>

namespace {

// Whether the dialog took the answer; one that refused it (a file dialog that found no such file) stays open
// and is answered again by the caller.
bool Closed(const QDialog* lDialog) {
    return !lDialog->isVisible();
}

} // namespace

bool AnswerFileDialog(const String& lPath, String* lTitle) {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    if (lTitle) *lTitle = d->windowTitle().toStdU16String();
    const QString path = QString::fromStdU16String(lPath);
    d->selectFile(path);
    // The dialog takes the name from its name field, and leaves that field alone while it has the focus, as
    // it has once the window is active: the name is typed there, as a user types it.
    if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(path);
    // QFileDialog keeps its accept protected; as a QDialog it is the same call.
    static_cast<QDialog*>(d)->accept();
    return Closed(d);
}

bool CancelFileDialog(String* lTitle) {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    if (lTitle) *lTitle = d->windowTitle().toStdU16String();
    d->reject();
    return Closed(d);
}

bool AnswerMessageBox(String* lText) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    if (lText) *lText = box->text().toStdU16String();
    box->accept();
    return true;
}

bool AnswerPrintDialog(bool lConfirm) {
    auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    if (lConfirm)
        d->accept();
    else
        d->reject();
    return Closed(d);
}
