/*
 * Registers the sync routes on the fake service and answers them from rows and a trash log kept in
 * memory per user. Pushes run through a chain of refusals in pushReply and reach put only when
 * none applies; put, remove and logErasure each draw a new usn from the shared counter, which is
 * what orders the pages that pullReply cuts. The route handlers push and pull only check the user,
 * count and hold; a test that held a request calls pushReply or pullReply itself to get the
 * answer, computed from the rows and faults of that moment.
 */
#include "fake_service/fake_sync_records.h"

#include <algorithm>

namespace fake {

namespace {

// Gives an empty string for anything without a string id, which callers treat as no usable id.
QString syncRecordId(const nlohmann::ordered_json &record)
{
    if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) return QString();
    return QString::fromStdString(record["id"].get<std::string>());
}

// Takes 1, 1.0 and "1" as deleted; a JSON true is neither number nor string here, so such a record
// counts as live.
bool syncRecordIsDeletion(const nlohmann::ordered_json &record)
{
    if (!record.is_object() || !record.contains("expunged")) return false;
    const auto &value = record["expunged"];
    if (value.is_number()) return value.get<double>() == 1;
    if (value.is_string()) return value.get<std::string>() == "1";
    return false;
}

// A missing or unreadable value falls back silently: "afterUsn=abc" reads as 0 when 0 is the
// fallback.
qint64 syncQueryInt(const Request &request, const char *key, qint64 fallback)
{
    const auto value = request.queryValue(QString::fromLatin1(key));
    if (!value) return fallback;
    bool ok = false;
    const qint64 n = value->toLongLong(&ok);
    return ok ? n : fallback;
}

Reply syncUnauthorised()
{
    return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
}

} // namespace

SyncRecords::UserOf SyncRecords::tokenSuffixUser()
{
    return [](const Request &request) -> std::optional<qint64> {
        const auto header = request.header("Authorization");
        // The prefix is 13 characters long, which is what mid(13) cuts off: "Bearer token-7"
        // leaves "7". A suffix that is not a number gives no user.
        if (!header || !header->startsWith("Bearer token-")) return std::nullopt;
        bool ok = false;
        const qint64 id = QString::fromUtf8(header->mid(13)).trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return id;
    };
}

// This list drives both the routes and the total in summary; "trash" is not in it and gets its
// pull route separately.
const QStringList &SyncRecords::kinds()
{
    static const QStringList all = {
        QStringLiteral("group"),          QStringLiteral("book"),          QStringLiteral("volume"),
        QStringLiteral("chapter"),        QStringLiteral("statistic"),     QStringLiteral("codeWordPlan"),
        QStringLiteral("memoGroup"),      QStringLiteral("memoNote"),      QStringLiteral("memoAsset"),
        QStringLiteral("characterGroup"), QStringLiteral("character"),     QStringLiteral("characterRelation"),
        QStringLiteral("foreshadow"),     QStringLiteral("mindMap"),
    };
    return all;
}

// The handlers capture this object's address, so it must stay in place for as long as the service
// can call them.
SyncRecords::SyncRecords(Service &service, SyncUsnCounter &usn, UserOf userOf)
    : m_usn(usn), m_userOf(std::move(userOf))
{
    for (const QString &kind : kinds()) {
        service.route("GET", QStringLiteral("/app/sync/pull/") + kind,
                      [this, kind](const Request &r) { return pull(r, kind); });
        // Chapters are pushed through two routes of their own.
        if (kind == QLatin1String("chapter")) continue;
        service.route("POST", QStringLiteral("/app/sync/push/") + kind,
                      [this, kind](const Request &r) { return push(r, kind); });
    }
    service.route("GET", QStringLiteral("/app/sync/pull/trash"),
                  [this](const Request &r) { return pull(r, QStringLiteral("trash")); });
    // Both routes end in the same push under the kind "chapter", so their records, counts and
    // refusals are shared.
    for (const char *path : {"/app/sync/push/reduceChapter", "/app/sync/push/updateChapter"})
        service.route("POST", QString::fromLatin1(path),
                      [this](const Request &r) { return push(r, QStringLiteral("chapter")); });
    service.route("GET", QStringLiteral("/app/sync/state"), [this](const Request &r) {
        const auto user = m_userOf(r);
        if (!user) return syncUnauthorised();
        return Reply::envelope(200, QStringLiteral("ok"), m_usn.current(*user));
    });
    service.route("GET", QStringLiteral("/app/sync/summary"), [this](const Request &r) { return summary(r); });
}

// Any usn the record brings is overwritten by the new one, and a row already stored under the id
// is replaced whole, not merged.
qint64 SyncRecords::put(qint64 userId, const QString &kind, nlohmann::ordered_json record)
{
    const QString id = syncRecordId(record);
    // A deleted chapter keeps no text on the service.
    if (kind == QLatin1String("chapter") && syncRecordIsDeletion(record)) {
        record["content"] = "";
        record["wordCount"] = 0;
    }
    // A deleted memo note keeps no content either.
    if (kind == QLatin1String("memoNote") && syncRecordIsDeletion(record)) {
        record["contentDelta"] = "";
        record["plainText"] = "";
    }
    // Drawn from the user's counter whatever the kind, so usns can be compared across kinds and
    // with the trash log.
    const qint64 usn = m_usn.next(userId);
    record["usn"] = usn;
    m_records[userId][kind].insert(id, std::move(record));
    return usn;
}

// Keeps the other fields of the stored row; for an id not held it still creates a tombstone with
// just the id and expunged. Going through put blanks the text of chapters and notes.
qint64 SyncRecords::remove(qint64 userId, const QString &kind, const QString &id)
{
    nlohmann::ordered_json record = m_records[userId][kind].value(id, nlohmann::ordered_json::object());
    record["id"] = id.toStdString();
    record["expunged"] = 1;
    return put(userId, kind, std::move(record));
}

// Gives a copy. A tombstone is still found here; only an erased or never stored id gives nothing.
std::optional<nlohmann::ordered_json> SyncRecords::record(qint64 userId, const QString &kind, const QString &id) const
{
    const auto &byId = m_records.value(userId).value(kind);
    const auto it = byId.find(id);
    if (it == byId.end()) return std::nullopt;
    return *it;
}

QList<nlohmann::ordered_json> SyncRecords::records(qint64 userId, const QString &kind) const
{
    QList<nlohmann::ordered_json> out = m_records.value(userId).value(kind).values();
    // The map hands its rows out by id, while the paging in pullReply needs them by usn.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a["usn"] < b["usn"]; });
    return out;
}

// A held push has stored and counted nothing yet; all of that happens when pushReply is called.
// The user is checked first, so an unauthorised push is answered at once instead of being held.
Reply SyncRecords::push(const Request &request, const QString &kind)
{
    if (!m_userOf(request)) return syncUnauthorised();
    if (faults.holdPushes) return Reply::hold();
    return pushReply(request, kind);
}

// The order of the checks decides which refusal a push gets when several apply: format first, then
// the switched faults, stale chapter text, the push gate and the conflict rules. Rows are written
// only after all of them, so a push refused by one of these leaves the rows and the usn as they
// were.
Reply SyncRecords::pushReply(const Request &request, const QString &kind)
{
    const auto user = m_userOf(request);
    if (!user) return syncUnauthorised();
    const nlohmann::ordered_json body = request.json();
    if (!body.is_array()) return Reply::envelope(400, QStringLiteral("参数错误"));

    if (kind == QLatin1String("chapter")) {
        if (!request.bodyInflated) {
            ++m_uncompressedChapterPushes;
            return Reply::envelope(400, QStringLiteral("参数错误"));
        }
        // Counted before the later refusals, so a push turned down for full storage or a conflict
        // is in the list too, while an uncompressed one is not.
        m_chapterPushSizes.append(int(body.size()));
    }
    if (kind == QLatin1String("mindMap")) {
        if (!request.bodyInflated) {
            ++m_uncompressedMindMapPushes;
            return Reply::envelope(400, QStringLiteral("参数错误"));
        }
        m_mindMapPushSizes.append(int(body.size()));
    }
    if (kind == QLatin1String("memoNote")) {
        if (!request.bodyInflated) {
            ++m_uncompressedMemoNotePushes;
            return Reply::envelope(400, QStringLiteral("参数错误"));
        }
        m_memoNotePushSizes.append(int(body.size()));
    }
    if (kind == QLatin1String("memoAsset")) {
        for (const auto &record : body) {
            // A deletion needs no stored object, so it passes without a key.
            if (syncRecordIsDeletion(record)) continue;
            const bool keyed = record.is_object() && record.contains("qiniuKey") && record["qiniuKey"].is_string() &&
                               !record["qiniuKey"].get<std::string>().empty();
            if (!keyed) {
                ++m_keylessMemoAssetPushes;
                return Reply::envelope(400, QString::fromUtf8(kRefused));
            }
        }
    }
    if (faults.storageFull) return Reply::envelope(400, QString::fromUtf8(kStorageFull));
    // Counts down once per refused push: with 2 set, two pushes of the kind get the 409 and the
    // third goes on to the remaining checks.
    if (faults.contentVersionConflicts > 0 && faults.contentVersionKind == kind) {
        --faults.contentVersionConflicts;
        nlohmann::ordered_json data;
        data["conflictType"] = "content_version";
        data["dataType"] = kind.toStdString();
        return Reply::envelope(409, QStringLiteral("内容版本已更新，请先同步"), data);
    }
    for (const auto &record : body)
        if (faults.refusedIds.contains(syncRecordId(record))) return Reply::envelope(400, QString::fromUtf8(kRefused));
    if (kind == QLatin1String("chapter") && staleChapterText(*user, body)) {
        nlohmann::ordered_json data;
        data["conflictType"] = "content_version";
        data["dataType"] = "chapter";
        return Reply::envelope(409, QStringLiteral("内容版本已更新，请先同步"), data);
    }
    // The gate is optional; without one, or when it gives no reply, the push goes on.
    if (pushGate)
        if (std::optional<Reply> refusal = pushGate(*user, kind, body)) return *refusal;
    const bool envelope = syncAnswersInConflictEnvelope(kind);
    if (envelope) {
        // A conflict travels in a 200 reply, with the clash described in the data, unlike the 409
        // refusals above.
        if (std::optional<nlohmann::ordered_json> conflict = conflictOf(*user, kind, body)) {
            ++m_conflicts[kind];
            return Reply::envelope(200, QStringLiteral("ok"), *conflict);
        }
    }

    nlohmann::ordered_json acks = nlohmann::ordered_json::object();
    bool firstLiveSeen = false;
    for (const auto &record : body) {
        const QString id = syncRecordId(record);
        if (id.isEmpty()) return Reply::envelope(400, QStringLiteral("参数错误"));
        const qint64 usn = put(*user, kind, record);
        const std::string key = id.toStdString();
        // An id sent twice is stored twice and acknowledged with its last usn: stored under 5 and
        // then 6, it answers 6.
        acks[key] = usn;
        // Only the answer is changed to 0; the stored row keeps its real usn.
        if (faults.zeroUsnForLive && !firstLiveSeen && !syncRecordIsDeletion(record)) {
            firstLiveSeen = true;
            acks[key] = 0;
        }
    }
    if (!acks.empty()) {
        // ordered_json keeps insertion order, so begin() is the first id sent, not the
        // alphabetically first. When several of these faults are on, the fraction replaces the -1
        // and leaving the id out beats both.
        const std::string first = acks.begin().key();
        if (faults.negativeUsn) acks[first] = -1;
        if (faults.fractionalUsn) acks[first] = 3.5;
        if (faults.ackWithoutId) acks.erase(first);
    }
    // Comes after the storing, so the sender loses the acknowledgement while the rows and their
    // new usns remain.
    if (faults.applyThenReset) return Reply::resetConnection();
    // Checked before the envelope, so the list replaces the data of the conflict kinds as well.
    if (faults.dataNotObject) return Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::array());
    if (envelope) {
        nlohmann::ordered_json data;
        data["conflict"] = false;
        data["usnMap"] = acks;
        return Reply::envelope(200, QStringLiteral("ok"), data);
    }
    return Reply::envelope(200, QStringLiteral("ok"), acks);
}

// Tombstones count as held, because deleting keeps the row; after erase the id is free again. With
// several holders, which one is given depends on the hash order.
std::optional<qint64> SyncRecords::otherHolder(qint64 userId, const QString &kind, const QString &id) const
{
    for (auto user = m_records.cbegin(); user != m_records.cend(); ++user)
        if (user.key() != userId && user.value().value(kind).contains(id)) return user.key();
    return std::nullopt;
}

bool SyncRecords::staleChapterText(qint64 userId, const nlohmann::ordered_json &body) const
{
    for (const auto &record : body) {
        if (!record.is_object() || syncRecordIsDeletion(record)) continue;
        const auto stored = this->record(userId, QStringLiteral("chapter"), syncRecordId(record));
        // Nothing stored, or only a tombstone, leaves no text that the push could overwrite
        // unseen.
        if (!stored || syncRecordIsDeletion(*stored)) continue;
        // A chapter without an integer usn counts as sent with 0, thus older than a stored row
        // with a usn above 0.
        const qint64 sent = record.contains("usn") && record["usn"].is_number_integer() ? record["usn"].get<qint64>() : 0;
        if (sent >= (*stored)["usn"].get<qint64>()) continue;
        // Sent with 4 against a stored 9, an unchanged title and content pass, and a change in
        // either makes the push stale. A field missing on both sides compares equal, as null with
        // null.
        if (record.value("title", nlohmann::ordered_json()) != stored->value("title", nlohmann::ordered_json()) ||
            record.value("content", nlohmann::ordered_json()) != stored->value("content", nlohmann::ordered_json()))
            return true;
    }
    return false;
}

Reply SyncRecords::pull(const Request &request, const QString &kind)
{
    if (!m_userOf(request)) return syncUnauthorised();
    // Counted before holding, so a test can wait for a held pull to arrive by watching the count.
    ++m_pullCounts[kind];
    if (kind == QLatin1String("chapter"))
        m_chapterPullMinSizes.append(request.queryValue(QStringLiteral("minSize")).value_or(QString()));
    if (faults.holdPulls) return Reply::hold();
    return pullReply(request, kind);
}

Reply SyncRecords::pullReply(const Request &request, const QString &kind) const
{
    const auto user = m_userOf(request);
    if (!user) return syncUnauthorised();
    if (faults.refusePulls) return Reply::envelope(500, QStringLiteral("服务器繁忙"));
    if (faults.unavailablePullKinds.contains(kind)) return Reply::json(503, {{"status", 503}});
    // Ignoring the cursor starts each page at the first row again, so a client that pages on until
    // an empty page never reaches it while rows exist.
    const bool stale = faults.stalePages || faults.stalePageKinds.contains(kind);
    const qint64 after = stale ? 0 : syncQueryInt(request, "afterUsn", 0);
    // At least one row is allowed, so count=0 or a negative count still moves a client forward.
    const qint64 count = std::max<qint64>(1, syncQueryInt(request, "count", 100));
    const QList<nlohmann::ordered_json> source =
        kind == QLatin1String("trash") ? trash(*user) : records(*user, kind);
    nlohmann::ordered_json page = nlohmann::ordered_json::array();
    for (const auto &record : source) {
        // The cursor itself is excluded: with usns 3, 5, 8, 9, afterUsn 5 and count 1, the page is
        // just the row with 8. Stopping at a full page is right only because the source is in usn
        // order.
        if (record["usn"].get<qint64>() <= after) continue;
        if (qint64(page.size()) >= count) break;
        page.push_back(record);
    }
    // The page holds copies, so these faults spoil the answer and leave the stored rows intact.
    // Trash entries carry their id under another key.
    if (!page.empty()) {
        const char *idKey = kind == QLatin1String("trash") ? "dataId" : "id";
        if (faults.emptyIdInPage) page[0][idKey] = "";
        if (faults.fractionalUsnInPage) page[0]["usn"] = 2.5;
    }
    return Reply::envelope(200, QStringLiteral("ok"), page);
}

// "statistic" and "codeWordPlan" have no code, so erasing one of them logs an entry without
// "dataType".
QString SyncRecords::trashCode(const QString &kind)
{
    static const QHash<QString, QString> codes = {
        {QStringLiteral("group"), QStringLiteral("0")},           {QStringLiteral("book"), QStringLiteral("1")},
        {QStringLiteral("volume"), QStringLiteral("2")},          {QStringLiteral("chapter"), QStringLiteral("3")},
        {QStringLiteral("memoGroup"), QStringLiteral("5")},       {QStringLiteral("memoNote"), QStringLiteral("6")},
        {QStringLiteral("memoAsset"), QStringLiteral("7")},       {QStringLiteral("character"), QStringLiteral("8")},
        {QStringLiteral("characterRelation"), QStringLiteral("9")}, {QStringLiteral("characterGroup"), QStringLiteral("10")},
        {QStringLiteral("foreshadow"), QStringLiteral("11")},     {QStringLiteral("mindMap"), QStringLiteral("12")},
    };
    return codes.value(kind);
}

// Unlike remove, this leaves no tombstone: pulls of the kind no longer show the record, and just
// the trash pull tells of it. An id that was not held is logged all the same.
qint64 SyncRecords::erase(qint64 userId, const QString &kind, const QString &id)
{
    m_records[userId][kind].remove(id);
    return logErasure(userId, trashCode(kind), id);
}

qint64 SyncRecords::logErasure(qint64 userId, const QString &code, const QString &dataId)
{
    nlohmann::ordered_json entry;
    entry["dataId"] = dataId.toStdString();
    // The service sends its codes as numbers.
    bool numeric = false;
    // "12" is sent as the number 12, a code that is not a number stays text, and an empty one
    // fails the conversion and adds no field.
    const int number = code.toInt(&numeric);
    if (numeric) entry["dataType"] = number;
    else if (!code.isEmpty()) entry["dataType"] = code.toStdString();
    const qint64 usn = m_usn.next(userId);
    entry["usn"] = usn;
    // Appending right after drawing the usn keeps the log in usn order; trash and pullReply hand
    // it out without sorting.
    m_trash[userId].append(std::move(entry));
    return usn;
}

QList<nlohmann::ordered_json> SyncRecords::trash(qint64 userId) const
{
    return m_trash.value(userId);
}

// Counts tombstones along with live rows, since pulls deliver both, but not the entries of the
// trash log.
Reply SyncRecords::summary(const Request &request) const
{
    const auto user = m_userOf(request);
    if (!user) return syncUnauthorised();
    const qint64 after = syncQueryInt(request, "afterUsn", 0);
    qint64 total = 0;
    for (const QString &kind : kinds())
        for (const auto &record : records(*user, kind))
            if (record["usn"].get<qint64>() > after) ++total;
    nlohmann::ordered_json data;
    data["pullTotal"] = total;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

} // namespace fake
