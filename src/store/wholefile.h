#pragma once
#include <QString>

class QSaveFile;

namespace store {

// Puts a QSaveFile in place only when everything written reached the disk.
// QSaveFile::commit() alone puts a short file in place and reports success
// when its last buffered write fails (a full disk): flush first, and give
// the new file up when that fails. On failure *why says why.
bool commitWholeFile(QSaveFile &file, QString *why);

} // namespace store
