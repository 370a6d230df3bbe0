#pragma once
#include "records.h"
#include "tablegateway.h"
#include <QDateTime>

// Gateway of TEST_INFO: the header row of a recorded test.
class TestInfoTable : public TableGateway
{
public:
    TestInfoTable();
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit TestInfoTable(DatabaseConnection *connection) : TestInfoTable() { attach(connection); }

    // Attaches the connection, prepares the statements and loads the test
    // list (TEST_NAME, TEST_TIME, RESEARCHER_NAME), newest first.
    void connectTo(DatabaseConnection *connection);
    const RowsArray &testList() const { return m_rows; }

    void setDefaults() override;
    void readDetail();                // by TEST_NAME
    void readDetailById(qint64 id);   // by TEST_ID
    // Inserts the current fields; testId() takes the key the database gave.
    // Throws StoreError(Duplicate) when the name is already stored.
    void insert();
    // Rewrites the row of testId(); TEST_TIME of 1 Jan 1800 is stored as NULL.
    void update();
    // Deletes the test of TEST_NAME with its samples and additives.
    void remove();
    bool exists(const QString &name);

    QVariantList values();
    void setValues(const QVariantList &values);
    TestInfoRow row() const;
    void setRow(const TestInfoRow &row);

    static QDateTime nullDate();          // 1 January 1800 00:00

    // Every stored test, newest first (no time last).
    QVector<TestListEntry> list();
    // The test of that name or key; nothing when none is stored. A name
    // longer than the column throws StoreError(Statement). A NULL column
    // reads as the row's default, TEST_TIME as the time of reading.
    std::optional<TestInfoRow> find(const QString &name);
    std::optional<TestInfoRow> findById(qint64 id);
    // Inserts the row (its testId is ignored) and returns the key the
    // database gave. Throws StoreError(Duplicate) when the name is stored.
    qint64 insert(const TestInfoRow &row);
    // Rewrites the row of row.testId; TEST_TIME of nullDate() is stored as NULL.
    void update(const TestInfoRow &row);
    // Deletes the test of that name with its samples and additives.
    void removeNamed(const QString &name);
    // Whether the test of that key is stored with a NULL TEST_TIME (which
    // reads as the time of reading).
    bool storedWithoutTime(qint64 id);

    qint64 testId() const { return m_testId; }
    void setTestId(qint64 value) { m_testId = value; }
    QString testName() const { return m_testName; }
    void setTestName(const QString &value) { m_testName = value; }
    QString fluidId() const { return m_fluidId; }
    void setFluidId(const QString &value) { m_fluidId = value; }
    QDateTime testTime() const { return m_testTime; }
    void setTestTime(const QDateTime &value) { m_testTime = value; }
    QString researcherName() const { return m_researcherName; }
    void setResearcherName(const QString &value) { m_researcherName = value; }
    QString rotorNo() const { return m_rotorNo; }
    void setRotorNo(const QString &value) { m_rotorNo = value; }
    QString bobNo() const { return m_bobNo; }
    void setBobNo(const QString &value) { m_bobNo = value; }
    double bobRadius() const { return m_bobRadius; }
    void setBobRadius(double value) { m_bobRadius = value; }
    double bobEffLength() const { return m_bobEffLength; }
    void setBobEffLength(double value) { m_bobEffLength = value; }
    double pretestPH() const { return m_pretestPH; }
    void setPretestPH(double value) { m_pretestPH = value; }
    double posttestPH() const { return m_posttestPH; }
    void setPosttestPH(double value) { m_posttestPH = value; }
    QString safety() const { return m_safety; }
    void setSafety(const QString &value) { m_safety = value; }

protected:
    void loadRow(int i) override;
    void prepareStatements() override;

private:
    qint64 m_testId = 0;
    QString m_testName;
    QString m_fluidId;
    QDateTime m_testTime;
    QString m_researcherName;
    QString m_rotorNo;
    QString m_bobNo;
    double m_bobRadius = 1.5987;
    double m_bobEffLength = 7.62;
    double m_pretestPH = 7;
    double m_posttestPH = 7;
    QString m_safety;

    void bindFields(QSqlQuery &q, bool nullForOldDate);
    static void bindRow(QSqlQuery &q, const TestInfoRow &row, bool nullForOldDate);

    QSqlQuery m_byName, m_byId, m_timeById, m_list, m_insert, m_update, m_delete, m_deleteAdditives;
};
