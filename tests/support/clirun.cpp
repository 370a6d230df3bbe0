/*
 * Starts the rovudaze-cli found under ROVUDAZE_BIN_DIR in the given folder, waits for it, and
 * collects its exit code and UTF-8 output. A crash, or a run longer than two minutes, leaves the
 * exit code at -1.
 */
#include "clirun.h"
#include <QDir>
#include <QProcess>

CliResult runCli(const QString &dir, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessEnvironment(environment);
    process.start(QDir(qEnvironmentVariable("ROVUDAZE_BIN_DIR")).filePath(QStringLiteral("tools/rovudaze-cli")),
                  arguments);
    CliResult result;
    // After 120 000 ms the process is killed and waited for, so it does not outlive the test. Its
    // output is then discarded.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
