// The lines the correction panel shows: the headline, the detail line and the start
// button's caption, computed from the session's state on every rebuild.

#include "data/correction/correction_session.h"

#include "data/correction/correction_edits.h"

// The checks run from the most immediate state to the least: the local phase, a request without a
// task, no request at all, another chapter's task, then this chapter's task by status. The order
// matters because the later branches dereference both m_pending and m_task.
QString CorrectionSession::statusText() const
{
    if (m_phase == QLatin1String("quoting")) return QStringLiteral("正在计算费用…");
    if (m_phase == QLatin1String("confirming")) return QStringLiteral("请确认本次检查");
    if (m_phase == QLatin1String("submitting"))
        return m_pending && m_pending->cancelRequested ? QStringLiteral("正在确认取消…") : QStringLiteral("正在提交检查…");
    if (m_pending && !m_task)
        return m_pending->cancelRequested ? QStringLiteral("正在确认取消…") : QStringLiteral("正在确认任务…");
    // The branch above has taken a request without a task, so past this line both are set.
    if (!m_pending || !m_task) return m_message;
    const CorrectionTaskEntity &task = *m_task;
    // The task belongs to another chapter: its progress is shown while it is live, but its outcome
    // is not described here.
    if (!belongsToChapter()) {
        if (task.isTerminal()) return m_message;
        if (task.hasStatus(CorrectionTaskEntity::kQueued)) return QStringLiteral("另一章节正在排队");
        return QStringLiteral("另一章节正在检查");
    }
    if (task.hasStatus(CorrectionTaskEntity::kQueued)) {
        if (m_pending->cancelRequested) return QStringLiteral("正在取消排队…");
        if (!task.queueAhead) return QStringLiteral("正在排队…");
        // queueAhead counts the tasks in front, so 0 ahead reads as place 1 and 4 ahead as place
        // 5.
        return QStringLiteral("排队中 · 第 ") + QString::number(*task.queueAhead + 1) + QStringLiteral(" 位");
    }
    if (task.hasStatus(CorrectionTaskEntity::kRunning)) return QStringLiteral("正在检查…");
    if (task.hasStatus(CorrectionTaskEntity::kSucceeded)) {
        // Two cases below share this text: a stale result, and a missing result whose text no
        // longer hashes to the submitted originalHash.
        const QString outdated = m_textUpdated ? QStringLiteral("正文已更新，请重新检查") : m_message;
        if (m_stale) return outdated;
        if (!resultValid()) {
            if (hashOfText() != m_pending->originalHash) return outdated;
            return QStringLiteral("正在加载建议…");
        }
        if (!m_edits.isEmpty()) return QStringLiteral("发现 ") + QString::number(m_edits.size()) + QStringLiteral(" 处建议");
        return QStringLiteral("检查完成，暂无建议");
    }
    if (task.hasStatus(CorrectionTaskEntity::kCancelled)) return QStringLiteral("已取消排队");
    if (task.hasStatus(CorrectionTaskEntity::kQueueExpired)) return QStringLiteral("排队超时，请重试");
    if (task.hasStatus(CorrectionTaskEntity::kFailed)) {
        // A failure without a code becomes an empty string, matches none of the codes and ends in
        // the general retry text.
        const QString code = task.failureCode.value_or(QString());
        if (code == QLatin1String("QUEUE_EXPIRED")) return QStringLiteral("排队超时，请重试");
        if (code == QLatin1String("EXECUTION_TIMEOUT")) return QStringLiteral("检查超时，请重试");
        if (code == QLatin1String("PROCESS_RESTARTED") || code == QLatin1String("CONNECTION_CHANGED"))
            return QStringLiteral("服务已更新，请重试");
        return QStringLiteral("检查未完成，请重试");
    }
    return m_message;
}

QString CorrectionSession::statusDetail() const
{
    // When the headline is already m_message, the comparison keeps the same sentence from
    // appearing twice and a state-based detail is chosen instead.
    if (!m_message.isEmpty() && m_message != statusText()) return m_message;
    if (!m_phase.isEmpty()) return QString();
    if (m_pending && m_task && !belongsToChapter() && m_task->isTerminal()) return QString();
    if (m_pending && !m_task) return QStringLiteral("状态确认前请勿重复提交。");
    if (!m_task) return QString();
    const CorrectionTaskEntity &task = *m_task;
    if (task.hasStatus(CorrectionTaskEntity::kQueued)) {
        if (m_pending && m_pending->cancelRequested)
            return m_textUpdated ? QStringLiteral("正文已更新，正在取消本次排队。") : QStringLiteral("取消成功后退还费用。");
        if (task.queueWaitSeconds)
            return QStringLiteral("已等待 ") + correctionQueueWait(*task.queueWaitSeconds) + QStringLiteral(" · 收起将取消排队。");
        return QStringLiteral("收起将取消排队。");
    }
    if (task.hasStatus(CorrectionTaskEntity::kRunning))
        return m_textUpdated ? QStringLiteral("正文已更新，本轮结果不再使用。") : QStringLiteral("收起后继续检查。");
    // Neither queued nor running, so the only detail left is what was given back.
    return correctionRefundText(task);
}

QString CorrectionSession::startButtonText() const
{
    if (m_phase == QLatin1String("quoting") || m_phase == QLatin1String("confirming")) return QStringLiteral("确认费用");
    if (m_phase == QLatin1String("submitting")) return QStringLiteral("提交中");
    if (m_task && m_task->hasStatus(CorrectionTaskEntity::kQueued)) return QStringLiteral("排队中");
    if (m_task && m_task->hasStatus(CorrectionTaskEntity::kRunning)) return QStringLiteral("检查中");
    // Comes after the phase and status checks, so it catches only work that none of them named.
    if (isWorking()) return QStringLiteral("确认中");
    return QStringLiteral("开始检查");
}

QString correctionQueueWait(qint64 seconds)
{
    // A negative wait counts as 0 seconds.
    const qint64 s = std::max<qint64>(seconds, 0);
    if (s < 60) return QString::number(s) + QStringLiteral(" 秒");
    // 125 seconds give 2 分 5 秒; 3599 is the last value shown this way.
    if (s < 3600) return QString::number(s / 60) + QStringLiteral(" 分 ") + QString::number(s % 60) + QStringLiteral(" 秒");
    // Seconds are dropped from an hour up: 3725 gives 1 小时 2 分.
    return QString::number(s / 3600) + QStringLiteral(" 小时 ") + QString::number((s % 3600) / 60) + QStringLiteral(" 分");
}

QString correctionRefundText(const CorrectionTaskEntity &task)
{
    // Charged amounts alone prove no refund; the accounting status must say so first.
    if (task.accountingStatus != QLatin1String("REFUNDED")) return QString();
    if (task.gold > 0 && task.freeChars > 0) return QStringLiteral("积分和免费额度已退还。");
    if (task.gold > 0) return QStringLiteral("积分已退还。");
    if (task.freeChars > 0) return QStringLiteral("免费额度已退还。");
    return QString();
}
