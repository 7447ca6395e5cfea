#pragma once

// The content-visibility side of the fake sync service: the settings with their push
// and pull routes, numbered from the user's one update sequence number (usn), the
// counter the records and the trash log of SyncRecords take theirs from as well.
//
//   fake::Service service;
//   fake::AccountService accounts(service);
//   fake::SyncUsnCounter usn;
//   fake::SyncStore store(service, accounts, usn);   // SyncStore(service, accounts): a counter of its own
//   store.putVisibility(7, "book", "b1", true);    // a change made on another device
//   store.setTarget(7, "book", "b2", fake::SyncStore::Target::deleted);
//
// Requests carry the bearer token of an AccountService user (else envelope 401
// "登录过期，请重新登录").
//
// POST /app/sync/push/contentVisibility, body [{targetType, targetId, hidden, baseUsn}]
//   → data: one {status, state} per item, in order. "ok": stored with the next usn;
//   "conflict": the stored setting is newer than baseUsn; "forbidden", "missing": the
//   target is marked so; "deleted": the target is gone and its setting void. `state`
//   is the setting as the store holds it afterwards.
// GET /app/sync/pull/contentVisibility?afterUsn=&count=[&untilUsn=]
//   → data: {items, nextUsn, untilUsn, hasMore}: the settings with afterUsn < usn ≤
//   until (untilUsn, else the user's counter) in usn order, at most `count`; nextUsn is
//   the last item's usn while more follow, else until.
//
// Faults are switched in `options`; each hits one call (counted per route from 1) or
// every call.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_usn.h"

#include <QHash>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace fake {

class SyncStore {
public:
    struct Visibility {
        QString targetType;
        QString targetId;
        int hidden = 0;
        qint64 usn = 0;
        qint64 updatedAt = 0;
        int expunged = 0;

        nlohmann::ordered_json toJson() const;
    };

    // What the service knows of a target.
    enum class Target { live, missing, deleted, forbidden };

    enum class PushFault {
        none,
        fewerEntries,  // the last entry left out
        moreEntries,   // the last entry twice
        wrongTarget,   // the last entry's state names another target
        unknownStatus, // the last entry's status is "accepted"
    };
    enum class PullFault {
        none,
        nextUsnAtCursor,    // nextUsn = afterUsn with hasMore
        nextUsnBelowCursor, // nextUsn = afterUsn - 1
        nextUsnAboveUntil,  // nextUsn = until + 1
        itemUsnOutOfRange,  // the first item's usn = nextUsn + 1
        badType,            // the first item's targetType is "book_chapter"
        badHidden,          // the first item's hidden is 2
    };

    struct Options {
        PushFault pushFault = PushFault::none;
        int pushFaultCall = 0; // the push call it hits (1 = the first); 0: every one
        PullFault pullFault = PullFault::none;
        int pullFaultCall = 0;
        // The routes hold their replies (release them with pushVisibilityReply /
        // pullVisibilityReply of the held request).
        bool holdPush = false;
        bool holdPull = false;
    };

    // Numbers its settings from `usn`, the counter the service's other kinds share.
    SyncStore(Service &service, const AccountService &accounts, SyncUsnCounter &usn);
    // Visibility alone: a counter of its own.
    SyncStore(Service &service, const AccountService &accounts);

    // ---- the usn counter ---------------------------------------------------------------
    qint64 usn(qint64 userId) const;
    // Raises the user's counter by one and gives the new value.
    qint64 nextUsn(qint64 userId);
    SyncUsnCounter &usnCounter() { return m_usn; }

    // ---- content visibility -----------------------------------------------------------
    // A setting written on another device: stored with the next usn, which it returns.
    qint64 putVisibility(qint64 userId, const QString &targetType, const QString &targetId, bool hidden);
    // Marks a target; `deleted` also makes its setting void under the next usn.
    void setTarget(qint64 userId, const QString &targetType, const QString &targetId, Target state);
    std::optional<Visibility> visibility(qint64 userId, const QString &targetType, const QString &targetId) const;

    // What the routes answer to `request` now (for releasing a held one).
    Reply pushVisibilityReply(const Request &request);
    Reply pullVisibilityReply(const Request &request);
    int pushCalls() const { return m_pushCalls; }
    int pullCalls() const { return m_pullCalls; }

    Options options;

private:
    using Key = std::tuple<qint64, QString, QString>;

    void registerRoutes(Service &service);

    Visibility &store(qint64 userId, const QString &targetType, const QString &targetId);
    static bool hits(int faultCall, int call) { return faultCall == 0 || faultCall == call; }

    const AccountService &m_accounts;
    std::unique_ptr<SyncUsnCounter> m_ownUsn;
    SyncUsnCounter &m_usn;
    std::map<Key, Visibility> m_visibility;
    std::map<Key, Target> m_targets;
    int m_pushCalls = 0;
    int m_pullCalls = 0;
};

} // namespace fake
