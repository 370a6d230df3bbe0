#pragma once
#include <QString>
#include <functional>
#include <optional>

class Prompter;
class QWidget;

// The reason for changing a stored test, when the station asks for reasons
// (audit.ini of the current station folder). done(reason): an empty reason
// when the station does not ask, nothing after Cancel. An empty answer is
// refused: the question comes again, the refusal above it.
void askReasonForChange(Prompter &prompter, QWidget *parent, const QString &title, const QString &question,
                        std::function<void(std::optional<QString>)> done);
