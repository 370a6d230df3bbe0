#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What rovudaze-cli did when a test ran it.
struct CliResult
{
    int exitCode = -1; // -1: it crashed or did not end within two minutes (then killed)
    QString out;
    QString err;
};

// Runs the rovudaze-cli of this build (ROVUDAZE_BIN_DIR) in the folder dir,
// in the test's own environment unless one is given.
CliResult runCli(const QString &dir, const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
