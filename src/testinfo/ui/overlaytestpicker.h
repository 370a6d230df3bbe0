#pragma once
#include "savedtestpicker.h"

// Chooses a saved test to draw over the open one. OK emits overlaySelected() and
// leaves the picker shown (the main window hides it when the overlay is
// drawn); a double-click hides it and then emits overlaySelected(). Every close
// request (the close box included) is refused: only OK, Cancel, Escape or a
// double-click take it away, and the main window uses hide().
class OverlayTestPicker : public SavedTestPicker
{
    Q_OBJECT
public:
    explicit OverlayTestPicker(store::DatabaseConnection *connection, QWidget *parent = nullptr);

signals:
    void overlaySelected(const QString &name);

protected:
    void okClicked() override;
    void rowDoubleClicked() override;
    void closeEvent(QCloseEvent *event) override;
};
