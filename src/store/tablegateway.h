#pragma once
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <optional>

class DatabaseConnection;

// Rows of the last read, addressed (column, row) from 0 like a record array.
class RowsArray
{
public:
    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columns; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QVariant at(int column, int row) const { return m_rows.at(row).at(column); }
    const QVariantList &row(int row) const { return m_rows.at(row); }

    void clear(int columns = 0) { m_rows.clear(); m_columns = columns; }
    void append(QVariantList row) { m_rows.append(std::move(row)); }

private:
    QVector<QVariantList> m_rows;
    int m_columns = 0;
};

// Shared machinery of the six table gateways: the connection, the rows of
// the last detail read and the cursor over them. Subclasses own the
// statements and the typed fields of the current row.
class TableGateway
{
public:
    virtual ~TableGateway() = default;

    bool isEOF() const { return m_eof; }
    bool isBOF() const { return m_rowCount == 0; }
    bool isEmpty() const { return m_rowCount == 0; }
    int rowCount() const { return m_rowCount; }
    int currentRow() const { return m_current; }

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void moveRelative(int diff);

    virtual void setDefaults() = 0;

protected:
    explicit TableGateway(int columns) : m_columns(columns) {}

    // Loads row i of the rows array into the typed fields (after setDefaults();
    // NULL columns keep their defaults).
    virtual void loadRow(int i) = 0;

    void attach(DatabaseConnection *connection);
    DatabaseConnection *connection() const { return m_connection; }
    // Prepares the statements again after the connection was reopened;
    // throws StoreError(NotOpen) before connectTo() or on an unopened connection.
    void ensurePrepared();
    virtual void prepareStatements() = 0;
    // Binds a text, refusing one longer than the column holds.
    static void bindText(QSqlQuery &query, int position, const QString &value, int size, const char *column);
    QSqlQuery prepare(const QString &sql) const;
    // Executes a prepared statement, turning failures into StoreError.
    void exec(QSqlQuery &query) const;
    // Executes an INSERT ... RETURNING and gives the returned key. The
    // statement is stepped to its end: in autocommit mode that is where the
    // commit happens, and a commit that fails (disk full, I/O error, busy)
    // throws like any other failure.
    QVariant execReturningKey(QSqlQuery &query) const;
    // After a row loop (next() gave false): throws when the loop ended on an
    // error rather than at the end of the rows, then releases the statement.
    static void finishRows(QSqlQuery &query);
    // Runs a bound detail query into the rows array, resets the cursor, loads row 0.
    void readDetailRows(QSqlQuery &query);
    // Replaces the rows array from a query without loading a row.
    void readRows(QSqlQuery &query);
    // Runs a bound query and gives its rows, each made by rowFrom(query);
    // a loop that ends on an error throws rather than giving fewer rows.
    template <class Row, class RowFrom>
    QVector<Row> readAll(QSqlQuery &query, RowFrom rowFrom) const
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
    template <class Row, class RowFrom>
    std::optional<Row> readOne(QSqlQuery &query, RowFrom rowFrom) const
    {
        QVector<Row> rows = readAll<Row>(query, rowFrom);
        if (rows.isEmpty())
            return std::nullopt;
        return std::move(rows.front());
    }

    RowsArray m_rows;
    int m_columns;
    int m_rowCount = 0;
    int m_current = 0;
    bool m_eof = false;

private:
    DatabaseConnection *m_connection = nullptr;
    int m_preparedGeneration = -1;
};

// Conversions used when loading rows: NULL keeps the default.
namespace gateway {
void take(const QVariant &v, double &field);
void take(const QVariant &v, int &field);
void take(const QVariant &v, qint64 &field);
void take(const QVariant &v, QString &field);
void take(const QVariant &v, class QDateTime &field);
// Round half to even, as the platform's integer conversion does.
int roundHalfEven(double value);
}
