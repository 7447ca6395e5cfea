#pragma once

// The first steps of the push: bookshelf groups, the check that the books children
// hang under still exist in the cloud, and the books with their covers. The steps
// themselves are members of the engine (SyncUtil::_pushGroup, …); this holds the
// helpers they are built from, so that tests and the run's step table can reach them.
//
// Groups and books go up through the common push of a kind (SyncPushKind): their
// payloads are read here (books with the counts their list query adds, after their
// local covers were uploaded) and acknowledged row by row through their mappers in one
// transaction, groups 100 and books 50 at a time.
//
// A cover is uploaded only when its value names a picture inside the data folder's
// "vrek_images" (SyncUtil::_localCoverFile); anything else is left as it is and pushed
// unchanged, so a cover value can never make the sync read, upload or delete a file
// elsewhere.

#include "data/http/qny_resource.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_push_kind.h"

#include "core/json/json.h"
#include "core/sqlite/sql_value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class SyncUtil;

// The books the cloud holds live (its "expunged" neither 1, deleted, nor 2, erased),
// each id with its row as the cloud's book list gives it.
struct SyncCloudBooks {
    QHash<QString, core::Json> live;
};

class SyncPushGroupsBooks {
public:
    static constexpr int kGroupAckBatch = 100;
    static constexpr int kBookAckBatch = 50;
    // Rows asked for per page when the cloud's books are listed.
    static constexpr int kCloudBookPage = 100;
    static constexpr const char *kCoverFolder = "vrek_images";
    static constexpr const char *kStalledCloudBookPages = "查询云端父书籍时分页游标未推进，保留本机修改";

    static SyncPushKind groupKind();
    // `engine` is told when books were acknowledged (booksPushed).
    static SyncPushKind bookKind(std::shared_ptr<SyncUtil> engine);

    // Every book the cloud holds live, from its book list paged from 0; none after a
    // failed request or a page that does not move on.
    static QCoro::Task<std::optional<SyncCloudBooks>> readActiveCloudBooks(std::shared_ptr<SyncUtil> engine,
                                                                           WriterSession session);

    // The trimmed, non-empty book ids of the given mind-map rows that are dirty and
    // not erased.
    static QSet<QString> dirtyActiveParentBookIds(const core::SqlRows &mindMapRows);

    // The road of an upload's token and confirmation requests inside a sync run: the
    // run's own request wrapper (its cancel token, its retries of reads, its record of
    // the last failure). Book covers and memo images take it.
    static QnyRequestFunction uploadRoad(std::shared_ptr<SyncUtil> engine, WriterSession session);
};
