#include "storeerror.h"
#include <QSqlError>

namespace store {

namespace {

// PostgreSQL reports a five-character SQLSTATE; SQLite its (extended)
// numeric result code.
bool isSqlState(const QString &code)
{
    return code.size() == 5;
}

StoreError::Code fromSqlState(const QString &state)
{
    if (state == QLatin1String("23505"))
        return StoreError::Code::Duplicate;
    if (state.startsWith(QLatin1String("23")))
        return StoreError::Code::Constraint;
    // Class 08 is a broken connection; 57P01-57P03 a server that was shut
    // down, terminated this session, or is not accepting connections yet.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") || state == QLatin1String("57P02")
        || state == QLatin1String("57P03"))
        return StoreError::Code::Connection;
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01"))
        return StoreError::Code::Locked;
    if (state == QLatin1String("53100"))
        return StoreError::Code::Full;
    return StoreError::Code::Statement;
}

StoreError::Code fromSqliteCode(int extended)
{
    constexpr int kBusy = 5, kLocked = 6, kFull = 13, kConstraint = 19;
    constexpr int kConstraintPrimaryKey = 1555, kConstraintUnique = 2067;
    // A write refused because the file may not grow (EFBIG under a size
    // limit) is reported as a failed write, not as a full disk.
    constexpr int kIoErrWrite = 778;
    if (extended == kConstraintUnique || extended == kConstraintPrimaryKey)
        return StoreError::Code::Duplicate;
    if (extended == kIoErrWrite)
        return StoreError::Code::Full;
    switch (extended & 0xff) {
    case kBusy:
    case kLocked:
        return StoreError::Code::Locked;
    case kFull:
        return StoreError::Code::Full;
    case kConstraint:
        return StoreError::Code::Constraint;
    default:
        return StoreError::Code::Statement;
    }
}

// Texts that libpq gives without a SQLSTATE when the server goes away.
bool saysConnectionLost(const QString &text)
{
    return text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("connection to server"), Qt::CaseInsensitive);
}

} // namespace

StoreError::StoreError(Code code, int number, const QString &description)
    : std::runtime_error(description.toStdString()),
      m_code(code),
      m_number(number),
      m_description(description)
{}

StoreError StoreError::fromDriver(const QSqlError &error)
{
    const QString native = error.nativeErrorCode();
    const QString text = error.text();
    bool ok = false;
    int number = native.toInt(&ok);
    if (!ok)
        number = -1;
    // SQLite always gives its result code; its driver files failed row
    // fetches as connection errors, which they are not for a local file.
    if (!isSqlState(native) && ok)
        return StoreError(fromSqliteCode(number), number, text);
    Code code = isSqlState(native) ? fromSqlState(native) : Code::Statement;
    // libpq's own failures (the server went away) come without a SQLSTATE.
    if (code == Code::Statement && (error.type() == QSqlError::ConnectionError || saysConnectionLost(text)))
        code = Code::Connection;
    return StoreError(code, number, text);
}

QString StoreError::text() const
{
    return QStringLiteral("Error #: %1\r\n%2").arg(m_number).arg(m_description);
}

} // namespace store
