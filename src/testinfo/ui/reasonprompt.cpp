/*
 * Asks, through the Prompter, for the reason for changing a stored test, unless the station's
 * audit settings turn reasons off. An answer that AuditSettings::reasonProblem refuses is asked
 * for again with the refusal above the question. This repeats until an answer is accepted or the
 * question is cancelled.
 */
#include "reasonprompt.h"
#include "sequences/auditsettings.h"
#include "sequences/ui/prompter.h"
#include <QDir>
#include <QPointer>
#include <QWidget>

using namespace sequences;

namespace {

// shown: the question, with the refusal of an empty answer above it on a second asking.
void ask(Prompter &prompter, QPointer<QWidget> parent, const QString &title, const QString &question,
         const QString &shown, std::function<void(std::optional<QString>)> done)
{
    prompter.askText(parent, title, shown,
                     [&prompter, parent, title, question, done = std::move(done)](std::optional<QString> answer) {
                         // Cancel, or a parent window that has gone meanwhile (the QPointer is
                         // then null), ends with no reason.
                         if (!answer || !parent) {
                             done(std::nullopt);
                             return;
                         }
                         // Asked again with the refusal on top: one box at a time.
                         if (const QString problem = AuditSettings::reasonProblem(*answer); !problem.isEmpty()) {
                             // The plain question is passed on unchanged, so each new asking shows
                             // only the latest refusal rather than a growing stack of them.
                             ask(prompter, parent, title, question, problem + QStringLiteral("\n\n") + question, done);
                             return;
                         }
                         // The accepted reason is handed back without leading or trailing
                         // whitespace.
                         done(answer->trimmed());
                     });
}

} // namespace

void askReasonForChange(Prompter &prompter, QWidget *parent, const QString &title, const QString &question,
                        std::function<void(std::optional<QString>)> done)
{
    // The settings file is read from the current directory on every call, so a change to it counts
    // from the next question.
    if (!AuditSettings::load(QDir::current().filePath(AuditSettings::fileName())).askForReasons) {
        // An empty string rather than nullopt, so the caller goes on without a reason.
        done(QString());
        return;
    }
    ask(prompter, parent, title, question, question, std::move(done));
}
