#pragma once

// The records side of the fake sync service: per user and per kind of record, the rows
// the service holds (deletions stay as tombstones), each stamped from the user's one
// update sequence number (usn) when it is stored.
//
//   fake::Service service;
//   fake::SyncUsnCounter usn;
//   fake::SyncRecords records(service, usn);
//   records.put(7, "volume", {{"id", "v1"}, {"title", "第一卷"}});   // a second device
//   records.faults.holdPushes = true;                                 // answer later
//
// Routes, for the user of the bearer token ("Bearer token-<id>" unless told otherwise;
// anything else gets envelope 401):
// - POST /app/sync/push/<kind> (the plain kinds, and reduceChapter / updateChapter for
//   chapters): stores every record of the JSON array, answers {id: usn}. Chapter and
//   mind-map bodies must come gzip-compressed (else 400 "参数错误"); a chapter sent with a usn older than
//   the stored one whose title or text differ is refused as a whole with 409
//   {conflictType: "content_version", dataType: "chapter"} (an equal text is taken);
//   a stored deletion keeps no text (content "", wordCount 0); memo-note bodies must come
//   gzip-compressed as well (a stored deleted note keeps no contentDelta or plainText), and
//   a live memo image row without a "qiniuKey" refuses its push as a whole (kRefused);
// - GET /app/sync/pull/<kind>?afterUsn&count&isFull: the records after the usn, in usn
//   order, at most `count` (the chapter pull's "minSize" is recorded, not obeyed);
// - GET /app/sync/pull/trash?afterUsn&count: the trash log (erasures of every kind,
//   each {"dataId", "dataType" (the kind's code), "usn"}) after the usn, in usn order;
// - GET /app/sync/state: the user's usn; GET /app/sync/summary?afterUsn: {"pullTotal"}.
//
// The plan, character, relation, foreshadow and mind-map pushes answer {conflict, usnMap} and
// refuse clashing records with a conflict (fake_sync_conflicts.h).
//
// Faults, switched by the test at any time: acknowledgements that leave an id out or
// carry a negative, fractional or zero usn, `data` that is not a map, a push stored and
// then answered with a reset connection (the acknowledgement is lost), held pushes, the
// storage refusal "同步空间容量不足", records the service refuses, and content-version
// conflicts; for pulls (records and trash alike): pages that ignore the cursor (the
// same page for ever), a first row without its id or with a fractional usn, held pulls
// and refused pulls.

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_conflicts.h"
#include "fake_service/fake_sync_usn.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace fake {

class SyncRecords {
public:
    using UserOf = std::function<std::optional<qint64>(const Request &)>;
    // "Bearer token-<id>" → id.
    static UserOf tokenSuffixUser();

    static constexpr const char *kStorageFull = "同步空间容量不足";
    static constexpr const char *kRefused = "数据校验失败";

    struct Faults {
        bool ackWithoutId = false;   // the acknowledgement leaves out the first id sent
        bool negativeUsn = false;    // … answers -1 for the first id
        bool fractionalUsn = false;  // … answers a fraction for the first id
        bool zeroUsnForLive = false; // … answers 0 for the first record that is not a deletion
        bool dataNotObject = false;  // … sends a list as data
        bool applyThenReset = false; // stores the push, then resets the connection
        bool holdPushes = false;     // pushes wait for the test (release with pushReply)
        bool storageFull = false;    // every push is refused with kStorageFull
        // A push that holds one of these ids is refused as a whole (status 400, kRefused).
        QSet<QString> refusedIds;
        // The next pushes of this kind ("chapter", "memoNote") answer a content-version
        // conflict (status 409), as many times as `contentVersionConflicts` says.
        QString contentVersionKind;
        int contentVersionConflicts = 0;

        // ---- pulls (the kinds and the trash) -----------------------------------------
        bool stalePages = false;    // every page starts at the first row, whatever the cursor
        bool emptyIdInPage = false; // the first row of a page carries "" as its id
        bool fractionalUsnInPage = false; // … carries a usn of 2.5
        bool holdPulls = false;     // pulls wait for the test (release with pullReply)
        bool refusePulls = false;   // pulls answer status 500 "服务器繁忙"
        // Only the pulls of these kinds: pages that ignore the cursor; HTTP 503.
        QSet<QString> stalePageKinds;
        QSet<QString> unavailablePullKinds;
    };

    // Chapter pushes that came without a gzip body (refused with 400 "参数错误").
    int uncompressedChapterPushes() const { return m_uncompressedChapterPushes; }
    // The "minSize" of every chapter pull request, in order ("" when it was missing).
    const QStringList &chapterPullMinSizes() const { return m_chapterPullMinSizes; }
    // Chapter push requests answered (either route), with the number of records each.
    const QList<int> &chapterPushSizes() const { return m_chapterPushSizes; }
    // The same for mind maps, whose bodies must come gzip-compressed too.
    int uncompressedMindMapPushes() const { return m_uncompressedMindMapPushes; }
    const QList<int> &mindMapPushSizes() const { return m_mindMapPushSizes; }
    // And for memo notes (gzip too); a memo image row that is not a deletion must name
    // its stored object (a non-empty "qiniuKey"), else the push is refused (kRefused).
    int uncompressedMemoNotePushes() const { return m_uncompressedMemoNotePushes; }
    const QList<int> &memoNotePushSizes() const { return m_memoNotePushSizes; }
    int keylessMemoAssetPushes() const { return m_keylessMemoAssetPushes; }

    SyncRecords(Service &service, SyncUsnCounter &usn, UserOf userOf = tokenSuffixUser());

    // The kinds with a push route of their own name and a pull route.
    static const QStringList &kinds();

    // ---- a second device --------------------------------------------------------------
    // Stores the record (its "id" required) under a new usn; gives that usn.
    qint64 put(qint64 userId, const QString &kind, nlohmann::ordered_json record);
    // Turns the record into a tombstone (expunged 1) under a new usn.
    qint64 remove(qint64 userId, const QString &kind, const QString &id);
    std::optional<nlohmann::ordered_json> record(qint64 userId, const QString &kind, const QString &id) const;
    // Every record of the kind, tombstones included, in usn order.
    QList<nlohmann::ordered_json> records(qint64 userId, const QString &kind) const;

    // Stores a push now and gives its acknowledgement (also for a held push).
    Reply pushReply(const Request &request, const QString &kind);
    // The page a pull of the kind ("trash" for the trash log) answers now.
    Reply pullReply(const Request &request, const QString &kind) const;

    // ---- the trash log ---------------------------------------------------------------
    // The code the trash log gives a kind ("group" → "0", …, "mindMap" → "12"); empty
    // for a kind without one.
    static QString trashCode(const QString &kind);
    // Erases the record: it leaves the kind's rows and enters the trash log under a new
    // usn, which this gives.
    qint64 erase(qint64 userId, const QString &kind, const QString &id);
    // An entry of any code (one the app does not know, or none: an empty code is left out).
    qint64 logErasure(qint64 userId, const QString &code, const QString &dataId);
    QList<nlohmann::ordered_json> trash(qint64 userId) const;
    // The pull requests of the kind ("trash" too) the service answered or held.
    int pullCount(const QString &kind) const { return m_pullCounts.value(kind); }

    // A user other than `userId` who holds a record of the kind under that id.
    std::optional<qint64> otherHolder(qint64 userId, const QString &kind, const QString &id) const;
    // Asked before a push is stored (user, kind, the records sent); a reply it gives
    // refuses the push as a whole (see fake_sync_identity.h).
    std::function<std::optional<Reply>(qint64, const QString &, const nlohmann::ordered_json &)> pushGate;

    Faults faults;
    // Faults of the conflict rules (see fake_sync_conflicts.h).
    SyncConflictFaults conflictFaults;
    // Conflicts answered so far, per kind.
    int conflicts(const QString &kind) const { return m_conflicts.value(kind); }

private:
    // The conflict the push meets (the reply's data), none when it may be stored
    // (fake_sync_conflicts.cpp).
    std::optional<nlohmann::ordered_json> conflictOf(qint64 userId, const QString &kind,
                                                     const nlohmann::ordered_json &body) const;
    Reply push(const Request &request, const QString &kind);
    Reply pull(const Request &request, const QString &kind);
    Reply summary(const Request &request) const;
    // A live chapter of the push sent with an older usn than the stored one, and with
    // another title or text.
    bool staleChapterText(qint64 userId, const nlohmann::ordered_json &body) const;

    SyncUsnCounter &m_usn;
    UserOf m_userOf;
    // user → kind → id → record
    QHash<qint64, QHash<QString, QMap<QString, nlohmann::ordered_json>>> m_records;
    // user → the trash log in usn order
    QHash<qint64, QList<nlohmann::ordered_json>> m_trash;
    QHash<QString, int> m_pullCounts;
    QHash<QString, int> m_conflicts;
    int m_uncompressedChapterPushes = 0;
    QStringList m_chapterPullMinSizes;
    QList<int> m_chapterPushSizes;
    int m_uncompressedMindMapPushes = 0;
    QList<int> m_mindMapPushSizes;
    int m_uncompressedMemoNotePushes = 0;
    QList<int> m_memoNotePushSizes;
    int m_keylessMemoAssetPushes = 0;
};

} // namespace fake
