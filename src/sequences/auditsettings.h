#pragma once
#include <QString>

namespace sequences {

// What the station asks of the people who change its tests: "audit.ini"
// beside initial.txt,
//
//   [audit]
//   ask_reasons=true
//
// A missing file or value means no: a station that never turns it on works
// as it always did.
struct AuditSettings
{
    static QString fileName() { return QStringLiteral("audit.ini"); }

    // Editing a test's information or deleting a test in the windows asks
    // why, and the answer goes into the trail.
    bool askForReasons = false;

    // A value other than true/false (or 1/0, yes/no) is read as false and
    // said in `problem`, naming the file, the key and the accepted values.
    static AuditSettings load(const QString &path, QString *problem = nullptr);
    bool save(const QString &path, QString *error = nullptr) const;

    // Why a reason cannot be taken (it is empty); empty when it can.
    static QString reasonProblem(const QString &reason);
};

} // namespace sequences
