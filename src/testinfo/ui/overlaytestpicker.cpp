#include "overlaytestpicker.h"
#include <QCloseEvent>

using namespace store;

OverlayTestPicker::OverlayTestPicker(DatabaseConnection *connection, QWidget *parent)
    : SavedTestPicker(connection, QStringLiteral("Overlap Saved Test"), parent)
{
    setObjectName(QStringLiteral("OverlayTestPicker"));
}

void OverlayTestPicker::okClicked()
{
    emit overlaySelected(chosenName());
}

void OverlayTestPicker::rowDoubleClicked()
{
    const QString name = chosenName();
    accept();
    emit overlaySelected(name);
}

void OverlayTestPicker::closeEvent(QCloseEvent *event)
{
    // Only OK, Cancel or a double-click take the picker away; the program
    // hides it with hide().
    event->ignore();
}
