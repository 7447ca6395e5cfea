#pragma once

// "创建计划" / "调整计划": where the author creates the writing plan, adjusts its
// targets or ends it. The values go to the plan repository, which decides whether
// today's revision changes or a new one starts. The mask and Escape do not close it;
// the close button and "取消" do, without writing anything. Enter outside the number
// fields presses the primary button.

#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include "event/event_bus.h"

#include <memory>

class CodeWordPlanSettingLogic;
class CodeWordPlanTargetControl;
class CustomSwitch;
class PlanButton;
class PlanCyclePill;
class QLabel;
class QScrollArea;
class SvgAssetWidget;

class CodeWordPlanSettingDialog {
public:
    static constexpr const char *kTag = "code_word_plan_setting";
    static constexpr const char *kConfirmTag = "code_word_plan_setting_confirm";
    static constexpr int kWidth = 540;
    static constexpr int kMaxHeight = 570;

    static DialogHandle show();
    // The panel's height on the current window: 570, or three quarters of the window.
    static int panelHeight();
};

class CodeWordPlanSettingView : public DialogCard {
public:
    CodeWordPlanSettingView(std::shared_ptr<CodeWordPlanSettingLogic> logic, DialogCloser close);
    ~CodeWordPlanSettingView() override;

    const std::shared_ptr<CodeWordPlanSettingLogic> &logic() const { return m_logic; }

    // The primary button: validates, asks when a plan exists, then saves.
    void requestSave();
    // "结束计划": asks, then ends the plan.
    void requestEnd();
    void closeWithoutSaving();

    QString titleText() const;
    QString subtitleText() const;
    QString cycleNoteText() const;
    QString autoDetailText() const;
    QString syncNoteText() const;
    PlanCyclePill *weeklyPill() const { return m_weekly; }
    PlanCyclePill *monthlyPill() const { return m_monthly; }
    CodeWordPlanTargetControl *dailyControl() const { return m_daily; }
    CodeWordPlanTargetControl *cycleControl() const { return m_cycle; }
    CustomSwitch *autoSwitch() const { return m_switch; }
    PlanButton *endButton() const { return m_end; }
    PlanButton *cancelButton() const { return m_cancel; }
    PlanButton *primaryButton() const { return m_primary; }
    bool isShowingLoading() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void apply();

    std::shared_ptr<CodeWordPlanSettingLogic> m_logic;
    DialogCloser m_close;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_loading = nullptr;
    QScrollArea *m_body = nullptr;
    QWidget *m_footer = nullptr;
    PlanCyclePill *m_weekly = nullptr;
    PlanCyclePill *m_monthly = nullptr;
    QLabel *m_cycleNote = nullptr;
    CodeWordPlanTargetControl *m_daily = nullptr;
    QLabel *m_autoDetail = nullptr;
    CustomSwitch *m_switch = nullptr;
    CodeWordPlanTargetControl *m_cycle = nullptr;
    SvgAssetWidget *m_syncIcon = nullptr;
    QLabel *m_syncNote = nullptr;
    PlanButton *m_end = nullptr;
    PlanButton *m_cancel = nullptr;
    PlanButton *m_primary = nullptr;
    EventSubscription m_sessionChanged;
};

// A cycle choice ("周计划", "月计划"): the selected one outlined in the title colour.
class PlanCyclePill : public QAbstractButton {
public:
    PlanCyclePill(const QString &text, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
};
