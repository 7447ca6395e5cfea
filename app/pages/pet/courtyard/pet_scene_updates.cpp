/*
 * Turns the home snapshot into an ordered list of messages and shows them as a horizontal strip of
 * tiles, each one page wide. PetSceneUpdates::refresh() builds the list, then updates the pager in
 * place when the joined kinds match and replaces it when they differ. Arrows and drags both go
 * through moveTo(), which settles the page first and then slides or jumps the strip. The pager
 * reports each newly settled kind back, so that a replacement can open on the same message.
 */
#include "pages/pet/courtyard/pet_scene_updates.h"

#include "core/async.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/journal/pet_story_dialog.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_animation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The 12 px picture sits in a 24 px holder (6 + 12 + 6), so the area to press is larger than the
// arrow drawn.
QWidget *petUpdateArrow(const QString &icon, const QString &label, std::function<void()> onTap, QWidget *parent)
{
    auto *holder = new QWidget;
    holder->setFixedSize(24, 24);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *svg = new SvgAssetWidget({icon, 12.0, PetScenePalette::current().mutedInk()});
    svg->setFixedSize(12, 12);
    layout->addWidget(svg);
    auto *pressable = new PetPressable(holder, parent);
    pressable->setLabel(label);
    pressable->setOnTap(std::move(onTap));
    return pressable;
}

} // namespace

// Adds each kind at most once, which lets a kind alone identify its message in a later list. The
// order of the blocks is the order of the pages.
QList<PetSceneUpdate> petSceneUpdates(const PetHomeEntity &home, const std::function<void()> &onStory,
                                      const std::function<void(const QString &)> &onReward,
                                      const std::function<void()> &onWeekly)
{
    QList<PetSceneUpdate> out;
    if (!home.pendingStory.code.isEmpty()) {
        PetSceneUpdate u;
        u.kind = QStringLiteral("story");
        u.title = QStringLiteral("小院故事");
        u.text = home.pendingStory.title;
        u.actionLabel = QStringLiteral("听一听");
        u.actionDescription = QStringLiteral("小院故事：") + home.pendingStory.title;
        u.onAction = onStory;
        out << u;
    }
    const PetWeeklyWritingEntity &weekly = home.weeklyWriting;
    if (weekly.available) {
        PetSceneUpdate u;
        u.kind = QStringLiteral("weekly");
        // With 3 of 5 days done this reads "3 / 5 天"; from the fifth day on the count gives way to
        // the text for a target reached.
        const QString progress = weekly.completedDays < weekly.requiredDays
                                     ? QString::number(weekly.completedDays) + QStringLiteral(" / ")
                                           + QString::number(weekly.requiredDays) + QStringLiteral(" 天")
                                     : QStringLiteral("本周已达标");
        u.title = QStringLiteral("每周写作约定 · ") + progress;
        // A grantedAt below 1 counts as not granted yet, so the daily word count is shown until
        // then.
        u.text = weekly.grantedAt < 1
                     ? QStringLiteral("每天 ") + QString::number(weekly.dailyWords) + QStringLiteral(" 字，中间可以休息")
                     : QStringLiteral("小礼已到账");
        u.actionLabel = QStringLiteral("查看");
        u.actionDescription = QStringLiteral("查看每周写作约定");
        u.onAction = onWeekly;
        out << u;
    }
    if (!home.upcomingGoals.isEmpty()) {
        const PetKeepsakeRewardEntity &goal = home.upcomingGoals.first();
        PetSceneUpdate u;
        u.kind = QStringLiteral("reward");
        u.title = QStringLiteral("下一份小礼 · ") + goal.title;
        // Only the first line is kept, since a page has little height: "a\nb" shows as "a".
        u.text = goal.progressText.section(QLatin1Char('\n'), 0, 0);
        u.actionLabel = QStringLiteral("查看");
        u.actionDescription = QStringLiteral("查看相伴小礼");
        // Copied, because the callback outlives the reference to this home.
        const QString key = goal.key;
        // Wrapped only when a handler exists: a lambda around an empty onReward would count as an
        // action, and the tile would show a label that leads nowhere.
        if (onReward) u.onAction = [onReward, key] { onReward(key); };
        out << u;
    }
    if (!home.returnGreeting.isEmpty()) {
        PetSceneUpdate u;
        u.kind = QStringLiteral("greeting");
        u.text = home.returnGreeting;
        u.emphasised = true;
        out << u;
    }
    // The hint stands in for a story, so the two never appear in the same list.
    if (home.pendingStory.code.isEmpty() && !home.storyHint.isEmpty()) {
        PetSceneUpdate u;
        u.kind = QStringLiteral("storyHint");
        u.text = home.storyHint;
        out << u;
    }
    return out;
}

// ---- tile ----

QString UpdateTile::accessibleLabel(const PetSceneUpdate &update, int index, int count)
{
    // Joins what is present in a fixed order: description, title, text, action, position. The
    // second of three messages ends in "第 2 条，共 3 条"; a lone message says no position.
    QStringList parts;
    if (update.actionDescription) parts << *update.actionDescription;
    if (update.title) parts << *update.title;
    parts << update.text;
    if (update.onAction) parts << update.actionLabel;
    if (count >= 2)
        parts << QStringLiteral("第 ") + QString::number(index + 1) + QStringLiteral(" 条，共 ") + QString::number(count)
                     + QStringLiteral(" 条");
    return parts.join(QStringLiteral("，"));
}

UpdateTile::UpdateTile(const PetSceneUpdate &update, int index, int count, std::function<void()> onPrevious,
                       std::function<void()> onNext, QWidget *parent)
    : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(6);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (update.title) {
        QFont font = ThemeUtil::uiFont(petpanel::px(13), QFont::DemiBold);
        auto *title = PlainTextLabel::create(QFontMetrics(font).elidedText(*update.title, Qt::ElideRight, 10000), font,
                                             palette.ink());
        title->setObjectName(QStringLiteral("petUpdateTitle"));
        column->addWidget(title);
    }
    auto *textRow = new QHBoxLayout;
    textRow->setSpacing(6);
    auto *text = PlainTextLabel::create(update.text, ThemeUtil::uiFont(petpanel::px(12)),
                                        update.emphasised ? palette.ink() : palette.mutedInk());
    text->setObjectName(QStringLiteral("petUpdateText"));
    text->setWordWrap(true);
    // The page height is fixed, so a message without a title may use the title's room: 4 lines
    // instead of 2. With a line spacing of 16 the limits are 64 and 32.
    const int lines = update.title ? 2 : 4;
    text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * lines);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    textRow->addWidget(text, 1);
    if (update.onAction) {
        auto *action = PlainTextLabel::create(update.actionLabel, ThemeUtil::uiFont(petpanel::px(12), QFont::DemiBold),
                                              palette.accent());
        action->setObjectName(QStringLiteral("petUpdateAction"));
        textRow->addWidget(action, 0, Qt::AlignBottom);
    }
    column->addLayout(textRow);
    auto *pressable = new PetPressable(body);
    // A message without an action is still meant to be read, so it keeps its full strength.
    pressable->setFadeWhenDisabled(false);
    pressable->setLabel(accessibleLabel(update, index, count));
    if (update.onAction) pressable->setOnTap(update.onAction);
    m_message = pressable;
    row->addWidget(pressable, 1);

    // A single message gets no arrows and no counter, so nextArrow() and previousArrow() then
    // return null.
    if (count > 1) {
        m_previous = petUpdateArrow(QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("上一条小院消息"),
                                    std::move(onPrevious), this);
        m_position = QString::number(index + 1) + QLatin1Char('/') + QString::number(count);
        auto *position = PlainTextLabel::create(m_position, ThemeUtil::uiFont(petpanel::px(11)), palette.mutedInk());
        // Fixed left to right, so that "1/3" keeps its order in a right-to-left layout.
        position->setLayoutDirection(Qt::LeftToRight);
        position->setObjectName(QStringLiteral("petUpdatePosition"));
        m_next = petUpdateArrow(QStringLiteral("assets/svgs/arrow_right.svg"), QStringLiteral("下一条小院消息"),
                                std::move(onNext), this);
        row->addWidget(m_previous, 0, Qt::AlignVCenter);
        row->addWidget(position, 0, Qt::AlignVCenter);
        row->addWidget(m_next, 0, Qt::AlignVCenter);
    }
}

// ---- pager ----

int PetSceneUpdatePager::heightFor()
{
    // Room for a title line and a text line plus 20 for the margins and spacing. Sizes of 13 and
    // 12 give 25 * 1.4 + 20 = 55, raised to the minimum of 56; sizes of 19.5 and 18 give 72.5,
    // rounded up to 73.
    return std::max(56, int(std::ceil((TextScale::scaled(13) + TextScale::scaled(12)) * 1.4 + 20)));
}

PetSceneUpdatePager::PetSceneUpdatePager(QList<PetSceneUpdate> updates, int initialIndex,
                                         std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setFixedHeight(heightFor());
    m_strip = new QWidget(this);
    m_page = initialIndex;
    setUpdates(std::move(updates));
    // The index can only be clamped once the messages are in: 4 with three messages becomes 2, and
    // an empty list gives 0. The offset is set to the page directly, so the pager opens there
    // without a slide.
    m_page = std::clamp(initialIndex, 0, std::max(0, count() - 1));
    m_offset = m_page;
    place();
}

PetSceneUpdatePager::~PetSceneUpdatePager() = default;

// Leaves the page and the offset alone, so the caller has to pass as many messages as before;
// PetSceneUpdates does so by comparing the identity first.
void PetSceneUpdatePager::setUpdates(QList<PetSceneUpdate> updates)
{
    m_updates = std::move(updates);
    QStringList kinds;
    for (const PetSceneUpdate &u : m_updates) kinds << u.kind;
    m_identity = kinds.join(QLatin1Char('/'));
    rebuildTiles();
}

void PetSceneUpdatePager::rebuildTiles()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const int n = count();
    for (int i = 0; i < n; ++i) {
        std::function<void()> previous;
        std::function<void()> next;
        // The first tile gets no way back and the last no way on: their arrows are still built,
        // with an empty callback.
        if (i > 0) previous = [this, i] { moveTo(i - 1); };
        if (i < n - 1) next = [this, i] { moveTo(i + 1); };
        auto *tile = new UpdateTile(m_updates[i], i, n, previous, next, m_strip);
        m_tiles << tile;
        // Needed when the strip is already visible: Qt keeps a child hidden that is added to a
        // shown parent.
        tile->show();
    }
    place();
}

UpdateTile *PetSceneUpdatePager::tile(int index) const
{
    return index >= 0 && index < m_tiles.size() ? m_tiles[index] : nullptr;
}

bool PetSceneUpdatePager::sliding() const
{
    return m_slide && m_slide->isRunning();
}

// m_offset counts pages, not pixels, and may be fractional during a slide. At width 300 an offset
// of 0.5 puts the strip at x = -150, with half of page 0 and half of page 1 in view. A resize
// therefore keeps the page in front.
void PetSceneUpdatePager::place()
{
    const int w = width();
    const int h = height();
    m_strip->setGeometry(int(std::lround(-m_offset * w)), 0, w * std::max(1, count()), h);
    for (int i = 0; i < m_tiles.size(); ++i) m_tiles[i]->setGeometry(i * w, 0, w, h);
}

void PetSceneUpdatePager::resizeEvent(QResizeEvent *)
{
    place();
}

// Expects a valid index, which moveTo() has checked, and reports only a real change of page.
void PetSceneUpdatePager::settle(int index)
{
    if (m_page == index) return;
    m_page = index;
    if (m_onChanged) m_onChanged(m_updates[index].kind);
}

void PetSceneUpdatePager::moveTo(int index)
{
    if (index < 0 || index >= count() || !isVisible()) return;
    // Settled before the strip moves, so page() and the remembered kind name the target during the
    // whole slide.
    settle(index);
    if (MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation()) {
        // A slide still running would overwrite the jump on its next tick.
        if (m_slide) m_slide->stop();
        m_offset = index;
        place();
        return;
    }
    if (!m_slide) {
        m_slide = std::make_unique<UiAnimation>(kSlideMs, this);
        m_slide->setCurve(QEasingCurve(QEasingCurve::OutCubic));
        m_slide->onChanged = [this] {
            m_offset = m_from + (m_to - m_from) * m_slide->curved();
            place();
        };
    }
    // Starts from where the strip is now, not from a whole page: turning back at offset 0.6 runs
    // from 0.6 to 0 without a leap.
    m_from = m_offset;
    m_to = index;
    m_slide->setValue(0);
    m_slide->forward();
}

void PetSceneUpdatePager::mousePressEvent(QMouseEvent *event)
{
    if (count() >= 2) m_pressX = int(event->position().x());
    QWidget::mousePressEvent(event);
}

void PetSceneUpdatePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressX && count() >= 2) {
        const int dx = int(event->position().x()) - *m_pressX;
        // The drag has to exceed a quarter of the width: at width 300, -80 turns to the next page
        // and 75 does nothing. A drag past either end is refused by moveTo().
        if (std::abs(dx) > width() / 4) moveTo(m_page + (dx < 0 ? 1 : -1));
    }
    m_pressX.reset();
    QWidget::mouseReleaseEvent(event);
}

// ---- the strip ----

PetSceneUpdates::PetSceneUpdates(std::shared_ptr<PetSceneLogic> scene, std::function<void(const QString &)> onReward,
                                 std::function<void()> onWeekly, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_onReward(std::move(onReward)), m_onWeekly(std::move(onWeekly))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    refresh();
}

void PetSceneUpdates::refresh()
{
    const std::optional<PetHomeEntity> &home = m_scene->home();
    QList<PetSceneUpdate> updates;
    if (home) {
        // The tiles keep this callback, so it holds the scene weakly and does nothing once the
        // scene is gone.
        const std::weak_ptr<PetSceneLogic> weak = m_scene;
        std::function<void()> onStory = [weak] {
            const auto scene = weak.lock();
            if (scene) core::spawnDetached(PetStoryDialog::open(scene), QStringLiteral("PetStoryDialog.open"));
        };
        updates = petSceneUpdates(*home, onStory, m_onReward, m_onWeekly);
    }
    // m_shownKind is kept while the strip is hidden, so the same message comes to the front if it
    // returns.
    if (updates.isEmpty()) {
        delete m_pager;
        m_pager = nullptr;
        hide();
        return;
    }
    QStringList kinds;
    for (const PetSceneUpdate &u : updates) kinds << u.kind;
    const QString identity = kinds.join(QLatin1Char('/'));
    // The same kinds in the same order mean that only contents can differ, so the pager and its
    // page stay.
    if (m_pager && m_pager->identity() == identity) {
        m_pager->setUpdates(std::move(updates));
        show();
        return;
    }
    int start = 0;
    // Finds the remembered message at its new place: "reward" in story/weekly/reward opens page 2,
    // and page 1 once the weekly message is gone. A kind no longer there gives -1, hence page 0.
    if (m_shownKind) start = std::max<int>(0, int(kinds.indexOf(*m_shownKind)));
    // Recorded here because the pager's constructor does not report its first page.
    m_shownKind = kinds[start];
    delete m_pager;
    m_pager = new PetSceneUpdatePager(std::move(updates), start, [this](const QString &kind) { m_shownKind = kind; }, this);
    layout()->addWidget(m_pager);
    m_pager->show();
    show();
}
