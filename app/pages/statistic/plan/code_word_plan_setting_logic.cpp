/*
 * Holds the values edited in the setting dialog and moves them between the view and the plan
 * repository. load() fills m_state and clears its loading flag; until then write(), which save()
 * and end() both go through, refuses to run. Edits change m_state first and announce it through
 * changed() afterwards, while finished() asks for the dialog to close. Once m_closed is set, both
 * stay silent. The coroutines hold a shared pointer to this object while they wait, so it must be
 * owned by one, which create() ensures.
 */
#include "pages/statistic/plan/code_word_plan_setting_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/code_word_plan_repository.h"
#include "entity/statistic/code_word_plan_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

// The constructor is private, so std::make_shared could not reach it; the pointer is built from a
// plain new instead.
std::shared_ptr<CodeWordPlanSettingLogic> CodeWordPlanSettingLogic::create(WriterSession session)
{
    return std::shared_ptr<CodeWordPlanSettingLogic>(new CodeWordPlanSettingLogic(std::move(session)));
}

// Depends on the clock as well as on the state: a daily target of 2000 gives 14000 for a week,
// 60000 for a 30-day month and 62000 for a 31-day one.
qint64 CodeWordPlanSettingLogic::automaticTarget() const
{
    return CodeWordPlanUtil::automaticCycleTarget(m_state.dailyTarget, core::Clock::instance().now(),
                                                  m_state.cycleType);
}

// In automatic mode the target is computed anew, since the copy in m_state.cycleTarget dates from
// the last edit or load and may belong to a cycle that has since ended.
qint64 CodeWordPlanSettingLogic::shownCycleTarget() const
{
    return isAutomatic() ? automaticTarget() : m_state.cycleTarget;
}

void CodeWordPlanSettingLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

void CodeWordPlanSettingLogic::finished()
{
    if (!m_closed && onFinished) onFinished();
}

void CodeWordPlanSettingLogic::toast(const QString &message)
{
    if (onToast) {
        onToast(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CodeWordPlanSettingLogic.toast"));
}

// Files the target under the cycle type in force, so it must run after cycleTarget is set and
// before cycleType changes.
void CodeWordPlanSettingLogic::rememberCustomTarget()
{
    if (isWeekly()) m_state.rememberedWeekly = m_state.cycleTarget;
    else m_state.rememberedMonthly = m_state.cycleTarget;
}

void CodeWordPlanSettingLogic::chooseCycleType(qint64 cycleType)
{
    // Every value other than kWeekly counts as monthly.
    const qint64 next = cycleType == kWeekly ? kWeekly : kMonthly;
    if (next == m_state.cycleType) return;
    // Example: a custom monthly target of 80000 is put aside here, the weekly one (14000 by
    // default) takes its place, and switching back brings the 80000 up again.
    if (!isAutomatic()) rememberCustomTarget();
    m_state.cycleType = next;
    if (isAutomatic()) m_state.cycleTarget = automaticTarget();
    else m_state.cycleTarget = isWeekly() ? m_state.rememberedWeekly : m_state.rememberedMonthly;
    changed();
}

void CodeWordPlanSettingLogic::setAutomatic(bool automatic)
{
    if (automatic) {
        m_state.targetMode = kAutomatic;
        m_state.cycleTarget = automaticTarget();
    } else {
        // The last automatic value is where the custom target starts.
        m_state.targetMode = kCustom;
    }
    changed();
}

// Takes the value unchecked; validationError() judges the range. A custom cycle target does not
// follow, so it can end up below the new daily target.
void CodeWordPlanSettingLogic::setDailyTarget(qint64 dailyTarget)
{
    m_state.dailyTarget = dailyTarget;
    if (isAutomatic()) m_state.cycleTarget = automaticTarget();
    changed();
}

void CodeWordPlanSettingLogic::setCycleTarget(qint64 cycleTarget)
{
    m_state.targetMode = kCustom;
    m_state.cycleTarget = cycleTarget;
    rememberCustomTarget();
    changed();
}

std::optional<QString> CodeWordPlanSettingLogic::validationError() const
{
    const qint64 daily = m_state.dailyTarget;
    const qint64 cycle = shownCycleTarget();
    if (daily < 1 || daily > kDailyMax) return QString::fromUtf8(kInvalidDaily);
    // The two targets may be equal: with a daily target of 2000, a cycle target of 2000 passes and
    // 1999 is refused.
    if (cycle < daily || cycle > kCycleMax) return QString::fromUtf8(kInvalidCycle);
    return std::nullopt;
}

QCoro::Task<void> CodeWordPlanSettingLogic::load()
{
    auto self = shared_from_this();
    std::optional<CodeWordPlanEntity> plan;
    try {
        QCoro::Task<std::optional<CodeWordPlanEntity>> reading = CodeWordPlanRepository().findActive(m_session);
        plan = co_await reading;
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed during the read, so the dialog is asked to close without a toast.
        self->finished();
        co_return;
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("读取码字计划失败: ") + QString::fromUtf8(error.what()));
        if (self->m_closed) co_return;
        self->toast(QString::fromUtf8(kLoadFailed));
        self->finished();
        co_return;
    }
    // The dialog may have closed while the read was suspended; the state is then left untouched.
    if (self->m_closed) co_return;
    State &state = self->m_state;
    if (!plan) {
        // Without a plan the defaults stay, except that the cycle target is fitted to the length
        // of the current month.
        state.cycleTarget = self->automaticTarget();
    } else {
        state.plan = plan;
        state.cycleType = plan->cycleType == kWeekly ? kWeekly : kMonthly;
        state.dailyTarget = plan->dailyTarget;
        state.targetMode = plan->isAutoTarget() ? kAutomatic : kCustom;
        state.cycleTarget = CodeWordPlanUtil::resolvedCycleTarget(*plan, core::Clock::instance().now());
        if (!plan->isAutoTarget()) {
            // Only the plan's own cycle type gets its remembered target from the plan; the other
            // keeps its default.
            if (plan->cycleType == kWeekly) state.rememberedWeekly = plan->cycleTarget;
            else state.rememberedMonthly = plan->cycleTarget;
        }
    }
    state.loading = false;
    self->changed();
}

QCoro::Task<void> CodeWordPlanSettingLogic::write(std::function<QCoro::Task<void>()> work, bool State::*busy,
                                                  QString failedText)
{
    auto self = shared_from_this();
    // One write at a time: a second request during a save or an end returns without doing
    // anything.
    if (m_closed || m_state.saving || m_state.ending || m_state.loading) co_return;
    m_state.*busy = true;
    changed();
    QString failure;
    try {
        // The lambda's captures live in `work`, which stays in this coroutine's frame until the
        // awaited task ends.
        QCoro::Task<void> writing = work();
        co_await writing;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure.isEmpty()) {
        // The busy flag stays set after a success, so no second write can start while the dialog
        // is closing.
        self->finished();
        co_return;
    }
    // Told here, not left to the uncaught-error path: the values stay for another try.
    LogUtil::e(failedText + QStringLiteral(": ") + failure);
    self->m_state.*busy = false;
    // After an account switch the dialog has nothing left to say.
    if (!self->m_session.isCurrent()) co_return;
    self->toast(failedText);
    self->changed();
}

QCoro::Task<void> CodeWordPlanSettingLogic::save()
{
    // The target and the other values are copied when the save is requested, so later edits or a
    // new day do not alter what is written.
    const qint64 cycleTarget = shownCycleTarget();
    const State values = m_state;
    const WriterSession session = m_session;
    auto work = [cycleTarget, values, session]() -> QCoro::Task<void> {
        QCoro::Task<CodeWordPlanEntity> saving = CodeWordPlanRepository().save(
            cycleTarget, values.targetMode, values.cycleType, values.dailyTarget, session);
        co_await saving;
    };
    return write(work, &State::saving, QString::fromUtf8(CodeWordPlanRepository::kSaveFailed));
}

QCoro::Task<void> CodeWordPlanSettingLogic::end()
{
    const WriterSession session = m_session;
    auto work = [session]() -> QCoro::Task<void> {
        QCoro::Task<void> ending = CodeWordPlanRepository().end(session);
        co_await ending;
    };
    return write(work, &State::ending, QString::fromUtf8(CodeWordPlanRepository::kEndFailed));
}
