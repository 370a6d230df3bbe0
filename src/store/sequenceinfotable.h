#pragma once
#include "records.h"
#include "tablegateway.h"
#include <QStringList>

// Gateway of SEQUENCE_INFO: one row per stored test sequence.
class SequenceInfoTable : public TableGateway
{
public:
    SequenceInfoTable();
    // Connected at once: throws StoreError(NotOpen) on an unopened connection.
    explicit SequenceInfoTable(DatabaseConnection *connection) : SequenceInfoTable() { attach(connection); }

    // Attaches the connection, prepares the statements and loads the name list.
    void connectTo(DatabaseConnection *connection);
    void refresh();
    // The rows array: after connectTo(), one column of names in name order.
    const RowsArray &names() const { return m_rows; }

    void setDefaults() override;
    void readDetail();                 // by SEQUENCE_NAME
    void readDetailById(qint64 id);    // by SEQUENCE_ID
    // Inserts the current fields; SEQUENCE_ID takes the key the database gave.
    // Throws StoreError(Duplicate) when the name is already stored.
    void insert();
    void update();
    // Deletes the sequence(s) of SEQUENCE_NAME with their steps and ramp rows.
    void remove();
    // Whether a sequence of this name is stored (exact, case-sensitive).
    bool exists(const QString &name);

    QVariantList values();
    void setValues(const QVariantList &values);

    qint64 sequenceId() const { return m_sequenceId; }
    void setSequenceId(qint64 value) { m_sequenceId = value; }
    QString sequenceName() const { return m_sequenceName; }
    void setSequenceName(const QString &value) { m_sequenceName = value; }
    double timeBeforeRead() const { return m_timeBeforeRead; }
    void setTimeBeforeRead(double value) { m_timeBeforeRead = value; }
    double rampSampleRate() const { return m_rampSampleRate; }
    void setRampSampleRate(double value) { m_rampSampleRate = value; }
    double samplePointsAverage() const { return m_samplePointsAverage; }
    void setSamplePointsAverage(double value) { m_samplePointsAverage = value; }
    double shutDownTime() const { return m_shutDownTime; }
    void setShutDownTime(double value) { m_shutDownTime = value; }
    double shutDownViscosity() const { return m_shutDownViscosity; }
    void setShutDownViscosity(double value) { m_shutDownViscosity = value; }

    double sampleInterval() const { return m_sampleInterval; }
    void setSampleInterval(double v);   // rounded half to even

    // The stored sequence names in name order.
    QStringList sequenceNames();
    // The sequence of that name or key; nothing when none is stored. A NULL
    // column reads as the row's default.
    std::optional<SequenceInfoRow> find(const QString &name);
    std::optional<SequenceInfoRow> findById(qint64 id);
    // Inserts the row (its sequenceId is ignored) and returns the key the
    // database gave. Throws StoreError(Duplicate) when the name is stored.
    qint64 insert(const SequenceInfoRow &row);
    // Rewrites the row of row.sequenceId.
    void update(const SequenceInfoRow &row);
    // Deletes the sequence(s) of that name with their steps and ramp rows.
    void removeNamed(const QString &name);
    // A sample interval as stored: whole seconds, rounded half to even.
    static int wholeSeconds(double seconds);

protected:
    void loadRow(int i) override;
    void prepareStatements() override;

private:
    qint64 m_sequenceId = 0;
    QString m_sequenceName;
    double m_timeBeforeRead = 20;
    double m_rampSampleRate = 2;
    double m_samplePointsAverage = 5;
    double m_shutDownTime = 20;
    double m_shutDownViscosity = 0;

    void bindFields(QSqlQuery &q);
    static void bindRow(QSqlQuery &q, const SequenceInfoRow &row);

    int m_sampleInterval = 60;
    QSqlQuery m_byName, m_byId, m_names, m_insert, m_update, m_delete, m_deleteRamps, m_deleteDefine;
};
