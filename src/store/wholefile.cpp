/*
 * Flushes and then commits a QSaveFile, giving up the new file and reporting why when either step
 * fails.
 */
#include "wholefile.h"
#include <QSaveFile>
#include <cerrno>

namespace store {

bool commitWholeFile(QSaveFile &file, QString *why)
{
    // Cleared so that a nonzero errno after a failed flush came from that flush.
    errno = 0;
    if (!file.flush()) {
        if (why)
            *why = errno ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

} // namespace store
