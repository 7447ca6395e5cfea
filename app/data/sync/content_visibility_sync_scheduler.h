#pragma once

// Keeps content-visibility runs apart: one operation per account session at a time. A
// download-only request joins whatever runs for the same session; an upload request
// joins a running upload, or waits for a running download-only operation and then
// starts its own run with upload, so an upload is never swallowed. A run of an older
// session is replaced (it stops at its next session test). Without a session that may
// sync, a request answers true at once and nothing runs.

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ContentVisibilitySyncScheduler : public std::enable_shared_from_this<ContentVisibilitySyncScheduler> {
public:
    // Made at first use.
    static std::shared_ptr<ContentVisibilitySyncScheduler> instance();

    QCoro::Task<bool> run(bool push);
    // Waits for `running` (an operation of session `key`), then runs with upload when
    // the session is still `key`; else false.
    QCoro::Task<bool> _pushAfter(QCoro::Task<bool> running, qint64 key);

    bool isRunning() const { return m_operation && m_operation->isRunning(); }
    std::optional<qint64> runningKey() const { return isRunning() ? m_key : std::nullopt; }
    bool runningIncludesPush() const { return isRunning() && m_push; }

private:
    std::shared_ptr<core::SharedOperation<bool>> m_operation;
    std::optional<qint64> m_key;
    bool m_push = false;
};
