#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace monitor {

// Where alerts go and when a station counts as silent, from the alerts
// file (ini): [webhook] url; [email] host, port, from, to, starttls, user,
// passfile; [watch] silent-minutes.
struct AlertsConfig
{
    struct Email
    {
        QString host;
        int port = 25;
        QString from;
        QStringList to;
        bool startTls = false;
        QString user;     // empty: no AUTH
        QString password; // read from passfile
    };

    std::optional<QUrl> webhook;
    std::optional<Email> email;
    int silentMinutes = 3;

    // The file read; nullopt with *error naming the file, section and key
    // and what they accept.
    static std::optional<AlertsConfig> read(const QString &path, QString *error);
};

} // namespace monitor
