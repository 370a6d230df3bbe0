/*
 * Writes samples that could not reach the database to a CSV file so they are not lost. folderFor
 * picks the folder beside the SQLite file, or the current folder for a server database.
 * writeUnsavedSamples builds a new name from the cleaned test name and the local time, writes a
 * header and the rows in order, and returns the path, the count or the error.
 */
#include "recoveryfile.h"
#include "wholefile.h"
#include "databaseconfig.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>

namespace store {

namespace recovery {

QString folderFor(const DatabaseConfig &config)
{
    if (config.isPostgres())
        return QDir::currentPath();
    return QFileInfo(config.file).absolutePath();
}

namespace {
// Each run of other characters becomes one underscore, then the name is cut to 40: "Run 3/A"
// becomes "Run_3_A".
QString safeName(const QString &testName)
{
    QString name = testName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    return name.left(40);
}
} // namespace

Outcome writeUnsavedSamples(const QString &folder, const QString &testName, const std::deque<TestResultRow> &rows)
{
    Outcome outcome;
    if (rows.empty())
        return outcome;
    const QDir dir(folder);
    const QString stem =
        QStringLiteral("KX720pH-unsaved-%1-%2")
            .arg(safeName(testName), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = dir.filePath(stem + QStringLiteral(".csv"));
    // No name is reused: when stem.csv exists, stem-2.csv is tried next, then stem-3.csv, and so
    // on.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.csv").arg(stem).arg(n));

    // QSaveFile writes to a separate file and only puts it in place on commit, so a failed write
    // leaves no partial file under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.error = QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        return outcome;
    }
    file.write("TEST_RESULT_ID,TEST_ID,RAMP_NO,RAMP_STEP_NO,RESULT_TIME,RESULT_SAMPLE_TEMP,RESULT_PRESS,"
               "RESULT_SHEAR_RATE,RESULT_SHEAR_STRESS,RESULT_TYPE_ID,RESULT_BATH_TEMP\n");
    QByteArray line;
    for (const TestResultRow &row : rows) {
        line.clear();
        // Column 0, the key, stays empty, so each line starts with a comma; FloatingPointShortest
        // writes the shortest text that reads back as the same double.
        for (int c = 0; c < TestResultRow::columnCount; ++c) {
            if (c)
                line += ',';
            // The key was never given: left empty.
            if (c > 0)
                line += QByteArray::number(row[c], 'g', QLocale::FloatingPointShortest);
        }
        line += '\n';
        file.write(line);
    }
    if (QString why; !commitWholeFile(file, &why)) {
        outcome.error = QStringLiteral("Cannot write \"%1\": %2").arg(path, why);
        return outcome;
    }
    outcome.path = path;
    outcome.count = int(rows.size());
    return outcome;
}

} // namespace recovery

} // namespace store
