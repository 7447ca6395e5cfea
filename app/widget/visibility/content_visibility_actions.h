#pragma once

// What the author does with visibility: hide or unhide items, switch show-hidden for
// books or for memos, and retry changes the service refused. Every change is written
// locally first as a pending row and goes up with the next content-visibility sync.
//
// Each action first saves what the open editors hold (a hidden item's open views close
// themselves once they see the change), and each stops silently once the account
// session changes under it. Failures are told as toasts and logged (not reported).
// UI thread only.

#include "entity/visibility/content_visibility_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

class ContentVisibilityActions {
public:
    // Toasts.
    static constexpr const char *kHidden = "已隐藏";
    static constexpr const char *kUnhidden = "已取消隐藏";
    static constexpr const char *kNothingLeft = "项目已删除或不可用";
    static constexpr const char *kNotSaved = "显隐设置未保存，请先同步后重试";
    static constexpr const char *kContentNotSaved = "内容尚未保存，请稍后重试";
    static constexpr const char *kDisplayNotSaved = "显示设置未保存，请稍后重试";
    static constexpr const char *kRetryUnfinished = "重试未完成，请稍后再试";
    // Log prefixes.
    static constexpr const char *kSetFailedLog = "内容显隐设置失败：";
    static constexpr const char *kToggleFailedLog = "切换显隐失败：";
    static constexpr const char *kRetryFailedLog = "重试显隐失败：";
    // The retry's confirmation.
    static constexpr const char *kRetryTag = "content-visibility-retry";
    static constexpr const char *kRetryTitle = "重试显隐";
    static constexpr const char *kRetryContent = "将用本机显隐设置重新同步冲突项目，是否继续？";

    // Hides (or unhides) the given items of one type in one transaction of the
    // logged-in user's database; items erased or in the trash meanwhile are skipped
    // (groups only when erased). True when at least one was written.
    static QCoro::Task<bool> setHidden(QString targetType, QStringList targetIds, bool hidden);

    // Flips the show-hidden switch of books (memo false) or memos. One switch per
    // account session at a time: a second call while one runs does nothing.
    static QCoro::Task<> toggleDisplay(bool memo = false);
    // Whether a switch of the current session is running.
    static bool isTogglingDisplay();

    // Asks first; on "确定" re-queues every refused or pending change and starts a
    // manual sync. Returns at once.
    static void retry();
    // The steps after the confirmation, for the session of `generation`: the rows are
    // read, then re-queued.
    static QCoro::Task<> _retryConfirmed(qint64 generation);
    // Writes each row read earlier again as a fresh pending change, unless it is gone,
    // no longer pending, or was changed since it was read (its localRevision moved).
    static QCoro::Task<> _requeue(qint64 generation, QList<ContentVisibilityEntity> rows);
};
