#pragma once
#include "records.h"
#include "tablegateway.h"

// Gateway of TEST_ADDITIVE: the additives of a test's fluid.
class TestAdditiveTable : public TableGateway
{
public:
    TestAdditiveTable();
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit TestAdditiveTable(DatabaseConnection *connection) : TestAdditiveTable() { attach(connection); }

    void connectTo(DatabaseConnection *connection);
    void setDefaults() override;
    void readDetail();                  // additives of testId()
    void insert();                        // TESTADD_ID := 0, insert
    void remove();                        // every additive of testId()
    QVariantList values();
    void setValues(const QVariantList &values);
    TestAdditiveRow row() const;

    // The additives of a test in the order the store returns them.
    QVector<TestAdditiveRow> additivesOf(qint64 testId);
    // Inserts the row (its testAddId is ignored).
    void insert(const TestAdditiveRow &row);
    // Deletes every additive of the test.
    void removeOfTest(qint64 testId);

    qint64 testAddId() const { return m_testAddId; }
    void setTestAddId(qint64 value) { m_testAddId = value; }
    qint64 testId() const { return m_testId; }
    void setTestId(qint64 value) { m_testId = value; }
    QString additiveName() const { return m_additiveName; }
    void setAdditiveName(const QString &value) { m_additiveName = value; }
    double concentration() const { return m_concentration; }
    void setConcentration(double value) { m_concentration = value; }
    QString unit() const { return m_unit; }
    void setUnit(const QString &value) { m_unit = value; }
    QString lotNo() const { return m_lotNo; }
    void setLotNo(const QString &value) { m_lotNo = value; }

protected:
    void loadRow(int i) override;
    void prepareStatements() override;

private:
    qint64 m_testAddId = 0;
    qint64 m_testId = 0;
    QString m_additiveName;
    double m_concentration = 0;
    QString m_unit;
    QString m_lotNo;

    QSqlQuery m_detail, m_insert, m_delete;
};
