#pragma once

// The sync of the hidden flags (table content_visibility) with the service, apart from
// the content sync: pending local changes go up in pages of 100 with one answer per
// item, then the cloud's changes come down page by page above a cursor. Runs go
// through ContentVisibilitySyncScheduler, one per account session at a time.
//
// Every request goes straight through Http (no sync retries); every acknowledged or
// applied page is one transaction of the logged-in user's database; pending editor
// saves land before cloud changes are applied. A run stops silently once the account
// session changes (or its data may no longer sync): its requests are cancelled and
// nothing more is written. Other failures are logged ("内容显隐同步失败：…", not
// reported) and leave "显隐设置未同步，请稍后重试" in `error`.
//
// UI thread only.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class ContentVisibilitySync {
public:
    static constexpr int kPageSize = 100;

    // Logged failures.
    static constexpr const char *kUploadFailed = "显隐设置上传失败";
    static constexpr const char *kReceiptIncomplete = "显隐同步回执不完整";
    static constexpr const char *kReceiptMismatch = "显隐同步回执不匹配";
    static constexpr const char *kDownloadFailed = "显隐设置下载失败";
    static constexpr const char *kCursorInvalid = "显隐同步游标不正确";
    static constexpr const char *kDataInvalid = "显隐同步数据不正确";
    static constexpr const char *kFailureLogPrefix = "内容显隐同步失败：";
    // What `error` shows.
    static constexpr const char *kNotSynced = "显隐设置未同步，请稍后重试";
    static constexpr const char *kBlockedPending = "部分显隐设置待处理，可在更多操作中重试";

    // Asks the scheduler for a run (`push`: upload pending changes first). True when
    // the run ended without an error text, and at once when nobody may sync.
    static QCoro::Task<bool> run(bool push = false);
    // A download-only run whose answer nobody needs (the callers that only schedule).
    static QCoro::Task<> runPullOnly();

    // The text of the last run while someone is logged in and that run belongs to the
    // current session; else empty.
    static QString error();
    // The last run of the current session left blocked rows (same test as `error`).
    static bool hasBlockedChanges();
    // The session generation of the last run.
    static std::optional<qint64> runSession();

    // One run, without the scheduler.
    static QCoro::Task<bool> _run(bool push);
};
