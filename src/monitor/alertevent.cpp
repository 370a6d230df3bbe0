/*
 * Turns an alert event into the compact JSON sent by webhook and mail, and into a one-line mail
 * subject.
 */
#include "alertevent.h"
#include "store/livestate.h"
#include <QJsonDocument>
#include <QJsonObject>

using namespace store;

namespace monitor {

QByteArray AlertEvent::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("event"), event);
    o.insert(QStringLiteral("station"), station);
    o.insert(QStringLiteral("unit"), unit);
    o.insert(QStringLiteral("test"), test);
    o.insert(QStringLiteral("time"), LiveStateRow::isoText(time));
    o.insert(QStringLiteral("message"), message);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString AlertEvent::subject() const
{
    QString s = QStringLiteral("[%1] Unit %2 on %3").arg(event).arg(unit).arg(station);
    // The test clause is added only for a named test, so an event without one ends at the station
    // name.
    if (!test.isEmpty())
        s += QStringLiteral(", test \"%1\"").arg(test);
    // A header line stays one line, whatever a name holds.
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace monitor
