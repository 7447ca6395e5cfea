#pragma once

// The memo repairs that run inside the push, before memo rows go up. Two kinds of local
// damage would make the service refuse the upload or bring deleted data back:
//
// - groups and notes still alive here although another device deleted them in the
//   cloud: pushing them would revive them, so they are removed here first, through a
//   pull transaction, so that unpushed work under them is kept as a "（本机保留）" copy;
// - orphans: a dirty note whose group does not exist here, an image whose note does
//   not exist here. The parent is fetched back from the cloud when the cloud still
//   holds it; otherwise the note goes to no group and the image is erased.
//
// Each step answers how many rows it repaired; the push does not look at the number
// and goes on whatever happens. A step fires no error event: when the cloud cannot be
// asked (a failed read, a page that does not move on) its rows stay as they are and go
// up unchanged. A session change ends the step with the session-changed error.
//
// Each step reads a cloud list (memo groups or memo notes, paged from 0) at most once,
// on first need, and answers all its look-ups from that read; a failed read is tried
// again for the next parent. Answers are also kept per parent for the step's own run,
// except undecided ones.

#include "data/local/writer_session.h"

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class SyncUtil;
enum class SyncPushStep;
struct MemoGroupEntity;
struct MemoNoteEntity;

// What the cloud said about one memo group or note: not `completed` when the list could
// not be read; completed without `row` when the cloud holds no live row with the id.
struct SyncCloudMemoLookup {
    bool completed = false;
    std::optional<core::Json> row;
};

// One cloud list of a repair step: read once, on first need.
class SyncCloudMemoList {
public:
    enum class Kind { group, note };
    explicit SyncCloudMemoList(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // The live rows by id once a read went through; none before (or after failed reads).
    const std::optional<QHash<QString, core::Json>> &live() const { return m_live; }
    void setLive(QHash<QString, core::Json> live) { m_live = std::move(live); }

private:
    Kind m_kind;
    std::optional<QHash<QString, core::Json>> m_live;
};

class SyncRepairMemos {
public:
    SyncRepairMemos() = delete;

    // Rows asked for per page of a cloud list.
    static constexpr int kCloudPage = 100;
    // The reason logged when a full page does not move the cursor on.
    static constexpr const char *kStalledPage = "分页游标未推进";

    // ---- the four steps -------------------------------------------------------------
    // The repair step of the push table (one of the four below); its count.
    static QCoro::Task<int> runBeforePush(SyncPushStep step, std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<int> _repairCloudDeletedLocalMemoGroupsBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                         WriterSession session);
    static QCoro::Task<int> _repairCloudDeletedLocalMemoNotesBeforePush(std::shared_ptr<SyncUtil> engine,
                                                                        WriterSession session);
    static QCoro::Task<int> _repairOrphanMemoNotesBeforePush(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<int> _repairOrphanMemoAssetsBeforePush(std::shared_ptr<SyncUtil> engine, WriterSession session);

    // ---- cloud look-ups -------------------------------------------------------------
    // The live cloud group (note) with the id, from the step's `groups` (`notes`) list,
    // read now when it has not been. An empty id is absent without a request. A failed
    // read logs "查询云端备忘录父分组失败: groupId=…, message=…" (for a note
    // "查询云端备忘录父条目失败: noteId=…, message=…") and is undecided.
    static QCoro::Task<SyncCloudMemoLookup> _lookupActiveCloudMemoGroup(std::shared_ptr<SyncUtil> engine,
                                                                        std::shared_ptr<SyncCloudMemoList> groups,
                                                                        QString id, WriterSession session);
    static QCoro::Task<SyncCloudMemoLookup> _lookupActiveCloudMemoNote(std::shared_ptr<SyncUtil> engine,
                                                                       std::shared_ptr<SyncCloudMemoList> notes,
                                                                       QString id, WriterSession session);
    // None when undecided, else whether the cloud holds the row live.
    static QCoro::Task<std::optional<bool>> _hasActiveCloudMemoGroup(std::shared_ptr<SyncUtil> engine,
                                                                     std::shared_ptr<SyncCloudMemoList> groups,
                                                                     QString id, WriterSession session);
    static QCoro::Task<std::optional<bool>> _hasActiveCloudMemoNote(std::shared_ptr<SyncUtil> engine,
                                                                    std::shared_ptr<SyncCloudMemoList> notes,
                                                                    QString id, WriterSession session);
    // Every live row of the kind's cloud list, paged from 0; none after a failed request,
    // a reply whose data is not a list, or a full page that does not move on, with the
    // reason in `failure`.
    struct CloudRead {
        std::optional<QHash<QString, core::Json>> live;
        QString failure;
    };
    static QCoro::Task<CloudRead> readActiveCloudMemos(std::shared_ptr<SyncUtil> engine, SyncCloudMemoList::Kind kind,
                                                       WriterSession session);

    // ---- local rows -----------------------------------------------------------------
    // None for a blank id, a missing row or a deleted one.
    static QCoro::Task<std::optional<MemoGroupEntity>> _findActiveLocalMemoGroup(QString id, WriterSession session);
    static QCoro::Task<std::optional<MemoNoteEntity>> _findActiveLocalMemoNote(QString id, WriterSession session);

    // ---- parents --------------------------------------------------------------------
    // True when the parent was written here as synced, false when the cloud holds no
    // such live parent, none when undecided (or the write failed). A note's group comes
    // back first; an undecided group leaves the note alone.
    static QCoro::Task<std::optional<bool>> _recoverParentMemoGroupBeforeNotePush(
        std::shared_ptr<SyncUtil> engine, std::shared_ptr<SyncCloudMemoList> groups, QString groupId,
        WriterSession session);
    static QCoro::Task<std::optional<bool>> _recoverParentMemoNoteBeforeAssetPush(
        std::shared_ptr<SyncUtil> engine, std::shared_ptr<SyncCloudMemoList> notes,
        std::shared_ptr<SyncCloudMemoList> groups, QString noteId, WriterSession session);

    // ---- repairs of one row (true when the row changed) -------------------------------
    // A live note whose group is missing or deleted goes to no group as a local change.
    static QCoro::Task<bool> _moveOrphanMemoNoteToDefaultGroup(QString noteId, WriterSession session);
    // A live image whose note is missing or deleted is erased: a never-synced one loses
    // its row, a synced one becomes a deletion to push.
    static QCoro::Task<bool> _markOrphanMemoAssetExpunged(QString assetId, WriterSession session);
    // The cloud's deletion of a local group (its live notes go to no group) or note (with
    // its images), applied in a pull transaction after unpushed work was kept under new
    // ids; true when the row under the id was deleted.
    static QCoro::Task<bool> _deleteCloudDeletedLocalMemoGroup(std::shared_ptr<SyncUtil> engine, QString groupId,
                                                               WriterSession session);
    static QCoro::Task<bool> _deleteCloudDeletedLocalMemoNote(std::shared_ptr<SyncUtil> engine, QString noteId,
                                                              WriterSession session);
};
