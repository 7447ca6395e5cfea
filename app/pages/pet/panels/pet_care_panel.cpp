/*
 * Turns the scene's current home into the care view. PetCarePanel refreshes when the scene
 * notifies: it retires the old content, then build() lays out the sections that fit the pet's
 * state. The writing notice listens to the coordinator on its own and sits outside that content,
 * so its open state outlives a panel rebuild. PetCareProgress and PetGrowthSummary read their data
 * once, in the constructor, and show newer data only by being built again. Presses that change the
 * pet check the scene again before they run a callback or start a detached task.
 */
#include "pages/pet/panels/pet_care_panel.h"

#include "core/async.h"
#include "data/pet/pet_clock.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"
#include "widget/svg_asset_widget.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest whole number, halves away from zero: 72.4 reads "72" and 72.5 reads "73".
// A value of 99.5 therefore reads "100" before it is really full.
QString careNumber(double value)
{
    return QString::number(qint64(std::llround(value)));
}

// The left widget takes all spare width and the right one keeps its own size at the far edge.
// `right` may be null, which leaves the left widget alone in the row. The row is returned without
// a parent, so the caller has to hand it to a layout or another widget.
QWidget *careRow(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(left, 1);
    if (right) layout->addWidget(right, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// Hands back two things: the widget to place, and through `column` the layout to fill. Callers add
// their children to that layout and place the widget themselves.
QWidget *careColumn(QVBoxLayout **column, int spacing = 6)
{
    return petpanel::column(column, QMargins(), spacing);
}

// Callers show this line only when the count is above zero.
QString carePending(qint64 pending)
{
    return QStringLiteral("待同步 ") + QString::number(pending) + QStringLiteral(" 字");
}

// The growth bar of the summary: `share` of the width in accent over a faint track.
class PetGrowthBar final : public QWidget {
public:
    // The height of 5 is twice the 2.5 corner radius used when painting, which makes the bar's
    // ends half circles. Change the two together.
    explicit PetGrowthBar(double share) : m_share(share) { setFixedHeight(5); }

protected:
    // The track goes down first over the full width and the accent part covers it from the left: a
    // share of 0.25 in a 200 px bar fills 50 px. The share is used as given, so it has to arrive
    // within 0..1, as barShare() returns it.
    void paintEvent(QPaintEvent *) override
    {
        const PetScenePalette palette = PetScenePalette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor track = palette.line();
        track.setAlphaF(0.35);
        p.setBrush(track);
        p.drawRoundedRect(QRectF(rect()), 2.5, 2.5);
        p.setBrush(palette.accent());
        p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 2.5, 2.5);
    }

private:
    double m_share;
};

} // namespace

// The masks 1, 2 and 4 are one bit per tier and are what petCareTierState() tests against the
// day's two masks. With only two growth entries the third tier's reward becomes an empty string,
// and PetCareProgress then leaves out its reward line.
QList<PetCareTier> petCareTiers(const PetRulesEntity &rules)
{
    // The service may send fewer growth entries than tiers: that tier's growth part is
    // left out rather than read past the list.
    auto growth = [&rules](int i) -> QString {
        if (i >= rules.growthByTier.size()) return {};
        return QStringLiteral("成长 +") + QString::number(rules.growthByTier[i]);
    };
    // Empty parts are dropped before joining, so a missing growth entry leaves no separator
    // hanging at the end of the line.
    auto join = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(QStringLiteral(" · "));
    };
    return {
        {1, rules.feedWords, QStringLiteral("基础照料"),
         join({QStringLiteral("饱食 +") + QString::number(rules.dailySatiety),
               QStringLiteral("心情 +") + QString::number(rules.firstTierMood), growth(0)})},
        {2, rules.moodWords, QStringLiteral("额外奖励"),
         join({QStringLiteral("心情 +") + QString::number(rules.dailyMood), growth(1)})},
        {4, rules.growthWords, QStringLiteral("额外奖励"), join({growth(2)})},
    };
}

// The reward bit is tested first and outranks the processed bit. With processed 3 and reward 1,
// tier 1 reads "已达标", tier 2 reads "已达标 · 未发放" and tier 4, whose bit is in neither mask, reads
// "待达标".
QString petCareTierState(const PetCareTier &tier, qint64 processedMask, qint64 rewardMask)
{
    if (rewardMask & tier.mask) return QStringLiteral("已达标");
    if (processedMask & tier.mask) return QStringLiteral("已达标 · 未发放");
    return QStringLiteral("待达标");
}

// ---- progress ----

PetCareProgress::PetCareProgress(const PetHomeEntity &home, qint64 pendingWords, QWidget *parent) : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *column = nullptr;
    QWidget *body = careColumn(&column, 8);
    // Boarding and death both bring this note, which says that writing still counts while the
    // values do not recover.
    if (home.boarding.active || home.status == QLatin1String("dead"))
        column->addWidget(petpanel::label(QStringLiteral("写作仍计成长、故事和约定；属性恢复暂歇。"), 12, palette.mutedInk()));
    for (const PetCareTier &tier : petCareTiers(home.rules)) {
        const QString state = petCareTierState(tier, home.todayProcessedMask, home.todayRewardMask);
        // The accent colour hangs on the exact text petCareTierState() returns. If that wording
        // changes, this comparison has to change with it, or reached tiers turn muted.
        const bool done = state == QLatin1String("已达标");
        QVBoxLayout *tierColumn = nullptr;
        QWidget *tierBox = careColumn(&tierColumn, 2);
        tierColumn->addWidget(careRow(
            petpanel::label(QString::number(tier.words) + QStringLiteral(" 字 · ") + tier.title, 14, palette.ink()),
            petpanel::label(state, 12, done ? palette.accent() : palette.mutedInk(), QFont::Normal, false)));
        if (!tier.reward.isEmpty()) tierColumn->addWidget(petpanel::label(tier.reward, 12, palette.mutedInk()));
        column->addWidget(tierBox);
    }
    // Leaves the bits that were processed without a reward: processed 7 and reward 5 give 2, so
    // the explanation appears once below the tiers, however many of them are concerned.
    if ((home.todayProcessedMask & ~home.todayRewardMask) != 0)
        column->addWidget(petpanel::label(QStringLiteral("未发放的档位不补发；托管、待复活时写作仍计成长。"), 12,
                                          palette.mutedInk()));
    if (pendingWords > 0) column->addWidget(petpanel::label(carePending(pendingWords), 12, palette.mutedInk()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PetGameSection(
        QStringLiteral("今日照料进度 ") + QString::number(home.todayCareWords) + QStringLiteral(" 字"), body));
}

// ---- actions ----

bool PetCareActions::sideBySide(int width)
{
    // Both conditions must hold. Text scaled so that size 14 comes out above 18 stacks the buttons
    // at any width, since their labels need the room.
    return width >= kSideBySideWidth && TextScale::scaled(14) <= 18;
}

PetCareActions::PetCareActions(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onStroke,
                               std::function<void()> onBackpack, QWidget *parent)
    : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    const std::optional<PetHomeEntity> &home = scene->home();
    // Boarding counts as already stroked, which changes the button's label and drops the mood hint
    // below. The day is taken from the server's time, not the device's clock. Without a home this
    // is false, and the hint's own check of `home` keeps it from being read.
    const bool strokedToday =
        home && (home->boarding.active || home->pet.strokeDay == PetClock::day(home->serverTime));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *buttons = new QWidget;
    // This direction is only the starting value; resizeEvent() picks the real one as soon as a
    // width is known.
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, buttons);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    // Stays empty when the scene cannot act now or no callback was given, and the button then gets
    // no action at all.
    std::function<void()> stroke;
    if (scene->canAct() && onStroke) {
        // A weak pointer, so that a button does not keep the scene alive. The scene is asked again
        // at the press because its state may have changed since the button was built.
        const std::weak_ptr<PetSceneLogic> weak = scene;
        stroke = [weak, onStroke] {
            const auto s = weak.lock();
            if (s && s->canAct()) onStroke();
        };
    }
    m_stroke = new PetGameButton(strokedToday ? QStringLiteral("再摸摸它") : QStringLiteral("摸摸它"), stroke, true);
    // Opening the backpack does not ask canAct(), so it stays possible while stroking is not.
    m_backpack = new PetGameButton(QStringLiteral("打开背包"), [onBackpack] {
        if (onBackpack) onBackpack();
    });
    m_row->addWidget(m_stroke, 1);
    m_row->addWidget(m_backpack, 1);
    column->addWidget(buttons);
    if (!strokedToday && home)
        column->addWidget(petpanel::label(
            QStringLiteral("今日抚摸：心情最多 +") + QString::number(home->rules.strokeMood), 12, palette.mutedInk()));
}

// Reads the layout itself, so the answer is that of the last resize, and false before the first
// one.
bool PetCareActions::stacked() const
{
    return m_row->direction() == QBoxLayout::TopToBottom;
}

void PetCareActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_row->setDirection(sideBySide(width()) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// ---- writing notice ----

PetWritingNotice::PetWritingNotice(PetCoordinatorApi &coordinator, QWidget *parent)
    : QWidget(parent), m_coordinator(coordinator)
{
    // The layout has to exist before refresh(), which adds its content to it. The coordinator is
    // kept by reference and must outlive this widget.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_subscription = m_coordinator.listen([this] { refresh(); });
    refresh();
}

// Rebuilds the note from the coordinator's current text. An empty text hides the whole widget;
// m_expanded is left as it was, so a later text appears open or closed as the user last had it.
void PetWritingNotice::refresh()
{
    const QString text = m_coordinator.writingNotice();
    petpanel::retire(m_content);
    // Both pointers belonged to the content just retired. They are cleared before the early
    // return, so the accessors give null rather than an old control when there is no note.
    m_toggle = nullptr;
    m_dismiss = nullptr;
    m_shown = text;
    setVisible(!text.isEmpty());
    if (text.isEmpty()) return;
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *column = nullptr;
    m_content = careColumn(&column, 6);
    auto *row = careRow(petpanel::label(QStringLiteral("记录说明"), 13, palette.ink()),
                        petpanel::label(m_expanded ? QStringLiteral("收起") : QStringLiteral("查看"), 13,
                                        palette.accent(), QFont::Normal, false));
    m_toggle = new PetPressable(row);
    m_toggle->setLabel(m_expanded ? QStringLiteral("收起记录说明") : QStringLiteral("查看记录说明"));
    // The tap handler looks the notice up through a guarded pointer and does nothing if it is
    // gone. Its refresh() retires the very control being pressed, so that control has to stay
    // alive until the handler returns.
    const QPointer<PetWritingNotice> self(this);
    m_toggle->setOnTap([self] {
        if (!self) return;
        self->m_expanded = !self->m_expanded;
        self->refresh();
    });
    column->addWidget(m_toggle);
    if (m_expanded) {
        column->addWidget(petpanel::label(text + QStringLiteral("\n不影响普通码字统计。"), 12, palette.mutedInk()));
        // The handler captures the coordinator and the shown text, not this widget. The dismissal
        // thus names the note the user actually read, even if the coordinator holds a newer one by
        // then.
        PetCoordinatorApi *coordinator = &m_coordinator;
        m_dismiss = new PetGameButton(QStringLiteral("知道了"), [coordinator, text] {
            core::spawnDetached(coordinator->dismissWritingNotice(text), QStringLiteral("PetWritingNotice.dismiss"));
        });
        column->addWidget(m_dismiss, 0, Qt::AlignLeft);
    }
    m_layout->addWidget(m_content);
    m_content->show();
}

// ---- growth summary ----

std::optional<double> PetGrowthSummary::barShare(const PetProgressEntity &progress)
{
    // Without a positive span between the floor and the next threshold there is nothing to
    // measure, and this return also keeps the division below from dividing by zero.
    if (progress.stageFloor >= progress.nextGrowth) return std::nullopt;
    // With a floor of 100, a next threshold of 300 and growth of 150 the share is 50 / 200 = 0.25.
    // Growth below the floor gives 0 and growth past the threshold gives 1.
    return std::clamp(double(progress.growth - progress.stageFloor) / double(progress.nextGrowth - progress.stageFloor),
                      0.0, 1.0);
}

PetGrowthSummary::PetGrowthSummary(const PetProgressEntity &progress, QWidget *parent) : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    column->addWidget(petpanel::label(progress.stageName, 18, palette.ink(), QFont::Bold));
    column->addWidget(petpanel::label(
        QStringLiteral("一起写下 ") + QString::number(progress.companionWords) + QStringLiteral(" 字"), 13, palette.mutedInk()));
    // A next threshold below 1 stands for having no further stage, so the closing sentence
    // replaces the remaining growth.
    column->addWidget(petpanel::label(progress.nextGrowth < 1
                                          ? QStringLiteral("已经长伴，故事还在继续")
                                          : QStringLiteral("距") + progress.nextName + QStringLiteral("还差 ")
                                                + QString::number(progress.remaining) + QStringLiteral(" 成长"),
                                      13, palette.mutedInk()));
    if (const std::optional<double> share = barShare(progress)) column->addWidget(new PetGrowthBar(*share));
    auto *stages = new QWidget;
    auto *row = new QHBoxLayout(stages);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // `stage` is an index into `stages`, counted from 0. At stage 1 of three names the first two
    // are in full ink, the second is also bold and the third is muted.
    for (int i = 0; i < progress.stages.size(); ++i) {
        const bool reached = i <= progress.stage;
        row->addWidget(petpanel::label(progress.stages[i], 12, reached ? palette.ink() : palette.mutedInk(),
                                       i == progress.stage ? QFont::Bold : QFont::Normal, false));
    }
    row->addStretch(1);
    column->addWidget(stages);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    // A plain widget paints its palette's window colour only with this set; without it the
    // one-pixel rule would not show.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    QColor line = palette.line();
    line.setAlphaF(0.4);
    rulePalette.setColor(QPalette::Window, line);
    rule->setPalette(rulePalette);
    column->addWidget(rule);
}

// ---- the panel ----

PetCarePanel::PetCarePanel(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onStroke,
                           std::function<void()> onBackpack, std::function<void()> onHatch,
                           std::function<void()> onBoarding, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_onStroke(std::move(onStroke)), m_onBackpack(std::move(onBackpack)),
      m_onHatch(std::move(onHatch)), m_onBoarding(std::move(onBoarding))
{
    // The constructor's arguments have been moved into the members by now, so the body must use
    // m_scene; `scene` is empty.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 8, 16, 16);
    m_layout->setSpacing(14);
    // Made once and never rebuilt. refresh() inserts the content above it, and the stretch below
    // takes the spare height so that both stay at the top.
    m_notice = new PetWritingNotice(m_scene->coordinator());
    m_layout->addWidget(m_notice);
    m_layout->addStretch(1);
    m_subscription = m_scene->listen([this] { refresh(); });
    refresh();
}

void PetCarePanel::refresh()
{
    petpanel::retire(m_content);
    // build() makes these two only for some states and may return early, so they are cleared
    // first. Null means the control is not shown now.
    m_actions = nullptr;
    m_boardingRow = nullptr;
    QVBoxLayout *column = nullptr;
    m_content = careColumn(&column, 14);
    build(column);
    m_layout->insertWidget(0, m_content);
    // In Qt a child added to a parent that is already visible stays hidden until it is shown,
    // which is the case on later refreshes.
    m_content->show();
}

void PetCarePanel::build(QVBoxLayout *column)
{
    const PetScenePalette palette = PetScenePalette::current();
    PetCoordinatorApi &coordinator = m_scene->coordinator();
    // Added before the check for a home, so the sync notice is there even when there is no pet
    // data yet.
    column->addWidget(new PetSyncNotice(coordinator));
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home) return;
    const PetHomeEntity &h = *home;
    const bool hatched = h.pet.hatchedAt > 0;
    const bool dead = h.status == QLatin1String("dead");
    const qint64 pending = coordinator.pendingWords();
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    // A press acts only while the scene still can: a second press before the rebuild
    // does nothing.
    auto guarded = [weak](std::function<void()> action) -> std::function<void()> {
        // Wraps an action so that it holds the scene weakly and tolerates an empty action. The
        // canAct() tests below decide whether a button gets an action when built; this one decides
        // again at the press.
        return [weak, action] {
            const auto s = weak.lock();
            if (s && s->canAct() && action) action();
        };
    };

    if (!hatched) {
        QVBoxLayout *section = nullptr;
        QWidget *box = careColumn(&section);
        section->addWidget(petpanel::label(QStringLiteral("累计有效码字 ") + QString::number(h.hatchWords)
                                               + QStringLiteral(" / ") + QString::number(h.rules.hatchWords)
                                               + QStringLiteral(" 字"),
                                           14, palette.ink()));
        if (pending > 0) section->addWidget(petpanel::label(carePending(pending), 12, palette.mutedInk()));
        // Hatching needs enough counted words as well as a scene that can act: 480 of 500 words
        // leaves the button without an action, 500 gives it one.
        const bool can = m_scene->canAct() && h.hatchWords >= h.rules.hatchWords;
        section->addWidget(new PetGameButton(QStringLiteral("迎接奎洛"), can ? guarded(m_onHatch) : std::function<void()>(),
                                             true));
        column->addWidget(new PetGameSection(QStringLiteral("码字孵化"), box));
    }
    if (hatched && !dead) {
        // A status that is none of the three named ones reads as doing well, so a new status needs
        // its own case here.
        const QString word = h.status == QLatin1String("egg")        ? QStringLiteral("等待相遇")
                             : h.status == QLatin1String("critical") ? QStringLiteral("需要尽快照料")
                             : h.status == QLatin1String("sick")     ? QStringLiteral("有些不舒服")
                                                                     : QStringLiteral("状态不错");
        column->addWidget(petpanel::label(h.pet.name + QStringLiteral(" · ") + word, 16, palette.ink(), QFont::DemiBold));
        auto *values = new QWidget;
        auto *row = new QHBoxLayout(values);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(petpanel::label(QStringLiteral("健康 ") + careNumber(h.pet.health), 13, palette.ink(), QFont::Normal, false));
        row->addWidget(petpanel::label(QStringLiteral("饱食 ") + careNumber(h.pet.satiety), 13, palette.ink(), QFont::Normal, false));
        row->addWidget(petpanel::label(QStringLiteral("心情 ") + careNumber(h.pet.mood), 13, palette.ink(), QFont::Normal, false));
        row->addStretch(1);
        column->addWidget(values);
        // Boarding goes before protection, so a pet that is both boarded and protected shows just
        // the boarding line.
        if (h.boarding.active)
            column->addWidget(petpanel::label(QStringLiteral("托管中，属性保持。"), 12, palette.mutedInk()));
        else if (h.serverTime < h.pet.protectedUntil)
            column->addWidget(petpanel::label(QStringLiteral("保护中，属性暂不衰减。"), 12, palette.mutedInk()));
    }
    if (dead) {
        QVBoxLayout *section = nullptr;
        QWidget *box = careColumn(&section);
        const bool started = h.pet.taskStartedAt >= 1;
        if (!started) {
            section->addWidget(petpanel::label(QStringLiteral("累计 ") + QString::number(h.rules.reviveDays)
                                                   + QStringLiteral(" 天，每天有效码字 ")
                                                   + QString::number(h.rules.reviveWords)
                                                   + QStringLiteral(" 字。开始任务后计入，中断保留进度。"),
                                               13, palette.ink()));
        } else {
            // The day's words count only if they were recorded on the server's current day. 800
            // words from yesterday show as 0 until new ones arrive.
            const qint64 today = h.pet.taskWordDay == PetClock::day(h.serverTime) ? h.pet.taskDayWords : 0;
            section->addWidget(petpanel::label(QStringLiteral("累计达标 ") + QString::number(h.pet.taskDays)
                                                   + QStringLiteral(" / ") + QString::number(h.pet.taskRequiredDays)
                                                   + QStringLiteral(" 天\n今日 ") + QString::number(today)
                                                   + QStringLiteral(" / ") + QString::number(h.pet.taskWords)
                                                   + QStringLiteral(" 字"),
                                               13, palette.ink()));
        }
        // Empty once the task runs, so it cannot be started a second time from here.
        std::function<void()> startTask;
        if (m_scene->canAct() && !started)
            startTask = guarded([weak] {
                if (const auto s = weak.lock()) core::spawnDetached(s->startRevival(), QStringLiteral("PetCarePanel.revive"));
            });
        section->addWidget(new PetGameButton(started ? QStringLiteral("任务进行中") : QStringLiteral("开始码字任务"),
                                             startTask, true));
        // Depends on the gold and the scene but not on `started`, so paying remains possible while
        // the writing task is under way.
        std::function<void()> paid;
        if (m_scene->canAct() && h.gold >= h.rules.reviveGold)
            paid = guarded([weak] {
                if (const auto s = weak.lock()) core::spawnDetached(s->revivePaid(), QStringLiteral("PetCarePanel.revivePaid"));
            });
        section->addWidget(
            new PetGameButton(QString::number(h.rules.reviveGold) + QStringLiteral(" 积分 · 立即复活"), paid, false));
        section->addWidget(petpanel::label(QStringLiteral("保留名字、成长和背包，复活后保护 24 小时。"), 12, palette.mutedInk()));
        if (pending > 0) section->addWidget(petpanel::label(carePending(pending), 12, palette.mutedInk()));
        column->addWidget(new PetGameSection(QStringLiteral("码字复活"), box));
    }
    // A dead pet still gets the progress section, since writing goes on counting towards growth,
    // but the stroke and backpack buttons below are left out for it.
    if (hatched) column->addWidget(new PetCareProgress(h, pending));
    if (hatched && !dead) {
        m_actions = new PetCareActions(m_scene, m_onStroke, m_onBackpack);
        column->addWidget(m_actions);
    }
    if (hatched) {
        if (h.weeklyWriting.available) {
            const PetWeeklyWritingEntity &w = h.weeklyWriting;
            QVBoxLayout *weekly = nullptr;
            QWidget *box = careColumn(&weekly, 4);
            weekly->addWidget(careRow(petpanel::label(QStringLiteral("每周写作约定"), 14, palette.ink(), QFont::DemiBold),
                                      petpanel::label(QStringLiteral("本周已达标 ") + QString::number(w.completedDays)
                                                          + QStringLiteral(" / ") + QString::number(w.requiredDays)
                                                          + QStringLiteral(" 天"),
                                                      12, palette.mutedInk(), QFont::Normal, false)));
            const QString reward = w.rewardName + QStringLiteral(" ×") + QString::number(w.rewardQuantity);
            // A grant time below 1 means the weekly reward has not been given yet, so the line
            // promises it instead of reporting it.
            if (w.grantedAt < 1)
                weekly->addWidget(petpanel::label(QStringLiteral("完成自动送 ") + reward, 12, palette.mutedInk()));
            else
                weekly->addWidget(petpanel::label(reward + QStringLiteral(" 已送到背包"), 12, palette.ink()));
            column->addWidget(box);
        }
        const QString label = h.boarding.active ? QStringLiteral("查看托管") : QStringLiteral("安心托管");
        auto *row = careRow(petpanel::label(label, 14, palette.ink()),
                            new SvgAssetWidget({QStringLiteral("assets/svgs/arrow_right.svg"), 16, palette.mutedInk()}));
        m_boardingRow = new PetPressable(row);
        m_boardingRow->setLabel(label);
        // A local copy, so the handler depends on neither the panel nor the scene. It does not ask
        // canAct(), so the boarding view opens even when the scene cannot act.
        const std::function<void()> onBoarding = m_onBoarding;
        m_boardingRow->setOnTap([onBoarding] {
            if (onBoarding) onBoarding();
        });
        column->addWidget(m_boardingRow);
    }
}

// Returns the first button whose label matches exactly, or null. isVisibleTo() asks whether a
// widget would show if the panel did, so this also works before the panel is on screen.
PetGameButton *PetCarePanel::button(const QString &label) const
{
    for (QWidget *w : findChildren<QWidget *>())
        if (auto *b = dynamic_cast<PetGameButton *>(w); b && b->isVisibleTo(this) && b->labelWidget()->text() == label)
            return b;
    return nullptr;
}

// Takes in button captions as long as they are labels too. The order is the one in which
// findChildren() walks the object tree, not a reading of positions on screen.
QStringList PetCarePanel::texts() const
{
    QStringList out;
    for (QLabel *l : findChildren<QLabel *>())
        if (l->isVisibleTo(this) && !l->text().isEmpty()) out << l->text();
    return out;
}
