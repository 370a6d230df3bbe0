#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace monitor {

// One thing that happened on a station that people are told of.
struct AlertEvent
{
    QString event;   // test-ended, fault, fault-cleared, station-silent, interrupted, below-requirement
    QString station; // the station's name (host name), or its identity when it has none
    int unit = 0;
    QString test;   // empty when none
    QDateTime time; // when it happened
    QString message;

    // {"event","station","unit","test","time","message"}, time in ISO 8601 with its offset.
    QByteArray toJson() const;
    // "Unit 2 on lab-pc-1: ..." for a mail's subject line.
    QString subject() const;
};

} // namespace monitor
Q_DECLARE_METATYPE(monitor::AlertEvent)
