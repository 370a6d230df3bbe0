/*
 * Reads "database.ini" from a directory into a DatabaseConfig and, for PostgreSQL, builds the
 * extra libpq options and a readable description of the target. load checks the keys one after
 * another and stops at the first bad one through its refuse lambda, which sets refusal on the
 * configuration read so far, so isUsable() turns false. A missing ini gives the SQLite defaults
 * unchanged. Problems that still allow the configuration, such as a password in a file others can
 * read, go to warnings instead.
 */
#include "databaseconfig.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace store {

namespace {

// QSettings reads "a,b" as a list; a password or path may hold commas.
QString iniText(const QSettings &ini, const QString &key, bool trimmed = true)
{
    // QSettings splits an unquoted "a,b" into a string list; joining it with ',' gives back the
    // text as written.
    const QVariant v = ini.value(key);
    const QString text =
        v.metaType().id() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    return trimmed ? text.trimmed() : text;
}

// A libpq connection-string value, quoted when it needs to be.
QString conninfoValue(const QString &value)
{
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped, so that the backslash added before a
    // quote is not doubled again: it's becomes 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

QStringList DatabaseConfig::sslModes()
{
    // Used both to check sslmode= in load and to list the accepted values in its refusal.
    return {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

QString DatabaseConfig::describe() const
{
    if (isPostgres()) {
        // With a service and no host, the service entry supplies the server, so only its name is
        // shown.
        if (!service.isEmpty() && host.isEmpty())
            return QStringLiteral("PostgreSQL service \"%1\"").arg(service);
        const QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
        return QStringLiteral("PostgreSQL database \"%1\" on %2:%3")
            .arg(name, where, port < 0 ? QStringLiteral("default port") : QString::number(port));
    }
    // The absolute path shows where a relative file such as the default resolves from the current
    // directory.
    return QStringLiteral("SQLite file %1").arg(QFileInfo(file).absoluteFilePath());
}

QString DatabaseConfig::postgresOptions() const
{
    // The entries are joined with ';' as QPSQL connect options.
    QStringList options{QStringLiteral("connect_timeout=20")};
    if (!service.isEmpty())
        options << QStringLiteral("service=") + conninfoValue(service);
    if (!passFile.isEmpty())
        options << QStringLiteral("passfile=") + conninfoValue(passFile);
    if (!sslMode.isEmpty())
        options << QStringLiteral("sslmode=") + sslMode;
    if (!sslRootCert.isEmpty())
        options << QStringLiteral("sslrootcert=") + conninfoValue(sslRootCert);
    if (readOnly)
        options << QStringLiteral("options='-c default_transaction_read_only=on'");
    return options.join(QLatin1Char(';'));
}

DatabaseConfig DatabaseConfig::sqlite(const QString &file)
{
    DatabaseConfig c;
    c.file = file;
    return c;
}

DatabaseConfig DatabaseConfig::load(const QString &dir, QString *error)
{
    DatabaseConfig config;
    const QString path = QDir(dir).absoluteFilePath(iniFileName());
    const QFileInfo iniInfo(path);
    // No ini at all is not an error: the default SQLite configuration is returned.
    if (!iniInfo.exists())
        return config;
    // Takes config by reference, so any fields already read stay in the returned copy.
    auto refuse = [&](const QString &why) {
        config.refusal = QStringLiteral("%1: %2\nNo database is opened until the file is corrected.").arg(path, why);
        if (error)
            *error = config.refusal;
        return config;
    };
    if (!iniInfo.isFile() || !iniInfo.isReadable())
        return refuse(QStringLiteral("the file cannot be read."));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return refuse(QStringLiteral("the file is not a settings file (unreadable lines)."));
    if (!ini.childGroups().contains(QStringLiteral("database")))
        return refuse(QStringLiteral("the file has no [database] section."));
    ini.beginGroup(QStringLiteral("database"));
    // Lowercased, so "PostgreSQL" or "QPSQL" match the names below.
    const QString driver = iniText(ini, QStringLiteral("driver")).toLower();
    if (driver.isEmpty())
        return refuse(QStringLiteral("[database] names no driver (driver=sqlite or driver=postgresql)."));
    if (driver == QLatin1String("postgresql") || driver == QLatin1String("postgres")
        || driver == QLatin1String("qpsql")) {
        config.backend = Backend::PostgreSQL;
        config.service = iniText(ini, QStringLiteral("service"));
        config.host = iniText(ini, QStringLiteral("host"));
        // With a service, what the ini leaves out comes from pg_service.conf.
        const bool service = !config.service.isEmpty();
        const QString port = iniText(ini, QStringLiteral("port"));
        if (port.isEmpty()) {
            // Without a port, a service leaves the choice to libpq (-1); otherwise 5432 is used.
            config.port = service ? -1 : 5432;
        } else {
            bool ok = false;
            config.port = port.toInt(&ok);
            // "abc" fails toInt and "70000" parses but exceeds 65535; both are refused.
            if (!ok || config.port <= 0 || config.port > 65535)
                return refuse(QStringLiteral("port \"%1\" is not a port number.").arg(port));
        }
        config.name = iniText(ini, QStringLiteral("name"));
        // With a service, an empty name is left for the service entry to supply.
        if (config.name.isEmpty() && !service)
            config.name = QStringLiteral("kx720ph");
        config.user = iniText(ini, QStringLiteral("user"));
        // Not trimmed: leading or trailing spaces may belong to the password.
        config.password = iniText(ini, QStringLiteral("password"), false);
        config.passFile = iniText(ini, QStringLiteral("passfile"));
        if (!config.passFile.isEmpty())
            config.passFile = QDir(dir).absoluteFilePath(config.passFile);
        config.sslMode = iniText(ini, QStringLiteral("sslmode")).toLower();
        if (!config.sslMode.isEmpty() && !sslModes().contains(config.sslMode))
            return refuse(QStringLiteral("sslmode \"%1\" is not one of %2.")
                              .arg(config.sslMode, sslModes().join(QStringLiteral(", "))));
        config.sslRootCert = iniText(ini, QStringLiteral("sslrootcert"));
        if (!config.sslRootCert.isEmpty())
            config.sslRootCert = QDir(dir).absoluteFilePath(config.sslRootCert);
        if (config.sslMode.startsWith(QLatin1String("verify-"))) {
            // Without the lab's root certificate the server cannot be
            // verified; libpq would only say so on a TLS connection.
            QString rootCert = config.sslRootCert;
            // The root certificate is looked for in order: sslrootcert=, then PGSSLROOTCERT, then
            // ~/.postgresql/root.crt.
            if (rootCert.isEmpty())
                rootCert = qEnvironmentVariable("PGSSLROOTCERT");
            if (rootCert.isEmpty())
                rootCert = QDir::home().filePath(QStringLiteral(".postgresql/root.crt"));
            if (!QFileInfo(rootCert).isFile())
                return refuse(QStringLiteral("sslmode=%1 needs the lab's root certificate, and %2 does not exist; "
                                             "set sslrootcert= to the certificate file.")
                                  .arg(config.sslMode, rootCert));
        }
        // Only a password kept in the file is checked; a group- or world-readable file gives a
        // warning, not a refusal.
        if (!config.password.isEmpty() && (iniInfo.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
            config.warnings << QStringLiteral("%1 holds the database password and other users of this computer can "
                                              "read it. Leave the password out (a password file such as ~/.pgpass, "
                                              "passfile= or service= instead) or make the file readable by its owner "
                                              "only (chmod 600).")
                                   .arg(path);
    } else if (driver == QLatin1String("sqlite") || driver == QLatin1String("qsqlite")) {
        const QString file = iniText(ini, QStringLiteral("file"));
        if (!file.isEmpty())
            config.file = QDir(dir).filePath(file);
    } else {
        return refuse(QStringLiteral("unknown driver \"%1\" (use sqlite or postgresql).").arg(driver));
    }
    return config;
}

DatabaseConfig DatabaseConfig::fromCurrentDirectory(QString *error)
{
    // The ini is looked for in the process's current directory.
    return load(QDir::currentPath(), error);
}

} // namespace store
