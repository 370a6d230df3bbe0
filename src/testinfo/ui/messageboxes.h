#pragma once
#include <QString>
#include <functional>

class QWidget;
namespace store {
class StoreError;
}
// The message boxes of the test information windows. They open window-modal
// and answer through a callback, so no window waits in a nested event loop.
namespace TestInfoBoxes {

// A message with an OK button.
void inform(QWidget *parent, const QString &title, const QString &text);

// A question with OK and Cancel; done(true) only after OK.
void confirm(QWidget *parent, const QString &title, const QString &text, std::function<void(bool ok)> done);

// A store error as the windows show it: the program's own refusals (an
// approved test, a field left empty) in the words of the command line, what
// the database said with its error number.
QString storeErrorText(const store::StoreError &error);

} // namespace TestInfoBoxes
