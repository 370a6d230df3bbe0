/*
 * The Prompter boxes, built on QMessageBox and QInputDialog. Each box is created on the heap,
 * opened with open() so the call returns at once, and deletes itself on close. Answers reach the
 * caller only through done, run from the box's finished signal.
 */
#include "prompter.h"
#include <QInputDialog>
#include <QMessageBox>

void DialogPrompter::inform(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // Nothing else holds the box, so it frees itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void DialogPrompter::confirm(QWidget *parent, const QString &title, const QString &text, std::function<void(bool)> done)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Cancel is the default, so Enter alone does not confirm.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is the connection context, so the callback goes with the box. Any result other than
    // OK gives false, including no clicked button, which maps to NoButton.
    QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
        done(box->standardButton(box->clickedButton()) == QMessageBox::Ok);
    });
    box->open();
}

void DialogPrompter::askYesNo(QWidget *parent, const QString &title, const QString &text,
                              std::function<void(bool)> done)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    // Escape answers No, like the default.
    box->setEscapeButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
        done(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
    });
    box->open();
}

void DialogPrompter::askText(QWidget *parent, const QString &title, const QString &prompt,
                             std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QInputDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        // An accepted dialog hands back its text even when blank; the caller decides what an empty
        // name means.
        if (result == QDialog::Accepted)
            done(dialog->textValue());
        else
            done(std::nullopt);
    });
    dialog->open();
}
