/*
 * Holds the process-wide error log sink in an atomic pointer, so setting it and reading it from
 * different threads does not race on the pointer.
 */
#include "errorlogsink.h"
#include <atomic>

namespace realtime {

namespace {
std::atomic<ErrorLogSink *> g_errorLog{nullptr};
}

ErrorLogSink *installedErrorLog()
{
    return g_errorLog.load();
}

void installErrorLog(ErrorLogSink *sink)
{
    g_errorLog.store(sink);
}

} // namespace realtime
