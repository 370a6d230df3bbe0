#pragma once
#include <QString>

namespace realtime {

// Where the station's error log lines go (the application writes them to its
// log file). The run engine knows only this interface, so the realtime core
// builds and tests without the application.
class ErrorLogSink
{
public:
    virtual ~ErrorLogSink() = default;
    // Appends one entry with this cause; false (with *error) when it could
    // not be written.
    virtual bool append(const QString &cause, QString *error) = 0;
};

// The sink of this process, set up once at start by the program (the
// application, the command line); nullptr until then. Not owned.
ErrorLogSink *installedErrorLog();
void installErrorLog(ErrorLogSink *sink);

} // namespace realtime
