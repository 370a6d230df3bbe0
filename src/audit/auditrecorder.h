#pragma once
#include "store/changerecorder.h"
#include <QDateTime>
#include <functional>
#include <memory>

namespace audit {

// The store's recorder: every change becomes a trail record in the
// change's own transaction, every test write keeps the test's digest, and
// an approved test refuses to be edited or deleted.
class AuditRecorder : public store::ChangeRecorder
{
public:
    using Now = std::function<QDateTime()>;

    // The station is the one whose folder is `stationFolder` (the current
    // folder when empty); `now` gives the time of each record.
    explicit AuditRecorder(QString stationFolder = {}, Now now = {});

    void connectionOpened(store::DatabaseConnection &connection) override;
    void changed(store::DatabaseConnection &connection, const store::StoreChange &change) override;
    void testContentWritten(store::DatabaseConnection &connection, qint64 testId) override;
    void sampleStored(store::DatabaseConnection &connection, const store::TestResultRow &row) override;

    QString timeNow() const;
    static QString operatingSystemUser();

    // Installs a recorder for the current station folder as the programs' default.
    static void install();

private:
    QString m_stationFolder;
    Now m_now;
};

} // namespace audit
