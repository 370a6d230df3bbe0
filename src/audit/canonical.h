#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace audit {

// A fixed binary form of stored values, so that a hash does not depend on
// how a driver hands them back (text or number, float formatting) nor on the
// back end: each value is a tag, then its bytes in big-endian order.
class Canonical
{
public:
    explicit Canonical(const char *kind)
    {
        m_bytes.append(kind);
        m_bytes.append('\0');
    }

    Canonical &text(const QString &value);
    Canonical &integer(qint64 value);
    // NaN is stored as NULL by SQLite, and -0 as 0: both are taken that way.
    Canonical &real(double value);
    Canonical &null();
    Canonical &bytes(const QByteArray &value);

    // A value read from a column of that kind; NULL stays NULL.
    Canonical &textColumn(const QVariant &value);
    Canonical &realColumn(const QVariant &value);
    Canonical &integerColumn(const QVariant &value);
    // A timestamp column: SQLite hands back text, PostgreSQL a date-time.
    Canonical &timeColumn(const QVariant &value);

    const QByteArray &data() const { return m_bytes; }
    // SHA-256 of the bytes.
    QByteArray sha256() const;
    QString sha256Hex() const { return QString::fromLatin1(sha256().toHex()); }

private:
    QByteArray m_bytes;
};

QByteArray sha256(const QByteArray &data);

} // namespace audit
