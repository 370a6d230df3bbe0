#pragma once
#include "realtime/errorlogsink.h"
#include <QDateTime>
#include <QString>

// Appends "Time: <date time>" then "Cause: <cause>" at the next 14-column
// print zone to "CorvaErr.log" in the current directory, CR LF terminated.
// Returns false (with *error) when the file cannot be written.
bool logError(const QString &cause, QString *error = nullptr);

namespace errorlog {
QString fileName();
// The 1-based column where output continues after a print-zone separator,
// given the column the next character would go to.
int nextPrintZone(int column);
// The entry line without its line break, for a given time.
QString formatEntry(const QDateTime &when, const QString &cause);
bool append(const QString &path, const QDateTime &when, const QString &cause, QString *error = nullptr);
}

// The station's error log as the run engines reach it: logError() above.
class StationErrorLog final : public realtime::ErrorLogSink
{
public:
    bool append(const QString &cause, QString *error) override { return logError(cause, error); }
};

// Installs the station's error log for this process (once, at start).
void installStationErrorLog();
