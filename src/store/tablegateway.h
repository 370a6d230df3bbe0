#pragma once
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

namespace store {

class DatabaseConnection;

// Shared machinery of the six table gateways: the connection, statements
// prepared once per connection generation, and rows read into the plain row
// structs of records.h. Every failure is thrown as StoreError.
class TableGateway
{
public:
    virtual ~TableGateway() = default;

    // Attaches the connection and prepares the statements; throws
    // StoreError(NotOpen) on an unopened connection.
    void connectTo(DatabaseConnection *connection);

protected:
    TableGateway() = default;

    DatabaseConnection *connection() const { return m_connection; }
    // Prepares the statements again after the connection was reopened;
    // throws StoreError(NotOpen) before connectTo() or on an unopened connection.
    void ensurePrepared();
    virtual void prepareStatements() = 0;
    QSqlQuery prepare(const QString &statement) const;
    static void exec(QSqlQuery &query);
    // Binds a text, refusing one longer than the column holds.
    static void bindText(QSqlQuery &query, int position, const QString &value, int size, const char *column);
    // Executes an INSERT ... RETURNING and gives the returned key. The
    // statement is stepped to its end: in autocommit mode that is where the
    // commit happens, and a commit that fails (disk full, I/O error, busy)
    // throws like any other failure.
    static QVariant execReturningKey(QSqlQuery &query);
    // After a row loop (next() gave false): throws when the loop ended on an
    // error rather than at the end of the rows, then releases the statement.
    static void finishRows(QSqlQuery &query);

    // Runs a bound query and gives its rows, each made by rowFrom(query);
    // a loop that ends on an error throws rather than giving fewer rows.
    template<class Row, class RowFrom>
    static QVector<Row> readAll(QSqlQuery &query, RowFrom rowFrom)
    {
        query.setForwardOnly(true);
        exec(query);
        QVector<Row> rows;
        while (query.next())
            rows.append(rowFrom(query));
        finishRows(query);
        return rows;
    }
    // The first row of a bound query, nothing when it gives none.
    template<class Row, class RowFrom>
    static std::optional<Row> readOne(QSqlQuery &query, RowFrom rowFrom)
    {
        QVector<Row> rows = readAll<Row>(query, rowFrom);
        if (rows.isEmpty())
            return std::nullopt;
        return std::move(rows.front());
    }

private:
    DatabaseConnection *m_connection = nullptr;
    int m_preparedGeneration = -1;
};

// Conversions used when reading rows: NULL keeps the row's default.
namespace gateway {
void take(const QVariant &v, double &field);
void take(const QVariant &v, int &field);
void take(const QVariant &v, qint64 &field);
void take(const QVariant &v, QString &field);
void take(const QVariant &v, class QDateTime &field);
// Round half to even, as the platform's integer conversion does.
int roundHalfEven(double value);
}

} // namespace store
