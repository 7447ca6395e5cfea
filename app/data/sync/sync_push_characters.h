#pragma once

// The pushes of character groups, characters, character relations and foreshadows.
// Each uploads every dirty row of its kind (trash and erasures included) in one request
// and settles the conflicts the service reports, then pushes again:
// - the service holds a newer version: the local row takes its usn and stays dirty, so
//   the local content goes up over it; the cloud's texts it replaces are kept in a memo
//   note (SyncCloudVersionKeeper);
// - the service no longer holds the row: a row erased or in the trash here is removed (a
//   group first releases its characters; a character takes its relations and mentions
//   with it and its book's mention scan becomes stale). A live row still holding the
//   author's work is kept instead: it moves to a new id with "（本机保留）" after its name
//   or title and goes up as new.
// - relations: a second relation of the same pair gives way to the service's
//   (RelationSyncConflict).
// Each conflict id is settled at most once per push; one that comes back, or one whose
// settlement could not be written, leaves its row behind (dirty, counted in the run's
// ending) while the rest of the kind and the later kinds go up.

#include "data/local/writer_session.h"
#include "data/sync/sync_push_kind.h"

#include <QCoro/QCoroTask>

#include <memory>

class SyncUtil;

class SyncPushCharacters {
public:
    SyncPushCharacters() = delete;

    static constexpr const char *kGroupConflict = "角色分组同步冲突";
    static constexpr const char *kCharacterConflict = "角色同步冲突";
    static constexpr const char *kRelationConflict = "角色关系同步冲突";
    static constexpr const char *kForeshadowConflict = "伏笔同步冲突";
    static constexpr const char *kForeshadowMalformed = "伏笔同步响应异常，请重新同步";
    static constexpr const char *kForeshadowAckFailed = "保存伏笔同步结果失败，请重新同步";
    static constexpr const char *kForeshadowGone = "本地伏笔状态已变化，请重新同步";
    static constexpr const char *kGroupGone = "本地角色分组状态已变化，请重新同步";
    static constexpr const char *kCharacterGone = "本地角色状态已变化，请重新同步";
    static constexpr const char *kRelationGone = "本地角色关系状态已变化，请重新同步";

    static SyncPushKind characterGroupKind();
    static SyncPushKind characterKind();
    static SyncPushKind characterRelationKind();
    static SyncPushKind foreshadowKind();

    // Each gives true when nothing was dirty or the upload was acknowledged, false after
    // its one error event.
    static QCoro::Task<bool> _pushCharacterGroup(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _pushCharacter(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _pushCharacterRelation(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _pushForeshadow(std::shared_ptr<SyncUtil> engine, WriterSession session);
};
