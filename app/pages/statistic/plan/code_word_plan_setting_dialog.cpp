/*
 * Builds and runs the dialog in which a writing plan is created, changed or ended. show() creates
 * the logic for the current account session, hands it to the view and then starts loading. Input
 * goes from the controls into the logic, and apply() copies the logic's state back into the
 * widgets, so the logic holds the values that count. Saving and ending run as detached tasks and
 * can outlast the view, which is why callbacks hold weak or guarded pointers. The dialog closes
 * when the logic reports that it has finished, when the user leaves, or when the account session
 * changes.
 */
#include "pages/statistic/plan/code_word_plan_setting_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/account_session_source.h"
#include "event/app_events.h"
#include "pages/statistic/plan/code_word_plan_parts.h"
#include "pages/statistic/plan/code_word_plan_setting_logic.h"
#include "pages/statistic/plan/code_word_plan_target_control.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/account/account_state_watcher.h"
#include "widget/custom_switch.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPlanSettingPadding = 24;

QString planCycleTargetLabel(bool weekly)
{
    return weekly ? QStringLiteral("每周目标") : QStringLiteral("每月目标");
}

// `where` names the task for the spawner and is read as Latin-1, so pass plain ASCII text.
void planSettingSpawn(QCoro::Task<void> &&task, const char *where)
{
    core::spawnDetached(std::move(task), QString::fromLatin1(where));
}

} // namespace

// ---- PlanCyclePill ----------------------------------------------------------------------

PlanCyclePill::PlanCyclePill(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(ThemeUtil::uiFont(13, QFont::Medium));
    // Announced as a radio button because the two pills exclude each other. A click does not
    // select the pill by itself: the choice goes to the logic, and apply() then sets both pills.
    AccessibleInfo::setRole(this, QAccessible::RadioButton);
}

void PlanCyclePill::setSelected(bool selected)
{
    // apply() calls this on every refresh, so an unchanged value must cost neither a repaint nor
    // an accessibility update.
    if (m_selected == selected) return;
    m_selected = selected;
    AccessibleInfo::setSelected(this, selected);
    update();
}

QSize PlanCyclePill::sizeHint() const
{
    // Sixteen pixels on each side of the text: a 39 px text makes a pill of 71 × 30. The height of
    // 30 matches the corner radius of 15 used in painting, which gives fully round ends.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 32, 30};
}

void PlanCyclePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::containerSeparatorColor(), 1));
    p.setBrush(m_selected ? ThemeUtil::containerColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(box, 15, 15);
    p.setFont(font());
    p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QColor ring = planAccentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        // The ring lies 2 px further in, so its radius drops from 15 to 13 and its curve stays
        // parallel to the outline.
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 13, 13);
    }
}

// ---- the dialog -------------------------------------------------------------------------

int CodeWordPlanSettingDialog::panelHeight()
{
    return planDialogPanelHeight(kMaxHeight);
}

DialogHandle CodeWordPlanSettingDialog::show()
{
    const QString tag = QString::fromLatin1(kTag);
    auto builder = [tag](const DialogHandle &) -> QWidget * {
        // The closer is tied to the dialog's tag and handed to the view, which leaves through it
        // on every path.
        const DialogCloser close = closeOnceThen(tag, QStringLiteral("CodeWordPlanSettingDialog"));
        // The session is captured when the dialog is built. The view later compares it with the
        // current one to notice that the account has changed.
        auto logic = CodeWordPlanSettingLogic::create(WriterSession::capture());
        auto *view = new CodeWordPlanSettingView(logic, close);
        // Loading starts only after the view exists, because the view's constructor installs the
        // callbacks through which the logic reports. Started earlier, a load that finished at once
        // would reach nobody.
        planSettingSpawn(logic->load(), "CodeWordPlanSettingDialog.load");
        return view;
    };
    // Neither a click on the mask nor the back action dismisses the dialog, so a stray click
    // cannot discard edited targets.
    return DialogLayer::show({
        .builder = builder,
        .maskColor = QColor(0, 0, 0, 64), // black at 25 %
        .tag = tag,
        .clickMaskDismiss = false,
        .backDismiss = false,
    });
}

// ---- the view ---------------------------------------------------------------------------

CodeWordPlanSettingView::CodeWordPlanSettingView(std::shared_ptr<CodeWordPlanSettingLogic> logic, DialogCloser close)
    : DialogCard(StandardDialogFrame::cardWidth(CodeWordPlanSettingDialog::kWidth, PcScreenUtil::instance().windowSize())),
      m_logic(std::move(logic)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("codeWordPlanSettingDialog"));
    // The view itself can hold the focus, so Enter reaches keyPressEvent() even when no field or
    // button is focused.
    setFocusPolicy(Qt::StrongFocus);
    // The widget includes the card's shadow above and below, while panelHeight() counts the panel
    // alone.
    setFixedHeight(CodeWordPlanSettingDialog::panelHeight() + shadowMargin() * 2);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);

    // Header: title, the line under it with a plan, and the close button.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(kPlanSettingPadding, 20, 8, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = planLabel(QStringLiteral("创建计划"), ThemeUtil::uiFont(18, QFont::Medium), &ThemeUtil::titleColor);
    m_title->setObjectName(QStringLiteral("planSettingTitle"));
    m_subtitle = planLabel(QStringLiteral("修改后的目标从今天开始生效"), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    auto *closeButton = new DialogCloseButton(34, [this] { closeWithoutSaving(); }, kRadius);
    closeButton->setObjectName(QStringLiteral("planSettingClose"));
    header->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    // While the plan is read: a spinner in place of the body and the footer.
    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new PlanSpinner(28, &planAccentColor), 0, Qt::AlignCenter);
    // The spinner area and the body both have stretch 1, and apply() shows just one of them. The
    // fixed-height panel therefore keeps its layout when loading ends.
    column->addWidget(m_loading, 1);

    // Body.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("planSettingBody"));
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(kPlanSettingPadding, 8, kPlanSettingPadding, 12);
    rows->setSpacing(22);

    auto *cycleRow = new QHBoxLayout;
    cycleRow->setSpacing(10);
    cycleRow->addWidget(planLabel(QStringLiteral("计划周期"), ThemeUtil::uiFont(14, QFont::Medium), &ThemeUtil::titleColor));
    cycleRow->addSpacing(6);
    m_weekly = new PlanCyclePill(QStringLiteral("周计划"));
    m_weekly->setObjectName(QStringLiteral("planWeeklyPill"));
    m_monthly = new PlanCyclePill(QStringLiteral("月计划"));
    m_monthly->setObjectName(QStringLiteral("planMonthlyPill"));
    cycleRow->addWidget(m_weekly);
    cycleRow->addWidget(m_monthly);
    cycleRow->addStretch(1);
    m_cycleNote = planLabel(QString(), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor);
    cycleRow->addWidget(m_cycleNote);
    rows->addLayout(cycleRow);

    // The control callbacks hold the logic weakly. The view's members are destroyed before its
    // child widgets, so a callback firing during teardown may find the logic gone and then does
    // nothing.
    const std::weak_ptr<CodeWordPlanSettingLogic> weak = m_logic;
    // The values given to the controls here are only starting values; apply() sets them again at
    // the end of the constructor and after each reported change.
    m_daily = new CodeWordPlanTargetControl({.label = QStringLiteral("每日目标"),
                                             .hint = QStringLiteral("拖动滑条快速调整，也可以直接输入精确字数"),
                                             .value = m_logic->state().dailyTarget,
                                             .max = CodeWordPlanSettingLogic::kDailyMax,
                                             .step = CodeWordPlanSettingLogic::kDailyStep,
                                             .onChanged = [weak](qint64 value) {
                                                 if (auto logic = weak.lock()) logic->setDailyTarget(value);
                                             }});
    m_daily->setObjectName(QStringLiteral("planDailyControl"));
    rows->addWidget(m_daily);

    auto *autoRow = new QHBoxLayout;
    auto *autoTexts = new QVBoxLayout;
    autoTexts->setSpacing(4);
    autoTexts->addWidget(
        planLabel(QStringLiteral("自动计算周期目标"), ThemeUtil::uiFont(14, QFont::Medium), &ThemeUtil::titleColor));
    m_autoDetail = planLabel(QString(), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor);
    autoTexts->addWidget(m_autoDetail);
    autoRow->addLayout(autoTexts, 1);
    // Starts on regardless of the plan; apply() puts the real setting in before the dialog is
    // first seen.
    m_switch = new CustomSwitch({.value = true, .onChanged = [weak](bool on) {
                                     if (auto logic = weak.lock()) logic->setAutomatic(on);
                                 }});
    m_switch->setObjectName(QStringLiteral("planAutoSwitch"));
    AccessibleInfo::setLabel(m_switch, QStringLiteral("自动计算周期目标"));
    autoRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    rows->addLayout(autoRow);

    // The monthly label is a placeholder too: apply() picks the weekly or monthly wording.
    m_cycle = new CodeWordPlanTargetControl({.label = planCycleTargetLabel(false),
                                             .hint = QStringLiteral("当前自动计算；调整此项会切换为自定义"),
                                             .value = m_logic->shownCycleTarget(),
                                             .max = CodeWordPlanSettingLogic::kCycleMax,
                                             .step = CodeWordPlanSettingLogic::kCycleStep,
                                             .onChanged = [weak](qint64 value) {
                                                 if (auto logic = weak.lock()) logic->setCycleTarget(value);
                                             }});
    m_cycle->setObjectName(QStringLiteral("planCycleControl"));
    rows->addWidget(m_cycle);

    auto *syncRow = new QHBoxLayout;
    syncRow->setSpacing(6);
    m_syncIcon = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/cloud_done.svg"), .width = 16,
                                     .color = ThemeUtil::subtitleColor()});
    m_syncIcon->setFixedSize(16, 16);
    syncRow->addWidget(m_syncIcon);
    m_syncNote = planLabel(QString(), ThemeUtil::uiFont(12), &ThemeUtil::subtitleColor);
    m_syncNote->setObjectName(QStringLiteral("planSyncNote"));
    syncRow->addWidget(m_syncNote, 1);
    rows->addLayout(syncRow);
    // Spare height gathers below the last row, so the rows keep their spacing in a tall panel. In
    // a low one the body scrolls while header and footer stay in place.
    rows->addStretch(1);

    m_body = new QScrollArea;
    m_body->setObjectName(QStringLiteral("planSettingScroll"));
    m_body->setWidget(body);
    // The body follows the viewport's width, so with the horizontal scroll bar switched off the
    // rows are laid out to fit instead of keeping a fixed width.
    m_body->setWidgetResizable(true);
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body sits on the card: neither the scroller nor what it holds paints a ground.
    m_body->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_body->viewport()->setAutoFillBackground(false);
    // This must come after setWidget(), which switches the widget's background filling on.
    m_body->widget()->setAutoFillBackground(false);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    column->addWidget(m_body, 1);

    // Footer: "结束计划" at the left with a plan; "取消" and the primary button at the right.
    m_footer = new QWidget;
    auto *footer = new QHBoxLayout(m_footer);
    // The left margin is 24 − 8 = 16 because the text button at that end has about 10 px of its
    // own padding. Its text thus starts near 26, close to the body's edge at 24, instead of at 34.
    footer->setContentsMargins(kPlanSettingPadding - 8, 12, kPlanSettingPadding, 20);
    footer->setSpacing(10);
    m_end = new PlanButton(PlanButton::Kind::dangerText, QStringLiteral("结束计划"));
    m_end->setObjectName(QStringLiteral("planEndButton"));
    footer->addWidget(m_end);
    footer->addStretch(1);
    m_cancel = new PlanButton(PlanButton::Kind::outlined, QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("planCancelButton"));
    footer->addWidget(m_cancel);
    m_primary = new PlanButton(PlanButton::Kind::primary, QStringLiteral("创建计划"));
    m_primary->setObjectName(QStringLiteral("planPrimaryButton"));
    footer->addWidget(m_primary);
    column->addWidget(m_footer);

    // The pills only report the choice. Their look changes when the logic calls onChanged and
    // apply() runs.
    connect(m_weekly, &QAbstractButton::clicked, this, [this] { m_logic->chooseCycleType(CodeWordPlanSettingLogic::kWeekly); });
    connect(m_monthly, &QAbstractButton::clicked, this,
            [this] { m_logic->chooseCycleType(CodeWordPlanSettingLogic::kMonthly); });
    connect(m_end, &QAbstractButton::clicked, this, [this] { requestEnd(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeWithoutSaving(); });
    connect(m_primary, &QAbstractButton::clicked, this, [this] { requestSave(); });

    // A running task can keep the logic alive after the view is gone. The guarded pointer turns
    // null when the view is destroyed, so late reports are ignored.
    QPointer<CodeWordPlanSettingView> self(this);
    m_logic->onChanged = [self] {
        if (self) self->apply();
    };
    // Runs when the logic reports that its work is done, and closes the dialog without a result.
    m_logic->onFinished = [self] {
        if (self) self->m_close(nullptr);
    };
    // The sync note and its icon depend on the login state, which can change while the dialog is
    // open.
    new AccountStateWatcher(this, [self] {
        if (self) self->apply();
    });
    // The values belong to the account the dialog was opened for.
    m_sessionChanged = eventBus.on<AccountSessionChangedEvent>([self](const AccountSessionChangedEvent &) {
        // An event that leaves the captured session current is ignored, and the dialog stays open
        // with its edits.
        if (!self || self->m_logic->session().isCurrent()) return;
        // The logic is closed first, so that a confirmation answered at the last moment finds
        // isClosed() true and starts nothing for the wrong account.
        self->m_logic->close();
        // The confirmation is a dialog of its own with its own tag, so closing this view would not
        // take it away.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CodeWordPlanSettingDialog::kConfirmTag)),
                            QStringLiteral("CodeWordPlanSettingDialog.sessionChanged"));
        self->m_close(nullptr);
    });
    // The labels recolour themselves, but the sync icon was given a fixed colour and needs apply()
    // to fetch the new one.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    apply();
    // The view is not on screen while it is being built, so taking the focus waits for the next
    // frame.
    core::Scheduler::instance().nextFrame([self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
    }, this);
}

CodeWordPlanSettingView::~CodeWordPlanSettingView()
{
    // Marks the logic as closed even if a task or an open confirmation still reaches it; the
    // confirm callbacks test this before they save or end.
    m_logic->close();
}

// Rewrites every changing widget from the logic's state and keeps nothing from the last call, so
// it may run at any time and repeatedly. A new piece of state that should be visible needs a line
// here.
void CodeWordPlanSettingView::apply()
{
    const CodeWordPlanSettingLogic::State &state = m_logic->state();
    const bool plan = m_logic->hasPlan();
    const bool weekly = m_logic->isWeekly();
    const bool automatic = m_logic->isAutomatic();

    m_title->setText(plan ? QStringLiteral("调整计划") : QStringLiteral("创建计划"));
    // The subtitle speaks of changing a plan, so it appears only when a plan exists and loading is
    // over.
    m_subtitle->setVisible(plan && !state.loading);
    m_loading->setVisible(state.loading);
    m_body->setVisible(!state.loading);
    m_footer->setVisible(!state.loading);

    m_weekly->setSelected(weekly);
    m_monthly->setSelected(!weekly);
    m_cycleNote->setText(weekly ? QStringLiteral("周一至周日") : QStringLiteral("每月 1 日起"));
    m_daily->setValue(state.dailyTarget);
    // The text names the factor in use: at 1,000 words a day, a week comes to 7,000 and a 30-day
    // month to 30,000.
    m_autoDetail->setText(weekly ? QStringLiteral("每日目标 × 7 天") : QStringLiteral("每日目标 × 当月自然天数"));
    m_switch->setValue(automatic);
    m_cycle->setLabel(planCycleTargetLabel(weekly));
    m_cycle->setHint(automatic ? QStringLiteral("当前自动计算；调整此项会切换为自定义")
                               : QStringLiteral("当前使用自定义周期目标"));
    // The figure comes from shownCycleTarget() and not from a field of the state, so the control
    // shows what the logic gives for the present cycle and mode.
    m_cycle->setValue(m_logic->shownCycleTarget());

    const bool login = AccountSessionSource::current().isLogin();
    m_syncIcon->setAssetPath(login ? QStringLiteral("assets/svgs/cloud_done.svg") : QStringLiteral("assets/svgs/cloud_off.svg"));
    m_syncIcon->setColor(ThemeUtil::subtitleColor());
    m_syncNote->setText(login ? QStringLiteral("计划会同步到你的其他设备")
                              : QStringLiteral("单机模式，登录后可同步到其他设备"));

    m_end->setVisible(plan);
    // Ending is blocked while either task runs, so an end and a save cannot be started on top of
    // each other; requestSave() tests the same two flags.
    m_end->setEnabled(!state.ending && !state.saving);
    m_primary->setText(plan ? QStringLiteral("保存修改") : QStringLiteral("创建计划"));
    // The accessible name was set from the first text in the button's constructor and does not
    // follow setText(), so a screen reader would keep announcing the old wording.
    m_primary->setAccessibleName(m_primary->text());
    m_primary->setBusy(state.saving);
}

// Checks the state, takes over a half-typed number, validates, and then saves a new plan at once
// or asks first when a plan exists.
void CodeWordPlanSettingView::requestSave()
{
    const CodeWordPlanSettingLogic::State &state = m_logic->state();
    // Enter also leads here without going through the button, so its busy look is not enough to
    // stop a second save.
    if (state.loading || state.saving || state.ending || isClosing(m_close)) return;
    // A number still being typed counts: the buttons take no focus, so the field would
    // not lose it and commit on its own.
    for (CodeWordPlanTargetControl *control : {m_daily, m_cycle}) {
        // This has to happen before validation, which reads the logic: with 3000 typed over 2000
        // and not yet committed, the old 2000 would be checked and saved.
        if (control->field()->hasFocus()) control->commitField();
    }
    // A refused value shows the logic's message and leaves the dialog open with everything
    // entered.
    if (const std::optional<QString> refused = m_logic->validationError()) {
        core::spawnDetached(HUDUtil::showToast(*refused), QStringLiteral("CodeWordPlanSettingDialog.toast"));
        return;
    }
    // The confirmation can outlive this view, so the callback keeps only a weak pointer and does
    // not extend the logic's life.
    const std::weak_ptr<CodeWordPlanSettingLogic> weak = m_logic;
    auto commit = [weak] {
        auto logic = weak.lock();
        // Between the question and the answer the dialog may have been closed, for instance by a
        // change of account. A late confirmation then does nothing.
        if (!logic || logic->isClosed()) return;
        planSettingSpawn(logic->save(), "CodeWordPlanSettingDialog.save");
    };
    // With no plan yet there is nothing to overwrite, so creating one needs no question.
    if (!m_logic->hasPlan()) {
        commit();
        return;
    }
    // Both confirmations of this dialog use the same tag, so the session handler can dismiss
    // whichever is open without knowing which it is.
    CustomAlertDialog{.title = QStringLiteral("确认修改码字计划"),
                      .content = QStringLiteral("修改后的目标将从今天开始生效。今天之前的计划记录和已有的码字统计不会删除，是否确认修改？"),
                      .cancelText = QStringLiteral("暂不修改"),
                      .confirmText = QStringLiteral("确认修改"),
                      .onConfirm = commit,
                      .clickMaskDismiss = false,
                      .tag = QString::fromLatin1(CodeWordPlanSettingDialog::kConfirmTag)}
        .show();
}

void CodeWordPlanSettingView::requestEnd()
{
    const CodeWordPlanSettingLogic::State &state = m_logic->state();
    // Unlike saving, ending does not commit a number still being typed, since the targets in the
    // fields play no part in it.
    if (!m_logic->hasPlan() || state.loading || state.saving || state.ending || isClosing(m_close)) return;
    const std::weak_ptr<CodeWordPlanSettingLogic> weak = m_logic;
    CustomAlertDialog{.title = QStringLiteral("结束计划"),
                      .content = QStringLiteral("结束后今天仍会保留在计划历史中，明天起不再判断是否完成。历史数据不会删除。"),
                      .cancelText = QStringLiteral("继续计划"),
                      .confirmText = QStringLiteral("确认结束"),
                      .onConfirm = [weak] {
                          // The same late-answer check as for saving: the logic must still exist
                          // and be open when the user confirms.
                          auto logic = weak.lock();
                          if (!logic || logic->isClosed()) return;
                          planSettingSpawn(logic->end(), "CodeWordPlanSettingDialog.end");
                      },
                      .clickMaskDismiss = false,
                      .tag = QString::fromLatin1(CodeWordPlanSettingDialog::kConfirmTag)}
        .show();
}

// Shared by the close button and "取消". It calls neither commitField() nor save(), so a half-typed
// number is dropped.
void CodeWordPlanSettingView::closeWithoutSaving()
{
    m_close(nullptr);
}

QString CodeWordPlanSettingView::titleText() const
{
    return m_title->text();
}

QString CodeWordPlanSettingView::subtitleText() const
{
    // Visibility is asked relative to this view, so the answer is right even while the dialog
    // itself is not on screen. A hidden subtitle reads as empty, though the label keeps its text.
    return m_subtitle->isVisibleTo(this) ? m_subtitle->text() : QString();
}

QString CodeWordPlanSettingView::cycleNoteText() const
{
    return m_cycleNote->text();
}

QString CodeWordPlanSettingView::autoDetailText() const
{
    return m_autoDetail->text();
}

QString CodeWordPlanSettingView::syncNoteText() const
{
    return m_syncNote->text();
}

bool CodeWordPlanSettingView::isShowingLoading() const
{
    // Relative to the view for the same reason as in subtitleText(): isVisible() would be false
    // until the whole dialog is shown.
    return m_loading->isVisibleTo(this);
}

void CodeWordPlanSettingView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button takes Enter as its own press; elsewhere Enter saves.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()); button && isAncestorOf(button)) {
            // With "取消" reached by Tab, Enter cancels instead of saving. click() does nothing on a
            // disabled button, and on a busy primary button it ends in requestSave(), which
            // returns while saving.
            button->click();
        } else {
            requestSave();
        }
        // Enter is used up here and does not reach the card's own key handling; all other keys do.
        return;
    }
    DialogCard::keyPressEvent(event);
}
