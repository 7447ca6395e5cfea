#pragma once

// The state and work of the writing-plan setting dialog: the values being edited
// (cycle type, daily target, target mode, cycle target, the custom targets remembered
// per cycle type), reading the running plan, saving and ending it. The automatic
// cycle target is never stored here: it is the daily target times the days of the
// current cycle, computed when asked.
//
// All work stays in the account session the dialog was opened in. A failed save or end
// is told as a toast and leaves the values as they were, ready for another try; after an
// account switch nothing is told.

#include "data/local/writer_session.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CodeWordPlanSettingLogic : public std::enable_shared_from_this<CodeWordPlanSettingLogic> {
public:
    static constexpr qint64 kWeekly = 1;
    static constexpr qint64 kMonthly = 2;
    static constexpr qint64 kAutomatic = 1;
    static constexpr qint64 kCustom = 2;

    static constexpr qint64 kDailyMin = 100;
    static constexpr qint64 kDailyMax = 100000;
    static constexpr qint64 kDailyStep = 100;
    static constexpr qint64 kCycleMin = 100;
    static constexpr qint64 kCycleMax = 3100000;
    static constexpr qint64 kCycleStep = 500;

    static constexpr const char *kInvalidDaily = "请输入有效的每日目标";
    static constexpr const char *kInvalidCycle = "周期目标不能小于每日目标";
    static constexpr const char *kLoadFailed = "读取码字计划失败，请稍后重试";

    struct State {
        std::optional<CodeWordPlanEntity> plan;
        qint64 cycleType = kMonthly;
        qint64 dailyTarget = 2000;
        qint64 targetMode = kAutomatic;
        qint64 cycleTarget = 60000;
        qint64 rememberedWeekly = 14000;
        qint64 rememberedMonthly = 60000;
        bool loading = true;
        bool saving = false;
        bool ending = false;
    };

    static std::shared_ptr<CodeWordPlanSettingLogic> create(WriterSession session);

    const State &state() const { return m_state; }
    bool hasPlan() const { return m_state.plan.has_value(); }
    bool isAutomatic() const { return m_state.targetMode == kAutomatic; }
    bool isWeekly() const { return m_state.cycleType == kWeekly; }
    // The daily target times the days of the current cycle, as of now.
    qint64 automaticTarget() const;
    // What the cycle control shows and what a save stores.
    qint64 shownCycleTarget() const;

    // ---- edits (each announced through onChanged) -----------------------------------
    void chooseCycleType(qint64 cycleType);
    void setAutomatic(bool automatic);
    void setDailyTarget(qint64 dailyTarget);
    // A cycle target chosen by the author makes the mode custom.
    void setCycleTarget(qint64 cycleTarget);

    // The toast that refuses the values, or none when they can be saved.
    std::optional<QString> validationError() const;

    // ---- work ---------------------------------------------------------------------------
    // Reads the running plan and takes its values. A failure asks to close.
    QCoro::Task<void> load();
    // Stores the values (validated before); asks to close once stored.
    QCoro::Task<void> save();
    // Ends the running plan; asks to close once ended.
    QCoro::Task<void> end();

    // After every change the view must show.
    std::function<void()> onChanged;
    // The work is done (or cannot go on): the dialog closes.
    std::function<void()> onFinished;
    // Tells a failure; the toast layer by default.
    std::function<void(const QString &)> onToast;

    // The dialog went: nothing is applied or announced any more.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }
    const WriterSession &session() const { return m_session; }

private:
    explicit CodeWordPlanSettingLogic(WriterSession session) : m_session(std::move(session)) {}
    void changed();
    void finished();
    void toast(const QString &message);
    void rememberCustomTarget();
    // Runs a save or an end with `busy` on; closes once it is done, tells a failure.
    QCoro::Task<void> write(std::function<QCoro::Task<void>()> work, bool State::*busy, QString failedText);

    WriterSession m_session;
    State m_state;
    bool m_closed = false;
};
