/*
 * Gathers errors as records in memory, mirrors them in the settings store and sends them to the
 * service in batches. record() redacts and shortens an error, mergeRecord() folds it into
 * m_records, persistRecords() writes the list out, and upload() sends one batch, subtracts what
 * was accepted and sets or clears the backoff. Until init() has merged in the stored records, new
 * ones stay in memory, because a write would replace the stored list. The timer, login, logout,
 * init() and new records all lead to the same upload(), whose own checks decide whether anything
 * is sent.
 */
#include "data/analytics/client_error_log_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/analytics/analytics_json.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/log_sanitizer.h"
#include "utils/log_util.h"
#include "utils/string_util.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

// The scope never leaves the device; the prefix only keeps it from being a bare hash
// of a user id.
constexpr char kClientErrorScopePrefix[] = "sorvantine-client-error-scope:";
// Cannot be confused with an account scope, which is 64 hex digits. The word is also stored with
// the records, so stored anonymous records would be rejected by fromStorageJson() if it changed.
constexpr char kClientErrorAnonymous[] = "anonymous";

// Holds a shared_ptr so that a coroutine can keep its own copy: a singleton reset during a
// co_await then empties the slot without destroying the object the coroutine still uses.
std::shared_ptr<ClientErrorLogUtil> &clientErrorSlot()
{
    static std::shared_ptr<ClientErrorLogUtil> instance;
    return instance;
}

// The variable exists only for its initializer, which registers the reset at start-up. After a
// reset the next instance() call builds a new object, and its constructor installs the error
// reporter again.
[[maybe_unused]] const bool kClientErrorReset = core::registerSingletonReset([] { clientErrorSlot().reset(); });

qint64 clientErrorNowMs()
{
    return core::Clock::instance().nowMs();
}

// Redacts the metadata and turns it into text. Text over the limit is not cut in the middle, which
// would leave broken JSON; it is replaced by a small object with a truncation mark and at most 32
// of the keys.
QString clientErrorEncodeMetadata(const Json &map)
{
    if (!map.is_object() || map.empty()) return {};
    try {
        const Json redacted = LogSanitizer::sanitizeMap(map);
        // The replace handler substitutes invalid UTF-8; the default one would throw, and the
        // whole metadata would be lost to the fallback text below.
        const QString text = QString::fromStdString(redacted.dump(-1, ' ', false, Json::error_handler_t::replace));
        if (text.size() <= ClientErrorLogUtil::kMaxMetadataUnits) return text;
        Json keys = Json::array();
        for (auto it = redacted.begin(); it != redacted.end() && keys.size() < 32; ++it) keys.push_back(it.key());
        Json cut;
        cut["truncated"] = true;
        cut["keys"] = keys;
        return QString::fromStdString(cut.dump());
    } catch (...) {
        return QStringLiteral(R"({"metadataEncodingFailed":true})");
    }
}

// Reads a list of fingerprints from a reply without trusting its shape. A missing key or a value
// that is not an array gives an empty set, which upload() treats as nothing accepted or dropped. A
// number such as 12 becomes "12"; nulls and empty strings are skipped.
QSet<QString> clientErrorFingerprintSet(const Json &data, const char *key)
{
    QSet<QString> set;
    if (!data.is_object()) return set;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_array()) return set;
    for (const Json &element : *it) {
        QString text;
        if (element.is_string()) text = QString::fromStdString(element.get<std::string>());
        else if (!element.is_null()) text = QString::fromStdString(element.dump());
        if (!text.isEmpty()) set.insert(text);
    }
    return set;
}

// The identity used both for merging and for acknowledging, so the two must keep sharing it. The
// scope is part of it because the same error under two accounts has to stay two records, each sent
// only for its own account.
bool sameClientErrorRecord(const ClientErrorRecord &a, const ClientErrorRecord &b)
{
    return a.fingerprint == b.fingerprint && a.logType == b.logType && a.accountScope == b.accountScope;
}

} // namespace

// ---- ClientErrorRecord ------------------------------------------------------------

Json ClientErrorRecord::toReportJson() const
{
    // accountScope is left out on purpose here, since this is the object that goes into the
    // request; a new field that must stay local belongs in toStorageJson().
    Json json;
    json["fingerprint"] = fingerprint.toStdString();
    json["logType"] = logType.toStdString();
    json["severity"] = severity;
    json["eventAt"] = eventAt;
    json["message"] = message.toStdString();
    json["stackTrace"] = stackTrace.toStdString();
    json["metadataJson"] = metadataJson.toStdString();
    json["count"] = count;
    return json;
}

// Builds on the report form and adds the scope, which isUploadEligible() needs again after a
// restart.
Json ClientErrorRecord::toStorageJson() const
{
    Json json = toReportJson();
    json["accountScope"] = accountScope.toStdString();
    return json;
}

std::optional<ClientErrorRecord> ClientErrorRecord::fromStorageJson(const Json &value, qint64 now)
{
    if (!value.is_object()) return std::nullopt;
    auto text = [&](const char *key) { return analytics_json::text(value, key); };
    auto integer = [&](const char *key) { return analytics_json::integer(value, key); };
    const auto fingerprint = text("fingerprint"), logType = text("logType"), message = text("message"),
               stackTrace = text("stackTrace"), metadata = text("metadataJson"), scope = text("accountScope");
    const auto severity = integer("severity"), eventAt = integer("eventAt"), count = integer("count");
    // This check must come before the dereferences below. A single absent or malformed field
    // rejects the entry, so a field added here also makes entries stored without it unreadable.
    if (!fingerprint || !logType || !message || !stackTrace || !metadata || !scope || !severity || !eventAt || !count)
        return std::nullopt;
    // Same limit as trimRecords(): a record exactly 604,800,000 ms (7 days) old is still kept, one
    // a millisecond older is not.
    if (*eventAt < now - ClientErrorLogUtil::kMaxAgeMs) return std::nullopt;
    if (*count < 1 || *severity < 1 || *severity > 3) return std::nullopt;
    // Accepts just the two forms currentAccountScope() can produce: the anonymous word or a
    // SHA-256 value in lower-case hex.
    if (*scope != QLatin1String(kClientErrorAnonymous) && !analytics_json::isLowerHex(*scope, 64)) return std::nullopt;
    ClientErrorRecord record;
    record.fingerprint = *fingerprint;
    record.logType = *logType;
    record.severity = int(*severity);
    record.eventAt = *eventAt;
    record.message = *message;
    record.stackTrace = *stackTrace;
    record.metadataJson = *metadata;
    record.count = *count;
    record.accountScope = *scope;
    return record;
}

// ---- ClientErrorLogUtil -------------------------------------------------------------

ClientErrorLogUtil &ClientErrorLogUtil::instance()
{
    auto &s = clientErrorSlot();
    // Uses new because the constructor is private, where std::make_shared could not reach it.
    if (!s) s.reset(new ClientErrorLogUtil);
    return *s;
}

ClientErrorLogUtil::ClientErrorLogUtil()
{
    // The callback looks up instance() on each call instead of capturing this, so it does not hold
    // on to an object that a reset has released.
    LogUtil::setErrorReporter([](const QString &message, const QString &stackTrace) {
        Json metadata;
        metadata["source"] = "LogUtil";
        // record() drops an error whose text is empty, so an empty message gets a placeholder to
        // keep its stack trace from being lost.
        const QString text = message.isEmpty() ? QStringLiteral("未知错误") : message;
        core::spawnDetached(ClientErrorLogUtil::instance().record(QStringLiteral("logged_error"), text, metadata, 2,
                                                                  stackTrace),
                            QStringLiteral("ClientErrorLogUtil.record"));
    });
}

ClientErrorLogUtil::~ClientErrorLogUtil() = default;

bool ClientErrorLogUtil::uploadTimerRunning() const
{
    return m_uploadTimer && m_uploadTimer->isActive();
}

// Hashes the prefix and the user id into 64 hex digits. The result must stay the same between
// releases: with another prefix, stored account records would match no account and wait until they
// expire.
QString ClientErrorLogUtil::currentAccountScope()
{
    const std::optional<qint64> id = Account::instance().userId();
    if (!id) return QString::fromLatin1(kClientErrorAnonymous);
    const QByteArray input = QByteArray(kClientErrorScopePrefix) + QByteArray::number(*id);
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// Replaces each character outside letters, digits, underscore, dot and hyphen, then keeps 32
// characters: " a b/c " becomes "a_b_c". Text that is empty after trimming becomes "unknown".
QString ClientErrorLogUtil::normalizeName(const QString &logType)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.\\-]"));
    QString name = logType.trimmed();
    name.replace(other, QStringLiteral("_"));
    if (name.isEmpty()) return QStringLiteral("unknown");
    return name.left(32);
}

// Hashes the type, the normalized message and the top of the normalized stack into the key that
// groups equal errors. record() passes the name and texts it has already normalized and shortened;
// other callers must do the same to get a matching value.
QString ClientErrorLogUtil::buildFingerprint(const QString &logType, const QString &message, const QString &stackTrace)
{
    QStringList lines;
    for (const QString &line : stackTrace.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        lines << line;
        if (lines.size() == 6) break;
    }
    const QString input = logType + QLatin1Char('\n') + LogSanitizer::normalizeForFingerprint(message) +
                          QLatin1Char('\n') + LogSanitizer::normalizeForFingerprint(lines.join(QLatin1Char('\n')));
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The reference parameters are read only before the first suspension. QCoro tasks start running at
// once, and callers such as recordUncaughtError() pass locals that are gone by the time this
// resumes, so no parameter may be used after the co_await.
QCoro::Task<> ClientErrorLogUtil::record(const QString &logType, const QString &message, const Json &metadata,
                                         int severity, const QString &stackTrace)
{
    const std::shared_ptr<ClientErrorLogUtil> keep = clientErrorSlot();
    try {
        const QString text = StringUtil::limitStringLength(LogSanitizer::sanitizeText(message).trimmed(), kMaxMessageCodePoints);
        if (text.isEmpty()) co_return;
        const QString type = normalizeName(logType);
        // Caught by the handler below: a severity outside 1 to 3 ends as a warning line with no
        // record made. An empty text has already returned by then, without a warning.
        if (severity < 1 || severity > 3) throw std::invalid_argument("Invalid argument (severity): 必须为 1、2 或 3");
        const QString stack = StringUtil::limitStringLength(LogSanitizer::sanitizeText(stackTrace).trimmed(), kMaxStackCodePoints);
        Json map;
        // Set before the caller's entries are copied, so a caller's own "buildMode" replaces it.
        // Metadata that is not an object is ignored.
        map["buildMode"] = "release";
        if (metadata.is_object())
            for (auto it = metadata.begin(); it != metadata.end(); ++it) map[it.key()] = it.value();

        ClientErrorRecord record;
        record.fingerprint = buildFingerprint(type, text, stack);
        record.logType = type;
        record.severity = severity;
        record.eventAt = clientErrorNowMs();
        record.message = text;
        record.stackTrace = stack;
        record.metadataJson = clientErrorEncodeMetadata(map);
        record.count = 1;
        record.accountScope = currentAccountScope();
        mergeRecord(std::move(record));
        if (!m_initialized) co_return; // kept in memory until init reads the stored ones
        auto persisted = persistRecords(); // started at once; the upload need not wait for the disk
        if (m_uploadEnabled) startUpload();
        co_await std::move(persisted);
    } catch (const std::exception &error) {
        // A warning and not an error line, because reported error lines come back into record()
        // through the reporter and a lasting failure would feed itself.
        LogUtil::w(QStringLiteral("记录客户端错误日志失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n'));
    } catch (...) {
        LogUtil::w(QStringLiteral("记录客户端错误日志失败: ") + core::describeException(std::current_exception()) +
                   QLatin1Char('\n'));
    }
}

QCoro::Task<> ClientErrorLogUtil::recordUncaughtError(const QString &error, const QString &stackTrace)
{
    Json metadata;
    metadata["source"] = "Zone";
    return record(QStringLiteral("uncaught"), error, metadata, 3, stackTrace);
}

// Maps the toolkit's details to a record: a silent error gets severity 1 and so is among the first
// to go when the list is full, other ones get 2. The context key is added only when there is a
// context.
QCoro::Task<> ClientErrorLogUtil::recordToolkitError(ToolkitError details)
{
    Json metadata;
    metadata["source"] = details.source.toStdString();
    metadata["library"] = details.library.toStdString();
    if (!details.context.isEmpty()) metadata["context"] = details.context.toStdString();
    metadata["silent"] = details.silent;
    return record(QString::fromLatin1(kToolkitLogType), details.exception, metadata, details.silent ? 1 : 2,
                  details.stackTrace);
}

// Adds the record to an equal one or appends it. The newcomer's severity, message, stack and
// metadata win, while counts add up and the later time is kept: a live record with count 3 and
// severity 3 that meets one with count 1 and severity 1 ends with count 4 and severity 1. Only an
// append can exceed the limit, so only that path trims.
void ClientErrorLogUtil::mergeRecord(ClientErrorRecord record)
{
    for (ClientErrorRecord &live : m_records) {
        if (!sameClientErrorRecord(live, record)) continue;
        live.count += record.count;
        live.eventAt = std::max(live.eventAt, record.eventAt);
        live.severity = record.severity;
        live.message = record.message;
        live.stackTrace = record.stackTrace;
        live.metadataJson = record.metadataJson;
        return;
    }
    m_records.append(std::move(record));
    trimRecords();
}

// Removes expired records, then the least important ones until the limit holds, and returns
// whether anything went, so that the caller knows to store the list again.
bool ClientErrorLogUtil::trimRecords()
{
    const qsizetype before = m_records.size();
    const qint64 oldest = clientErrorNowMs() - kMaxAgeMs;
    m_records.removeIf([oldest](const ClientErrorRecord &r) { return r.eventAt < oldest; });
    while (m_records.size() > kMaxRecords) {
        qsizetype victim = 0;
        // Looks for the lowest severity and, within it, the oldest. Of (severity 1, time 500), (1,
        // 300) and (2, 100) the second goes. The record just appended can itself be the one
        // removed.
        for (qsizetype i = 1; i < m_records.size(); ++i) {
            const ClientErrorRecord &a = m_records.at(i), &b = m_records.at(victim);
            if (a.severity < b.severity || (a.severity == b.severity && a.eventAt < b.eventAt)) victim = i;
        }
        m_records.removeAt(victim);
    }
    return m_records.size() != before;
}

QCoro::Task<> ClientErrorLogUtil::persistRecords()
{
    // Before init() the stored list has not been merged yet, and writing m_records would overwrite
    // it.
    if (!m_initialized) co_return;
    Json array = Json::array();
    // The text is complete before the write is awaited, so records merged during the write are not
    // part of it and need a persistRecords() call of their own.
    for (const ClientErrorRecord &r : std::as_const(m_records)) array.push_back(r.toStorageJson());
    co_await HiveUtil().setString(QString::fromLatin1(kPendingKey),
                                  QString::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// Returns the stored records that are still valid. One bad entry is skipped alone, but text that
// does not parse gives an empty list and a warning.
QList<ClientErrorRecord> ClientErrorLogUtil::readCachedRecords() const
{
    QList<ClientErrorRecord> records;
    try {
        const QString text = HiveUtil().preferenceString(QString::fromLatin1(kPendingKey));
        if (text.isEmpty()) return records;
        const Json parsed = Json::parse(text.toStdString());
        if (!parsed.is_array()) return records;
        const qint64 now = clientErrorNowMs();
        for (const Json &element : parsed)
            if (auto record = ClientErrorRecord::fromStorageJson(element, now)) records.append(std::move(*record));
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("读取客户端错误日志缓存失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n'));
        records.clear();
    }
    return records;
}

// The first call loads the store, subscribes to account events and starts uploading if allowed.
// Later calls just switch uploading on or off.
QCoro::Task<> ClientErrorLogUtil::init(bool uploadEnabled)
{
    const std::shared_ptr<ClientErrorLogUtil> keep = clientErrorSlot();
    m_uploadEnabled = uploadEnabled;
    if (m_initialized) {
        if (uploadEnabled) {
            startUploadTimer();
            startUpload();
        } else {
            stopUploadTimer();
        }
        co_return;
    }
    if (!m_cacheLoaded) {
        // Equal errors from before and after the restart become one record.
        QList<ClientErrorRecord> all = readCachedRecords();
        // Stored records come first because mergeRecord() lets the later one win: a stored count
        // of 4 and a count of 2 from this run give 6, with this run's message and stack.
        all.append(m_records);
        m_records.clear();
        for (ClientErrorRecord &record : all) mergeRecord(std::move(record));
        m_cacheLoaded = true;
    }
    // Has to stand between the merge and the write: set earlier, a write could replace the stored
    // list before it was read; set later, persistRecords() would return without writing.
    m_initialized = true;
    co_await persistRecords();
    // Subscribed even when uploading is off, since upload() tests the switch itself. A login makes
    // that account's waiting records eligible.
    if (!m_loginSubscription.isActive())
        m_loginSubscription = eventBus.on<LoginSuccessEvent>([](const LoginSuccessEvent &) {
            ClientErrorLogUtil::instance().startUpload();
        });
    if (!m_logoutSubscription.isActive())
        m_logoutSubscription = eventBus.on<LogoutSuccessEvent>([](const LogoutSuccessEvent &) {
            ClientErrorLogUtil::instance().startUpload();
        });
    if (m_uploadEnabled) {
        startUploadTimer();
        startUpload();
    }
}

// Before init() this only sets the flag, which init() then overwrites with its own argument.
// Afterwards, switching on waits for one upload attempt to finish, whereas init() starts one and
// does not wait.
QCoro::Task<> ClientErrorLogUtil::setUploadEnabled(bool enabled)
{
    const std::shared_ptr<ClientErrorLogUtil> keep = clientErrorSlot();
    m_uploadEnabled = enabled;
    if (!m_initialized) co_return;
    if (enabled) {
        startUploadTimer();
        co_await upload();
    } else {
        stopUploadTimer();
    }
}

// Does nothing when the timer already runs, so repeated init() calls do not restart its 30 second
// interval.
void ClientErrorLogUtil::startUploadTimer()
{
    if (uploadTimerRunning()) return;
    m_uploadTimer = std::make_unique<core::TimerHandle>(
        core::Scheduler::instance().every(kUploadIntervalMs, [] { ClientErrorLogUtil::instance().startUpload(); }));
}

void ClientErrorLogUtil::stopUploadTimer()
{
    m_uploadTimer.reset();
}

void ClientErrorLogUtil::startUpload()
{
    core::spawnDetached(upload(), QStringLiteral("ClientErrorLogUtil.upload"));
}

// Anonymous records may go at any time. A record of one account stays in the list while another
// account or a guest is active, until its owner signs in or it expires.
bool ClientErrorLogUtil::isUploadEligible(const ClientErrorRecord &record) const
{
    if (record.accountScope == QLatin1String(kClientErrorAnonymous)) return true;
    const QString current = currentAccountScope();
    return current != QLatin1String(kClientErrorAnonymous) && current == record.accountScope;
}

QCoro::Task<> ClientErrorLogUtil::upload()
{
    const std::shared_ptr<ClientErrorLogUtil> keep = clientErrorSlot();
    if (!m_initialized || !m_uploadEnabled || m_uploading || m_records.isEmpty()) co_return;
    // Holds for every trigger, so a login or a new error does not cut the backoff short.
    if (m_nextUploadAllowedAt && *m_nextUploadAllowedAt > clientErrorNowMs()) co_return;
    // The list can change while the write is pending, so the search for a record to send has to
    // come after this await.
    if (trimRecords()) co_await persistRecords();

    // The first eligible record decides the scope of the whole batch, because one request either
    // carries the account's token or does not.
    const auto first = std::find_if(m_records.cbegin(), m_records.cend(),
                                    [this](const ClientErrorRecord &r) { return isUploadEligible(r); });
    if (first == m_records.cend()) co_return;
    const QString scope = first->accountScope;

    // Must be cleared again at the end, or later calls would return at the first check. This is
    // why failures of the request are caught here and do not leave the function.
    m_uploading = true;
    QList<ClientErrorRecord> batch;
    // Copies the records, since the live ones can gain counts or be removed while the request
    // runs, and acknowledgeRecords() needs the counts that were really sent. Of 25 matching
    // records 20 go now and 5 wait for a later attempt.
    for (const ClientErrorRecord &r : std::as_const(m_records)) {
        if (r.accountScope != scope) continue;
        batch.append(r);
        if (batch.size() == kBatchSize) break;
    }
    const QString current = currentAccountScope();
    // False for an anonymous batch even when someone is signed in, so those reports go out without
    // a token.
    const bool withToken = current != QLatin1String(kClientErrorAnonymous) && current == scope;
    try {
        HttpRequest request{withToken ? WriterSession::capture() : WriterSession::unscoped()};
        Json reports = Json::array();
        for (const ClientErrorRecord &r : std::as_const(batch)) reports.push_back(r.toReportJson());
        request.data = Json::object();
        request.data["reports"] = std::move(reports);
        request.includeAuthorization = withToken;
        const ResponseEntity reply = co_await Http::instance().request(API::reportClientErrorBatch(), std::move(request));
        if (reply.status == 200) {
            const QSet<QString> accepted = clientErrorFingerprintSet(reply.data, "acceptedFingerprints");
            const QSet<QString> dropped = clientErrorFingerprintSet(reply.data, "droppedFingerprints");
            // Comes before the reply is judged, so accepted records leave the list even if others
            // were dropped. With 18 accepted and 2 dropped, the 18 are settled, the 2 stay and the
            // backoff starts.
            acknowledgeRecords(batch, accepted);
            co_await persistRecords();
            if (!dropped.isEmpty()) {
                LogUtil::w(QStringLiteral("客户端错误日志部分被服务端暂缓接收: %1条").arg(dropped.size()));
                scheduleUploadBackoff();
            } else if (accepted.isEmpty()) {
                LogUtil::w(QStringLiteral("客户端错误日志上报响应缺少可确认记录，保留本地日志后重试"));
                scheduleUploadBackoff();
            } else {
                resetUploadBackoff();
            }
        } else {
            LogUtil::w(QStringLiteral("上传客户端错误日志失败: status=%1, message=%2").arg(reply.status).arg(reply.message));
            scheduleUploadBackoff();
        }
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("上传客户端错误日志失败: ") + QString::fromUtf8(error.what()) + QLatin1Char('\n'));
        scheduleUploadBackoff();
    } catch (...) {
        LogUtil::w(QStringLiteral("上传客户端错误日志失败: ") + core::describeException(std::current_exception()) +
                   QLatin1Char('\n'));
        scheduleUploadBackoff();
    }
    m_uploading = false;
}

// Subtracts the sent count instead of deleting the record, so occurrences added during the request
// survive: 3 sent and 2 more merged meanwhile make 5, and 2 remain. Records are found by identity
// because positions may have shifted.
void ClientErrorLogUtil::acknowledgeRecords(const QList<ClientErrorRecord> &batch, const QSet<QString> &accepted)
{
    if (accepted.isEmpty()) return;
    for (const ClientErrorRecord &sent : batch) {
        if (!accepted.contains(sent.fingerprint)) continue;
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (!sameClientErrorRecord(m_records.at(i), sent)) continue;
            m_records[i].count -= sent.count;
            if (m_records.at(i).count < 1) m_records.removeAt(i);
            break;
        }
    }
}

// Waits 30, 60, 120, 240 and then 480 seconds for successive failures, since the shift stops at 4.
// The counter is raised after it is used, which gives the first failure the 30 second wait.
void ClientErrorLogUtil::scheduleUploadBackoff()
{
    const qint64 seconds = std::min<qint64>(30LL << std::min(m_uploadFailureCount, 4), 600);
    m_nextUploadAllowedAt = clientErrorNowMs() + seconds * 1000;
    ++m_uploadFailureCount;
}

// Clears both values; with the counter left standing, the next failure would start at a long wait.
void ClientErrorLogUtil::resetUploadBackoff()
{
    m_uploadFailureCount = 0;
    m_nextUploadAllowedAt.reset();
}
