#pragma once

// The program's own errors as compact, redacted, de-duplicated records, reported to
// the service in batches once the user has accepted the user agreement.
//
// Three sources feed it: errors that escape the error zone, errors the toolkit reports
// about itself (its critical messages and the exceptions its event dispatch contains),
// and every LogUtil::e line logged with `report`. Records wait in the settings store
// ("clientErrorLogPending") until the service acknowledges them: at most 80, at most
// 7 days old. Equal errors share one record and a count; the fingerprint ignores
// identifiers, hashes, numbers and URLs. Records made under an account are sent only
// while that account is signed in, with its token; anonymous ones never carry one.
// UI thread only; nothing here throws to its caller.

#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include "core/json/json.h"

#include <memory>
#include <optional>

namespace core {
class TimerHandle;
}

struct ClientErrorRecord {
    QString fingerprint;
    QString logType;
    int severity = 2;
    qint64 eventAt = 0;
    QString message;
    QString stackTrace;
    QString metadataJson;
    qint64 count = 1;
    QString accountScope;

    nlohmann::ordered_json toReportJson() const;
    nlohmann::ordered_json toStorageJson() const;
    // A stored entry, or nothing when any field is missing, malformed or expired.
    static std::optional<ClientErrorRecord> fromStorageJson(const nlohmann::ordered_json &value, qint64 nowMs);
};

class ClientErrorLogUtil {
public:
    static constexpr const char *kPendingKey = "clientErrorLogPending";
    static constexpr int kMaxRecords = 80;
    static constexpr qint64 kMaxAgeMs = 7LL * 24 * 3600 * 1000;
    static constexpr int kBatchSize = 20;
    static constexpr qint64 kUploadIntervalMs = 30'000;
    static constexpr qsizetype kMaxMessageCodePoints = 2048;
    static constexpr qsizetype kMaxStackCodePoints = 16000;
    static constexpr qsizetype kMaxMetadataUnits = 4096;
    // The toolkit's records.
    static constexpr const char *kToolkitLogType = "qt";

    // The singleton; creating it installs the LogUtil error reporter.
    static ClientErrorLogUtil &instance();

    QCoro::Task<> init(bool uploadEnabled);
    QCoro::Task<> setUploadEnabled(bool enabled);
    // Adds one occurrence; never fails (a failure becomes a warning line).
    QCoro::Task<> record(const QString &logType, const QString &message, const nlohmann::ordered_json &metadata,
                         int severity, const QString &stackTrace = {});
    QCoro::Task<> recordUncaughtError(const QString &error, const QString &stackTrace);
    // An error the toolkit reported: `source` names its kind ("QtMessage" for a critical
    // message, "QtEventDispatch" for an exception its dispatch contained).
    struct ToolkitError {
        QString exception;
        QString stackTrace;
        QString source;
        QString library;
        QString context;
        bool silent = false;
    };
    QCoro::Task<> recordToolkitError(ToolkitError details);
    // One upload attempt; never fails.
    QCoro::Task<> upload();

    // The scope of the signed-in account ("anonymous" for a guest).
    static QString currentAccountScope();
    static QString buildFingerprint(const QString &logType, const QString &message, const QString &stackTrace);
    static QString normalizeName(const QString &logType);

    // ---- state, for tests and diagnostics ----
    const QList<ClientErrorRecord> &records() const { return m_records; }
    bool initialized() const { return m_initialized; }
    bool uploadEnabled() const { return m_uploadEnabled; }
    bool uploading() const { return m_uploading; }
    int uploadFailureCount() const { return m_uploadFailureCount; }
    std::optional<qint64> nextUploadAllowedAt() const { return m_nextUploadAllowedAt; }
    bool uploadTimerRunning() const;

    ~ClientErrorLogUtil();

private:
    ClientErrorLogUtil();

    void mergeRecord(ClientErrorRecord record);
    bool trimRecords();
    QCoro::Task<> persistRecords();
    QList<ClientErrorRecord> readCachedRecords() const;
    bool isUploadEligible(const ClientErrorRecord &record) const;
    void acknowledgeRecords(const QList<ClientErrorRecord> &batch, const QSet<QString> &accepted);
    void scheduleUploadBackoff();
    void resetUploadBackoff();
    void startUploadTimer();
    void stopUploadTimer();
    void startUpload();

    QList<ClientErrorRecord> m_records;
    std::unique_ptr<core::TimerHandle> m_uploadTimer;
    EventSubscription m_loginSubscription;
    EventSubscription m_logoutSubscription;
    bool m_initialized = false;
    bool m_cacheLoaded = false;
    bool m_uploadEnabled = false;
    bool m_uploading = false;
    int m_uploadFailureCount = 0;
    std::optional<qint64> m_nextUploadAllowedAt;
};
