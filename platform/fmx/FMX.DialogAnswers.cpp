#include "platform/fmx/FMX.DialogAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>

bool AnswerFileDialog(const String& lPath, String* lTitle) {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    if (lTitle) *lTitle = d->windowTitle().toStdU16String();
    d->selectFile(QString::fromStdU16String(lPath));
    // QFileDialog keeps its accept protected; as a QDialog it is the same call.
    static_cast<QDialog*>(d)->accept();
    return true;
}

bool CancelFileDialog(String* lTitle) {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    if (lTitle) *lTitle = d->windowTitle().toStdU16String();
    d->reject();
    return true;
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
    return true;
}
