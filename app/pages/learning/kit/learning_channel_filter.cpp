/*
 * Shows the channels as a horizontally scrolling row of chips, with an arrow at each end when the
 * row does not fit. Parameters come in through setParams, which rebuilds or restyles the chips; a
 * chip click goes out through onChanged. Layout changes and requests to bring a chip into view are
 * gathered and handled on the next frame, when geometry can be measured, while scrolling refreshes
 * the arrows at once. The scroll bar's value is the one record of the position: arrows, reveals
 * and the animation all read or write it.
 */
#include "pages/learning/kit/learning_channel_filter.h"

#include "core/clock.h"
#include "pages/learning/learning_style.h"
#include "pages/learning/kit/learning_buttons.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_animation.h"
#include "widget/accessible_info.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QFont chipFont(bool selected)
{
    return learning_paint::font(13, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

LearningChannelChip::LearningChannelChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent)
    : MouseHover(learningTapParams(std::move(onTap)), parent),
      m_label(std::move(label)), m_selected(selected)
{
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_label);
    AccessibleInfo::setSelected(this, m_selected);
    setFixedSize(sizeHint());
}

void LearningChannelChip::setSelected(bool selected)
{
    // The constructor has already applied the starting state, so an equal value needs no work.
    if (m_selected == selected) return;
    m_selected = selected;
    AccessibleInfo::setSelected(this, selected);
    setFixedSize(sizeHint());
    update();
}

QSize LearningChannelChip::sizeHint() const
{
    // Measured in the heavier selected font whatever the state, so selecting a chip does not
    // change its width and push its neighbours along. A label 72 wide gives 100, unless kMinWidth
    // is larger.
    const int text = QFontMetrics(chipFont(true)).horizontalAdvance(m_label);
    return {std::max(kMinWidth, text + 28), kHeight};
}

void LearningChannelChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hovering, so a selected chip looks the same under the pointer.
    QColor fill = m_selected ? ThemeUtil::titleColor() : hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor();
    p.setPen(m_selected ? Qt::NoPen : QPen(LearningStyle::borderColor(), 1));
    p.setBrush(fill);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(chipFont(m_selected));
    p.setPen(m_selected ? ThemeUtil::containerColor() : ThemeUtil::titleColor());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

LearningChannelArrow::LearningChannelArrow(bool back, std::function<void()> onTap, QWidget *parent)
    : MouseHover({.cursor = Qt::ArrowCursor}, parent), m_back(back)
{
    // Reads m_active at click time, so one handler serves both states and setActive need not
    // replace it.
    setOnTap([this, onTap](MouseHover *, QPoint) {
        if (m_active && onTap) onTap();
    });
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, back ? QStringLiteral("向左滚动栏目") : QStringLiteral("向右滚动栏目"));
    setFixedSize(kSize, kSize);
    setEnabled(m_active);
}

void LearningChannelArrow::setActive(bool active)
{
    // Skipping equal values relies on the constructor having passed the initial m_active to
    // setEnabled.
    if (m_active == active) return;
    m_active = active;
    // An arrow with nowhere to scroll is announced as unavailable.
    setEnabled(active);
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void LearningChannelArrow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    learning_paint::outlinedBox(p, rect(), 7, m_active && hovering() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    SvgAssetWidget::paint(p, QRectF(rect()),
                          m_back ? QStringLiteral("assets/svgs/learning_chevron_left.svg")
                                 : QStringLiteral("assets/svgs/learning_chevron_right.svg"),
                          16, m_active ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
}

LearningChannelFilter::LearningChannelFilter(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    m_back = new LearningChannelArrow(true, [this] { scrollByViewport(-1); }, this);
    m_forward = new LearningChannelArrow(false, [this] { scrollByViewport(1); }, this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("learning-channel-filter-scroll-view"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width instead of being fitted to the viewport; that is what lets it
    // overflow and gives the scroll bar a range.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFixedHeight(kHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Showing or hiding the arrows resizes the viewport while the filter's own width stays the
    // same, so resizeEvent alone would miss it.
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_back);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_forward);
    m_back->hide();
    m_forward->hide();
    m_animation = std::make_unique<UiAnimation>(kScrollMs, this);
    m_animation->setCurve(QEasingCurve::OutCubic);
    // Interpolates between the two ends set by moveTo: from 100 to 200, a curved value of 0.5
    // scrolls to 150.
    m_animation->onChanged = [this] {
        m_scroll->horizontalScrollBar()->setValue(int(std::lround(m_animFrom + (m_animTo - m_animFrom) * m_animation->curved())));
    };
    // Every scroll of the row updates the arrows at once.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateScrollState(); });
    // The range changes while the row or viewport is being laid out, so measuring waits for the
    // next frame.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleScrollStateUpdate(); });
    setFixedHeight(m_params.channels.isEmpty() ? 0 : kHeight);
    buildChips();
    scheduleScrollStateUpdate();
    scheduleItemReveal(selectedIndex(), false);
}

LearningChannelFilter::~LearningChannelFilter() = default;

bool LearningChannelFilter::channelsChanged(const QList<LearningChannelEntity> &a, const QList<LearningChannelEntity> &b)
{
    // Order counts as a change. Only the id and name are compared, the two things a chip is built
    // from; a change in another field is stored without a rebuild.
    if (a.size() != b.size()) return true;
    for (int i = 0; i < a.size(); ++i)
        if (a.at(i).id != b.at(i).id || a.at(i).channelName != b.at(i).channelName) return true;
    return false;
}

void LearningChannelFilter::setParams(Params params)
{
    // Both comparisons need the old parameters, so they come before the move.
    const bool listChanged = channelsChanged(m_params.channels, params.channels);
    const bool selectionChanged = m_params.selectedChannelId != params.selectedChannelId;
    m_params = std::move(params);
    setFixedHeight(m_params.channels.isEmpty() ? 0 : kHeight);
    if (listChanged)
        buildChips();
    else
        for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setSelected(i == selectedIndex());
    scheduleScrollStateUpdate();
    // With the same list and selection nothing is revealed, so a repeated call does not pull back
    // a row the user has scrolled. Only a new selection glides; a new list alone jumps.
    if (listChanged || selectionChanged) scheduleItemReveal(selectedIndex(), selectionChanged);
}

void LearningChannelFilter::buildChips()
{
    ++m_chipGeneration;
    // The old row may hold the chip whose click runs now.
    if (m_row) {
        // QScrollArea deletes the widget it holds when given another, so the old row is taken out
        // first and deleted later, once control is back in the event loop.
        QWidget *old = m_scroll->takeWidget();
        old->hide();
        old->deleteLater();
    }
    m_chips.clear();
    m_row = new QWidget;
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    // Holds the row at its layout's size hint, so chips are not squeezed to fit.
    row->setSizeConstraint(QLayout::SetFixedSize);
    const int selected = selectedIndex();
    // One more than the channels, for the leading chip that stands for all of them: five channels
    // make six chips. An empty list makes none, not even that one.
    const int count = m_params.channels.isEmpty() ? 0 : int(m_params.channels.size()) + 1;
    for (int i = 0; i < count; ++i) {
        // Stays empty for chip 0, and onChanged receives it that way to mean no particular
        // channel. Chip i otherwise stands for channel i - 1.
        std::optional<qint64> id;
        QString label = QStringLiteral("全部栏目");
        if (i > 0) {
            id = m_params.channels.at(i - 1).id;
            label = m_params.channels.at(i - 1).channelName.value_or(QString());
        }
        auto *chip = new LearningChannelChip(label, i == selected, [this, i, id] {
            // Copied because the callback may call setParams, which replaces m_params and would
            // destroy the function while it runs.
            const auto onChanged = m_params.onChanged;
            if (onChanged) onChanged(id);
            // If the callback has shortened the list, an index past its end is dropped by
            // scheduleItemReveal.
            scheduleItemReveal(i, true);
        });
        chip->setObjectName(QStringLiteral("learning-channel-filter-item-%1-%2")
                                .arg(i)
                                .arg(id ? QString::number(*id) : QStringLiteral("all")));
        row->addWidget(chip);
        m_chips.append(chip);
    }
    m_row->adjustSize();
    m_scroll->setWidget(m_row);
    // setWidget turns background filling on, so it can be switched off only after that call.
    m_row->setAutoFillBackground(false);
    m_row->installEventFilter(this);
}

// Returns a chip index, not a channel index: 0 when no channel is selected, 3 for the channel at
// position 2. An id missing from the list gives -1, which selects no chip and is ignored by the
// reveal.
int LearningChannelFilter::selectedIndex() const
{
    if (!m_params.selectedChannelId) return 0;
    for (int i = 0; i < m_params.channels.size(); ++i)
        if (m_params.channels.at(i).id == m_params.selectedChannelId) return i + 1;
    return -1;
}

double LearningChannelFilter::scrollStepFor(double viewportWidth)
{
    // 45 % of the viewport, within limits: 200 gives 140, 400 gives 180 and 800 gives 240.
    return std::clamp(viewportWidth * 0.45, 140.0, 240.0);
}

double LearningChannelFilter::scrollOffset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

double LearningChannelFilter::maxScrollOffset() const
{
    return m_scroll->horizontalScrollBar()->maximum();
}

double LearningChannelFilter::viewportWidth() const
{
    return m_scroll->viewport()->width();
}

bool LearningChannelFilter::isScrollAnimating() const
{
    return m_animation->isRunning();
}

bool LearningChannelFilter::rowOnScreen() const
{
    return m_row && m_scroll->isVisible() && !m_params.channels.isEmpty();
}

void LearningChannelFilter::scheduleScrollStateUpdate()
{
    if (m_scrollStateUpdateScheduled) return;
    m_scrollStateUpdateScheduled = true;
    core::Scheduler::instance().nextFrame(
        [this] {
            // Cleared before the update, so that a change the update causes can schedule another
            // pass.
            m_scrollStateUpdateScheduled = false;
            updateScrollState();
        },
        this);
}

void LearningChannelFilter::updateScrollState()
{
    // The available width is recorded by resizeEvent; until then there is nothing to compare with.
    if (!rowOnScreen() || m_availableWidth <= 0) return;
    ++m_stateChecks;
    const double viewport = viewportWidth();
    // The scroll maximum is the row's width less the viewport, so this adds up to the row's width
    // when it overflows. Take a row of 580 in a filter of 600 whose arrows leave a viewport of
    // 500: 80 + 500 = 580 fits, and the arrows go. Tested against the viewport, they would stay.
    const double content = maxScrollOffset() + viewport;
    // Against the full width offered, so the arrows' own room does not end the overflow.
    const bool overflow = content > m_availableWidth + 0.5;
    const double offset = scrollOffset();
    const bool back = overflow && offset > 0 + 0.5;
    const bool forward = overflow && offset < maxScrollOffset() - 0.5;
    const bool viewportChanged = std::abs(viewport - m_lastViewportExtent) > 0.5;
    m_lastViewportExtent = viewport;
    if (overflow != m_hasOverflow || back != m_canScrollBack || forward != m_canScrollForward) {
        m_hasOverflow = overflow;
        m_canScrollBack = back;
        m_canScrollForward = forward;
        applyFlags();
    }
    // A narrower viewport, for instance after the arrows appear, may cut off the selected chip, so
    // it is brought back without animation.
    if (viewportChanged) scheduleItemReveal(selectedIndex(), false);
}

void LearningChannelFilter::applyFlags()
{
    // Both arrows come and go together, and one at its end is merely inactive. The viewport
    // therefore keeps its width while the row scrolls.
    m_back->setVisible(m_hasOverflow);
    m_forward->setVisible(m_hasOverflow);
    m_back->setActive(m_canScrollBack);
    m_forward->setActive(m_canScrollForward);
}

void LearningChannelFilter::scheduleItemReveal(int index, bool animate)
{
    if (index < 0 || index >= m_chips.size()) return;
    m_pendingRevealIndex = index;
    // Requests within one frame merge: the last index wins, but animation sticks once asked for.
    // Chip 3 animated followed by chip 5 unanimated reveals chip 5, animated.
    m_pendingRevealAnimate = m_pendingRevealAnimate || animate;
    if (m_revealScheduled) return;
    m_revealScheduled = true;
    core::Scheduler::instance().nextFrame(
        [this] {
            m_revealScheduled = false;
            const std::optional<int> pending = m_pendingRevealIndex;
            const bool animated = m_pendingRevealAnimate;
            // The pending request is emptied before revealItem runs, so a new one made meanwhile
            // is kept for the next frame.
            m_pendingRevealIndex.reset();
            m_pendingRevealAnimate = false;
            if (pending) revealItem(*pending, animated);
        },
        this);
}

void LearningChannelFilter::revealItem(int index, bool animate)
{
    if (!rowOnScreen() || index < 0 || index >= m_chips.size()) return;
    ++m_reveals;
    const QRect box = m_chips.at(index)->geometry();
    if (box.width() <= 0) return;
    const double viewport = viewportWidth();
    const double leading = box.x();
    // The offset at which the chip's right edge meets the viewport's. A chip at 500, 80 wide, in a
    // viewport of 400 gives 180; from offset 0 with a margin of, say, 10, the target is 190.
    const double trailing = box.x() + box.width() - viewport;
    const double current = scrollOffset();
    double target = current;
    // The left edge is tested first, so a chip wider than the viewport shows its beginning when
    // both edges are out of view.
    if (leading < current + kRevealMargin)
        target = leading - kRevealMargin;
    else if (trailing > current - kRevealMargin)
        target = trailing + kRevealMargin;
    target = std::clamp(target, 0.0, maxScrollOffset());
    if (std::abs(target - current) <= 0.5) return;
    moveTo(target, animate);
}

void LearningChannelFilter::scrollByViewport(int direction)
{
    if (!rowOnScreen()) return;
    const double step = scrollStepFor(viewportWidth());
    const double current = scrollOffset();
    // The step counts from the present offset, even in mid-animation. At 250 of 300, a step of 180
    // forward is cut to 300.
    const double target = std::clamp(current + step * direction, 0.0, maxScrollOffset());
    if (std::abs(target - current) <= 0.5) return;
    moveTo(target, true);
}

void LearningChannelFilter::moveTo(double target, bool animate)
{
    // A running animation would go on writing the scroll bar and undo a direct jump.
    m_animation->stop();
    if (!animate || MotionPreferences::disableAnimations()) {
        m_scroll->horizontalScrollBar()->setValue(int(std::lround(target)));
        return;
    }
    // Starting from the present offset lets an interrupted scroll turn without a jump. Both ends
    // are set before the rewind, because onChanged computes from them.
    m_animFrom = scrollOffset();
    m_animTo = target;
    m_animation->setValue(0);
    m_animation->forward();
}

QSize LearningChannelFilter::sizeHint() const
{
    if (m_params.channels.isEmpty()) return {0, 0};
    return {m_row ? m_row->width() : 0, kHeight};
}

void LearningChannelFilter::resizeEvent(QResizeEvent *)
{
    // The full width offered, arrows included, which updateScrollState needs for its overflow
    // test.
    m_availableWidth = width();
    scheduleScrollStateUpdate();
}

bool LearningChannelFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes; the event still goes on to its widget. A replaced row no longer matches
    // m_row, so its late resizes are ignored.
    if ((watched == m_scroll->viewport() || watched == m_row) && event->type() == QEvent::Resize)
        scheduleScrollStateUpdate();
    return QWidget::eventFilter(watched, event);
}
