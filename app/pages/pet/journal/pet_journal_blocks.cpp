// The journal's weekly writing agreement and keepsake rewards blocks.

#include "pages/pet/journal/pet_journal_views.h"

#include "pages/pet/journal/pet_journal_format.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Lays its children out left to right and wraps them onto further rows.
class JournalWrapRow : public QWidget {
public:
    // Spacing serves both as the gap between children in a row and as the gap between rows.
    JournalWrapRow(int spacing, QWidget *parent = nullptr) : QWidget(parent), m_spacing(spacing) {}
    // Takes ownership by making the child a child widget of the row. No QLayout watches these
    // children, so updateGeometry() has to tell the outer layout that the hints changed.
    void add(QWidget *child)
    {
        child->setParent(this);
        m_children << child;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same pass that resizeEvent uses to position, so the height promised to the
    // outer layout matches the rows that are really laid out.
    int heightForWidth(int width) const override { return place(width, false); }
    // Asks for the width of one unbroken row. Three 34 px children with a spacing of 6 sum to 120,
    // and dropping the gap after the last one gives 114. Without children the max() keeps the
    // width at 0 instead of a negative spacing.
    QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget *c : m_children) w += c->sizeHint().expandedTo(c->minimumSize()).width() + m_spacing;
        return {std::max(0, w - m_spacing), heightForWidth(std::max(1, w))};
    }
    // The widest single child sets the minimum width, so the row may shrink until every child has
    // its own line. The height belongs to the current width, not to that minimum.
    QSize minimumSizeHint() const override
    {
        int w = 0;
        for (QWidget *c : m_children) w = std::max(w, c->sizeHint().expandedTo(c->minimumSize()).width());
        return {w, heightForWidth(std::max(1, width()))};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // Walks the children once, moving them only when `apply` is set, and returns the height used.
    // With spacing 6 and width 80, three 34 px children start at x 0, 40 and 80; the third would
    // end at 114, so it goes to x 0 of the next row.
    int place(int width, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget *c : m_children) {
            // A fixed-width child's hint may be narrower than its fixed width.
            const QSize s = c->sizeHint().expandedTo(c->minimumSize());
            // The x > 0 test lets a child wider than the whole row stay at the row's start;
            // otherwise it would wrap out of an empty row and leave a stray gap above itself. The
            // gap after a child is not counted against the width, so two 34 px children still fit
            // in 74.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + m_spacing;
                rowHeight = 0;
            }
            if (apply) c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_spacing;
            rowHeight = std::max(rowHeight, s.height());
        }
        // The last row never went through the wrap branch, so its height is added here. With no
        // children both terms are 0.
        return y + rowHeight;
    }
    int m_spacing;
    QList<QWidget *> m_children;
};

// Builds a title and end text inside a pressable. The returned widget and *out are the same
// object: the return value goes into a layout, while *out keeps the PetPressable type for the
// caller. `out` is written unconditionally and must not be null.
QWidget *journalPressableRow(const QString &title, const QString &end, const QString &label,
                             std::function<void()> onTap, PetPressable **out, double titlePx, bool bold)
{
    const PetScenePalette palette = PetScenePalette::current();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    // The stretch of 1 gives the title all the spare width, which pushes the end text to the right
    // edge.
    layout->addWidget(petpanel::label(title, titlePx, palette.ink(), bold ? QFont::Bold : QFont::Normal, false), 1);
    layout->addWidget(petpanel::label(end, 12, palette.accent(), QFont::Normal, false));
    auto *pressable = new PetPressable(row);
    pressable->setLabel(label);
    pressable->setOnTap(std::move(onTap));
    *out = pressable;
    return pressable;
}

} // namespace

// ---- filtered lists ----

PetPanelTabs *petJournalFilterTabs(const QStringList &filters, QString (*label)(const QString &),
                                   const QString &selected, std::function<void(const QString &)> onSelect)
{
    // Each tab carries the filter key as its value and the label only as its text, so onSelect
    // receives "pending" and not the translated caption. Labels are computed here once, so `label`
    // is not needed after the call.
    PetPanelTabs::Tabs tabs;
    for (const QString &f : filters) tabs << qMakePair(QVariant(f), label(f));
    return new PetPanelTabs(tabs, QVariant(selected), [onSelect = std::move(onSelect)](const QVariant &value) {
        onSelect(value.toString());
    });
}

QLabel *petJournalEmptyLine(const QString &text)
{
    QLabel *empty = petpanel::label(text, 13, PetScenePalette::current().mutedInk());
    empty->setAlignment(Qt::AlignHCenter);
    return empty;
}

// ---- day cell ----

int PetWeeklyDayCell::cellWidth()
{
    // With a scaled size of 12 the sum is 2 * 12 + 10 = 34, exactly the floor; a scaled size of 15
    // gives 40. Smaller text therefore never narrows the cell, while larger text widens it.
    return std::max(34, int(std::lround(2 * TextScale::scaled(12) + 10)));
}

// Takes a snapshot of one day: the weekly record is read here and not kept, so a changed record
// needs new cells.
PetWeeklyDayCell::PetWeeklyDayCell(const PetWeeklyWritingEntity &weekly, int index, QWidget *parent) : QWidget(parent)
{
    const PetScenePalette palette = PetScenePalette::current();
    m_filled = petWeeklyQualified(weekly, index);
    m_today = weekly.todayIndex == index;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(2);
    QLabel *name = petpanel::label(petWeeklyDayName(index), 12, palette.ink(), QFont::DemiBold, false);
    name->setAlignment(Qt::AlignHCenter);
    QLabel *mark = petpanel::label(m_filled ? QStringLiteral("已写") : QStringLiteral("—"), 11,
                                   m_filled ? palette.accent() : palette.mutedInk(), QFont::Normal, false);
    mark->setAlignment(Qt::AlignHCenter);
    // mark() finds the label by this name, so the two strings must stay equal.
    mark->setObjectName(QStringLiteral("dayMark"));
    column->addWidget(name);
    column->addWidget(mark);
    setFixedWidth(cellWidth());
    setAccessibleName(petWeeklyDayLabel(weekly, index));
}

// Reads the text back from the label instead of storing it a second time; a missing label yields
// an empty string.
QString PetWeeklyDayCell::mark() const
{
    const auto *label = findChild<QLabel *>(QStringLiteral("dayMark"));
    return label ? label->text() : QString();
}

// Draws only the frame and fill behind the two labels. Today gets a thicker accent border whether
// or not the day is filled, so the two states can be seen together.
void PetWeeklyDayCell::paintEvent(QPaintEvent *)
{
    const PetScenePalette palette = PetScenePalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = palette.line();
    if (m_today) border = palette.accent();
    else border.setAlphaF(0.4);
    painter.setPen(QPen(border, m_today ? 1.5 : 1));
    painter.setBrush(m_filled ? QBrush(palette.well()) : QBrush(Qt::NoBrush));
    // The inset of 0.75 is half of the 1.5 px pen used for today, which keeps the stroke inside
    // the widget instead of being clipped at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
}

// ---- weekly panel ----

PetWeeklyWritingPanel::PetWeeklyWritingPanel(const PetWeeklyWritingEntity &weekly,
                                             std::shared_ptr<PetWeeklyWritingState> state, QWidget *parent)
    : QWidget(parent), m_weekly(weekly), m_state(state ? std::move(state) : std::make_shared<PetWeeklyWritingState>())
{
    // The state is shared with the caller, so a panel recreated with the same state opens as the
    // last one was left; a null state gets a private one. The layout must exist before build(),
    // which adds the content to it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// The early return avoids replacing the whole content when nothing changes.
void PetWeeklyWritingPanel::setExpanded(bool expanded)
{
    if (m_state->expanded == expanded) return;
    m_state->expanded = expanded;
    build();
}

// Replaces the whole content rather than updating it in place. Everything that must survive a
// rebuild therefore lives in m_weekly or m_state, not in the widgets.
void PetWeeklyWritingPanel::build()
{
    petpanel::retire(m_content);
    // The cells and the toggle belong to the content just retired, so these pointers are dropped
    // before any return can leave them behind.
    m_cells.clear();
    m_toggle = nullptr;
    if (!m_weekly.available) {
        setVisible(false);
        return;
    }
    const PetScenePalette palette = PetScenePalette::current();
    const PetWeeklyWritingEntity &w = m_weekly;
    QVBoxLayout *column = nullptr;
    QWidget *content = petpanel::column(&column, QMargins(0, 8, 0, 12), 8);
    m_content = content;
    column->addWidget(petpanel::label(QStringLiteral("每周写作约定"), 16, palette.ink(), QFont::DemiBold));
    column->addWidget(petpanel::label(w.weekStart + QStringLiteral(" — ") + w.weekEnd + QStringLiteral(" · 北京时间"), 12,
                                      palette.mutedInk()));
    column->addWidget(petpanel::label(QStringLiteral("本周已达标 ") + QString::number(w.completedDays)
                                          + QStringLiteral(" 天 · 累计 ") + QString::number(w.completedWeeks)
                                          + QStringLiteral(" 周"),
                                      13, palette.ink()));
    auto *cells = new JournalWrapRow(6);
    // Index 0 to 6 is both the day's place in the week and its bit in the qualified mask, so the
    // order of the cells must not change.
    for (int i = 0; i < 7; ++i) {
        auto *cell = new PetWeeklyDayCell(w, i);
        cells->add(cell);
        m_cells << cell;
    }
    column->addWidget(cells);
    column->addWidget(petpanel::label(QStringLiteral("周内写满 ") + QString::number(w.requiredDays)
                                          + QStringLiteral(" 天，每天完成首档（当前 ") + QString::number(w.dailyWords)
                                          + QStringLiteral(" 字）。不要求连续。"),
                                      12, palette.mutedInk()));
    column->addWidget(
        petpanel::label(petWeeklyRewardLine(w), 13, w.grantedAt < 1 ? palette.mutedInk() : palette.ink()));
    if (const QString previous = petWeeklyPreviousLine(w); !previous.isEmpty())
        column->addWidget(petpanel::label(previous, 12, palette.mutedInk()));
    if (!w.milestones.isEmpty()) {
        // A tap leads back into build(), which retires the very row that was tapped. The callback
        // holds a QPointer, which turns null if the panel is destroyed first.
        const QPointer<PetWeeklyWritingPanel> self(this);
        column->addWidget(journalPressableRow(
            QStringLiteral("坚持的小礼"), m_state->expanded ? QStringLiteral("收起") : QStringLiteral("查看"),
            QStringLiteral("坚持的小礼，") + (m_state->expanded ? QStringLiteral("收起") : QStringLiteral("展开")),
            [self] {
                if (self) self->setExpanded(!self->m_state->expanded);
            },
            &m_toggle, 14, false));
        if (m_state->expanded) {
            // Milestones are built only while expanded, so collapsing removes their widgets
            // instead of hiding them.
            for (const PetKeepsakeRewardEntity &m : w.milestones) {
                auto *head = new QWidget;
                auto *row = new QHBoxLayout(head);
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(petpanel::label(m.title, 13, palette.ink(), QFont::Bold, false));
                row->addWidget(petpanel::label(petWeeklyMilestoneState(m), 12,
                                               m.grantedAt < 1 ? palette.mutedInk() : palette.accent(), QFont::Normal,
                                               false));
                row->addStretch(1);
                column->addWidget(head);
                column->addWidget(petpanel::label(petWeeklyMilestoneGift(m), 12, palette.mutedInk()));
            }
        }
    }
    column->addWidget(petpanel::label(QStringLiteral("累计达标周不会因中断清零。托管、待复活期间的有效码字也计入。"), 12,
                                      palette.mutedInk()));
    // Adding the content to the layout gives it a parent before show(); a widget shown without a
    // parent would open as a window of its own.
    m_layout->addWidget(content);
    content->show();
}

// ---- keepsake rewards ----

QString PetKeepsakeRewards::headerText(const QList<PetKeepsakeRewardEntity> &rewards, bool expanded)
{
    const qsizetype received = std::count_if(rewards.begin(), rewards.end(), [](const auto &r) { return r.grantedAt > 0; });
    return QString::number(received) + QStringLiteral("/") + QString::number(rewards.size()) + QStringLiteral(" · ")
           + (expanded ? QStringLiteral("收起") : QStringLiteral("查看"));
}

// The longer wording for the same header: it leaves out the total and names the action "展开" where
// the visible text says "查看".
QString PetKeepsakeRewards::headerLabel(const QList<PetKeepsakeRewardEntity> &rewards, bool expanded)
{
    const qsizetype received = std::count_if(rewards.begin(), rewards.end(), [](const auto &r) { return r.grantedAt > 0; });
    return QStringLiteral("相伴小礼，已送达 ") + QString::number(received) + QStringLiteral(" 份，")
           + (expanded ? QStringLiteral("收起") : QStringLiteral("展开"));
}

PetKeepsakeRewards::PetKeepsakeRewards(QList<PetKeepsakeRewardEntity> rewards,
                                       std::function<void(const PetKeepsakeRewardEntity &)> onOpenCollection,
                                       std::optional<QString> revealKey,
                                       std::shared_ptr<PetKeepsakeRewardsState> state, QWidget *parent)
    : QWidget(parent), m_rewards(std::move(rewards)), m_onOpenCollection(std::move(onOpenCollection)),
      m_revealKey(std::move(revealKey)), m_state(state ? std::move(state) : std::make_shared<PetKeepsakeRewardsState>())
{
    // The reveal must come before build(), because it only changes the state that build() reads.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    revealInitialReward();
    build();
}

// Opens the block at the targeted reward at most once per shared state, so a later panel with that
// state keeps the filter chosen since. If the key matches no reward the flag stays unset, and a
// later panel that does have the reward can still reveal it.
void PetKeepsakeRewards::revealInitialReward()
{
    if (!m_revealKey || m_state->revealed) return;
    const std::optional<PetKeepsakeReveal> reveal = petKeepsakeReveal(m_rewards, *m_revealKey);
    if (!reveal) return;
    m_state->expanded = true;
    m_state->filter = reveal->filter;
    m_state->shown = reveal->shown;
    m_state->revealed = true;
}

// Only the expanded flag changes; the filter and the number of shown rewards are kept for the next
// opening.
void PetKeepsakeRewards::toggle()
{
    m_state->expanded = !m_state->expanded;
    build();
}

// The count starts again at one batch, so a list grown by showMore() does not carry its length
// over to another filter.
void PetKeepsakeRewards::selectFilter(const QString &filter)
{
    m_state->filter = filter;
    m_state->shown = kBatch;
    build();
}

// Rebuilds header, tabs, rewards and buttons from m_rewards and m_state. The handlers below change
// the state first and then call this again.
void PetKeepsakeRewards::build()
{
    petpanel::retire(m_content);
    // These point into the retired content. They stay null when their widget is not built this
    // time, for example m_more when nothing is left to show.
    m_header = nullptr;
    m_anchor = nullptr;
    m_more = nullptr;
    m_shownKeys.clear();
    if (m_rewards.isEmpty()) {
        setVisible(false);
        return;
    }
    const PetScenePalette palette = PetScenePalette::current();
    QVBoxLayout *column = nullptr;
    QWidget *content = petpanel::column(&column, QMargins(0, 4, 0, 12), 8);
    m_content = content;
    // Every handler below captures this guarded pointer, since a handler may be called after the
    // block itself is gone.
    const QPointer<PetKeepsakeRewards> self(this);
    column->addWidget(journalPressableRow(
        QStringLiteral("相伴小礼"), headerText(m_rewards, m_state->expanded), headerLabel(m_rewards, m_state->expanded),
        [self] {
            if (self) self->toggle();
        },
        &m_header, 14, true));
    if (m_state->expanded) {
        column->addWidget(petpanel::label(QStringLiteral("首次达成自动送达，外观在装扮中查看。"), 12, palette.mutedInk()));
        column->addWidget(petJournalFilterTabs(petKeepsakeFilters(), petKeepsakeFilterLabel, m_state->filter,
                                               [self](const QString &filter) {
                                                   if (self) self->selectFilter(filter);
                                               }));
        // Filtering and sorting come before the cut to `shown`, so the limit applies to the order
        // on screen.
        const QList<PetKeepsakeRewardEntity> visible = petVisibleRewards(m_rewards, m_state->filter);
        if (visible.isEmpty()) column->addWidget(petJournalEmptyLine(QStringLiteral("这里还没有记录")));
        // `shown` may exceed the list: with 12 shown and 9 visible, 9 blocks are built and the
        // button below is left out.
        for (int i = 0; i < visible.size() && i < m_state->shown; ++i) {
            const PetKeepsakeRewardEntity &r = visible[i];
            const bool granted = r.grantedAt > 0;
            QVBoxLayout *b = nullptr;
            QWidget *block = petpanel::column(&b, QMargins(0, 6, 0, 6), 4);
            auto *head = new QHBoxLayout;
            head->addWidget(petpanel::label(r.title, 14, palette.ink(), QFont::Bold, false));
            head->addWidget(petpanel::label(granted ? QStringLiteral("已送达") : QStringLiteral("未达成"), 12,
                                            granted ? palette.accent() : palette.mutedInk(), QFont::Normal, false));
            head->addStretch(1);
            b->addLayout(head);
            b->addWidget(petpanel::label(r.requirement + QStringLiteral(" · ") + r.itemName + QStringLiteral(" ×")
                                             + QString::number(r.quantity),
                                         12, palette.ink()));
            if (!granted && !r.progressText.isEmpty()) b->addWidget(petpanel::label(r.progressText, 12, palette.ink()));
            if (r.fallback) b->addWidget(petpanel::label(r.replacementNote, 12, palette.mutedInk()));
            if (!granted && !r.missingCodes.isEmpty()) {
                // The handler needs its own copy, because r refers into `visible`, which ends with
                // this call long before a tap.
                const PetKeepsakeRewardEntity reward = r;
                b->addWidget(new PetGameButton(QStringLiteral("查看缺少的外观"),
                                               [self, reward] {
                                                   if (self && self->m_onOpenCollection) self->m_onOpenCollection(reward);
                                               }),
                             0, Qt::AlignLeft);
            }
            // The anchor is set only if the targeted reward is among the blocks built now; a
            // collapsed block, another filter or a shorter list leaves it null.
            if (m_revealKey && r.key == *m_revealKey) m_anchor = block;
            m_shownKeys << r.key;
            column->addWidget(block);
        }
        // With 14 visible and 12 shown the button remains; at 14 or more shown it goes.
        if (m_state->shown < visible.size()) {
            m_more = new PetGameButton(QStringLiteral("再看 6 项"), [self] {
                if (self) self->showMore();
            });
            column->addWidget(m_more, 0, Qt::AlignHCenter);
        }
    }
    m_layout->addWidget(content);
    content->show();
    setVisible(true);
}

// The count is not capped at the list's length here, as build() stops at the end of the list
// anyway.
void PetKeepsakeRewards::showMore()
{
    m_state->shown += kBatch;
    build();
}
