/*
 * Opens the test information message boxes with open() rather than exec(), so each call returns at
 * once. The answer to a question is handed to a callback, and every box deletes itself when it
 * closes.
 */
#include "messageboxes.h"
#include "store/storeerror.h"
#include <QMessageBox>
#include <QPointer>

using namespace store;

namespace TestInfoBoxes {

void inform(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void confirm(QWidget *parent, const QString &title, const QString &text, std::function<void(bool)> done)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Cancel is the default button, so Enter alone does not confirm.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
        // Any way of closing the box other than OK, Escape included, reports false.
        done(box->standardButton(box->clickedButton()) == QMessageBox::Ok);
    });
    box->open();
}

QString storeErrorText(const StoreError &error)
{
    // An error numbered -1 with the Constraint code shows its description; every other error shows
    // its text.
    return error.number() == -1 && error.code() == StoreError::Code::Constraint ? error.description() : error.text();
}

} // namespace TestInfoBoxes
