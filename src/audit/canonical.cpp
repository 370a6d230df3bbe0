/*
 * Builds the byte strings that the audit hashes are taken over. Each value appends a one-letter
 * tag. Text and bytes then add an eight-byte big-endian length and their bytes; numbers add eight
 * big-endian bytes. The column helpers map whatever a driver returns onto these forms, so the same
 * stored value gives the same bytes whichever type or back end it comes from.
 */
#include "canonical.h"
#include "store/tablegateway.h"
#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>
#include <cmath>
#include <cstring>

using namespace store;

namespace audit {

namespace {
void appendBigEndian(QByteArray &out, quint64 value)
{
    char buffer[8];
    qToBigEndian(value, buffer);
    out.append(buffer, 8);
}
} // namespace

Canonical &Canonical::text(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    m_bytes.append('T');
    // The length prefix keeps the boundaries between values: "ab" then "c" and "a" then "bc" give
    // different bytes.
    appendBigEndian(m_bytes, quint64(utf8.size()));
    m_bytes.append(utf8);
    return *this;
}

Canonical &Canonical::integer(qint64 value)
{
    m_bytes.append('I');
    // A negative value goes in as its two's-complement bits, so -1 becomes eight 0xFF bytes.
    appendBigEndian(m_bytes, quint64(value));
    return *this;
}

Canonical &Canonical::real(double value)
{
    if (std::isnan(value))
        return null();
    // Assigning the literal turns -0.0 into +0.0, whose bit pattern differs.
    if (value == 0)
        value = 0; // -0 and 0 are one stored value
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_bytes.append('D');
    appendBigEndian(m_bytes, bits);
    return *this;
}

Canonical &Canonical::null()
{
    m_bytes.append('N');
    return *this;
}

Canonical &Canonical::bytes(const QByteArray &value)
{
    m_bytes.append('B');
    appendBigEndian(m_bytes, quint64(value.size()));
    m_bytes.append(value);
    return *this;
}

Canonical &Canonical::textColumn(const QVariant &value)
{
    return value.isNull() ? null() : text(value.toString());
}

Canonical &Canonical::realColumn(const QVariant &value)
{
    if (value.isNull())
        return null();
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text put into a number column by hand is kept as the text it is.
    return ok ? real(number) : text(value.toString());
}

Canonical &Canonical::integerColumn(const QVariant &value)
{
    if (value.isNull())
        return null();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? integer(number) : text(value.toString());
}

Canonical &Canonical::timeColumn(const QVariant &value)
{
    if (value.isNull())
        return null();
    QDateTime time;
    // When gateway::take does not yield a valid time, the value's text is hashed instead.
    gateway::take(value, time);
    return time.isValid() ? text(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : text(value.toString());
}

QByteArray Canonical::sha256() const
{
    return audit::sha256(m_bytes);
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

} // namespace audit
