#pragma once
#include <QString>
#include <stdexcept>

class QSqlError;

namespace store {

// The one error type of the data store. Gateway operations throw it to the
// calling window, which shows or logs it; the store itself never shows
// anything.
class StoreError : public std::runtime_error
{
public:
    enum class Code {
        NotOpen,    // the connection was never opened (or failed to open)
        Duplicate,  // a unique name or key (sequence or test) is already stored
        Statement,  // the back end refused or failed a statement
        Connection, // the connection to the back end was lost
        Cancelled,  // the caller stopped a long read part-way: nothing was read
        Identity,   // the station's identity file cannot be read or made
        Locked,     // another connection holds the rows or the file: try again later
        Full,       // the disk (or the file-size limit) took no more data
        Constraint, // a row broke a rule of the schema other than uniqueness
    };

    StoreError(Code code, int number, const QString &description);

    // The one translation of a driver (SQLite or PostgreSQL) error into a
    // store error: every statement, commit and read failure goes through here.
    static StoreError fromDriver(const QSqlError &error);

    Code code() const { return m_code; }
    // Duplicate is the unique-value case of a broken schema rule.
    bool isConstraint() const { return m_code == Code::Constraint || m_code == Code::Duplicate; }
    // The back end's own error number (SQLite result code, PostgreSQL SQLSTATE
    // as far as it is numeric, otherwise -1).
    int number() const { return m_number; }
    QString description() const { return m_description; }
    // "Error #: <number>" style text for message boxes.
    QString text() const;

private:
    Code m_code;
    int m_number;
    QString m_description;
};

} // namespace store
