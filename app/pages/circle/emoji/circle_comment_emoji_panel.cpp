/*
 * Shows the given packs as a row of chips above a scrolling grid of the chosen pack's emoji. Each
 * pack change goes through `rebuild`, which throws away all child widgets and creates new ones,
 * then calls `layoutGrid` to place the cells. A change of width only repeats `layoutGrid`, which
 * takes its numbers from the static `gridFor`. A click on a cell passes its emoji to m_onSelect
 * and leaves the panel as it is.
 */
#include "pages/circle/emoji/circle_comment_emoji_panel.h"

#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/emoji/circle_comment_emoji_image.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kEmojiPanelMaxHeight = 220;

// One emoji of the grid: the picture, under it the label for a sticker.
class CircleEmojiCell : public CircleHoverButton {
public:
    CircleEmojiCell(const CircleCommentEmoji &emoji, QWidget *parent) : CircleHoverButton(parent), m_emoji(emoji)
    {
        setAccessibleName(emoji.label());
        setText(emoji.label());
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the cell, but a click does not give it focus.
        setFocusPolicy(Qt::TabFocus);
    }
    void setSide(double side) { m_side = side; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovered()) circlePaintWash(p, *this, ThemeUtil::pageBgColor(), 6);
        // Limits the picture to the cell, so it still fits when the cell is smaller than the side
        // it was given.
        const double side = std::min(m_side, double(std::min(width(), height())));
        if (!m_emoji.isSticker()) {
            CircleCommentEmojiImage::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_emoji,
                                           devicePixelRatioF());
            return;
        }
        CircleCommentEmojiImage::paint(p, QRectF((width() - side) / 2, 4, side, side), m_emoji, devicePixelRatioF());
        QFont font = ThemeUtil::uiFont(11);
        const TextBlock label(m_emoji.label(), width() - 8, {font, 1.3, 2, true, Qt::AlignHCenter});
        // The label starts 4 px below the picture, which itself starts 4 px from the top. These
        // gaps and the two-line limit must agree with the row height in gridFor.
        label.paint(p, QRectF(4, 4 + side + 4, width() - 8, label.height()), ThemeUtil::titleColor());
    }

private:
    CircleCommentEmoji m_emoji;
    double m_side = 30;
};

} // namespace

// With 32 inline emoji at a width of 360, 8 columns fit, the side is 45 - 8 = 37 cut to 30, and 4
// rows of 40 plus 8 give a height of 168. With 24 stickers at a width of 400 and a text scale of
// 1, there are 4 columns, a side of 80, rows of 120.6 and 6 rows, so the height is cut to 220 and
// the grid scrolls.
CircleCommentEmojiPanel::Grid CircleCommentEmojiPanel::gridFor(double width, bool stickers, int count, double textScale)
{
    Grid g;
    // At least one column, even when the width is below one cell, since the next lines divide by
    // the column count.
    g.columns = std::clamp(int(std::floor(width / (stickers ? 96.0 : 44.0))), 1, 8);
    g.side = std::clamp(width / g.columns - 8, 0.0, stickers ? 80.0 : 30.0);
    // For stickers the 12 is three gaps of 4 px, above the picture, below it and under the label;
    // the rest is two lines of 11 px text at line height 1.3.
    g.rowHeight = stickers ? g.side + 12 + 2 * 1.3 * textScale * 11 : 40;
    g.rows = (count + g.columns - 1) / g.columns;
    g.height = std::min(kEmojiPanelMaxHeight, g.rows * g.rowHeight + 8);
    return g;
}

CircleCommentEmojiPanel::CircleCommentEmojiPanel(QList<CircleCommentEmojiPack> packs,
                                                 std::function<void(const CircleCommentEmoji &)> onSelect,
                                                 QWidget *parent)
    : QWidget(parent), m_packs(std::move(packs)), m_onSelect(std::move(onSelect))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 6, 0, 0);
    m_column->setSpacing(6);
    rebuild();
}

// Falls back to the first pack while nothing is selected or the selected id is not among the
// packs; null only when there are no packs. The pointer refers into m_packs.
const CircleCommentEmojiPack *CircleCommentEmojiPanel::shownPack() const
{
    if (m_packs.isEmpty()) return nullptr;
    for (const CircleCommentEmojiPack &pack : m_packs)
        if (pack.id() == m_selected) return &pack;
    return &m_packs.first();
}

void CircleCommentEmojiPanel::selectPack(const QString &packId)
{
    m_selected = packId;
    rebuild();
}

QList<QWidget *> CircleCommentEmojiPanel::cells() const
{
    return m_cells;
}

void CircleCommentEmojiPanel::rebuild()
{
    // Runs from a chip's own click, so the old widgets are hidden at once but deleted later, when
    // the click has been handled. Deleting the item frees only the layout's entry, not the widget;
    // a stretch has no widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old cells go with their scroll area, so the pointers are dropped here. The null m_scroll
    // also makes layoutGrid do nothing when no pack is shown.
    m_cells.clear();
    m_scroll = nullptr;
    m_gridBox = nullptr;
    const CircleCommentEmojiPack *pack = shownPack();
    if (!pack) {
        m_column->addWidget(PlainTextLabel::create(QStringLiteral("暂无可用表情"), ThemeUtil::uiFont(12),
                                                   ThemeUtil::subtitleColor()));
        return;
    }
    if (m_packs.size() == 1) {
        auto *label = PlainTextLabel::create(pack->label(), ThemeUtil::uiFont(12, QFont::Medium), ThemeUtil::titleColor());
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_column->addWidget(label);
    } else {
        auto *chips = new QScrollArea;
        chips->setFrameShape(QFrame::NoFrame);
        chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        chips->setFixedHeight(36);
        auto *row = new QWidget;
        QHBoxLayout *rowLayout = circleRow(row, QMargins(0, 0, 0, 0), 4);
        for (const CircleCommentEmojiPack &each : std::as_const(m_packs)) {
            // The callback captures a copy of the id, as it runs long after this loop has ended.
            const QString id = each.id();
            rowLayout->addWidget(new CircleCommentAction(
                {each.label(), {}, [this, id] { selectPack(id); }, id == pack->id(), true}));
        }
        rowLayout->addStretch(1);
        chips->setWidget(row);
        chips->setWidgetResizable(true);
        m_column->addWidget(chips);
    }
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutGrid sets the grid's size itself; a resizable widget would be stretched by the scroll
    // area instead.
    m_scroll->setWidgetResizable(false);
    QPalette transparent = m_scroll->palette();
    transparent.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(transparent);
    m_gridBox = new QWidget;
    m_gridBox->setPalette(transparent);
    for (const CircleCommentEmoji &emoji : pack->emojis()) {
        auto *cell = new CircleEmojiCell(emoji, m_gridBox);
        connect(cell, &QAbstractButton::clicked, this, [this, emoji] {
            // An empty std::function would throw when called, so a panel without a handler ignores
            // clicks.
            if (m_onSelect) m_onSelect(emoji);
        });
        m_cells << cell;
    }
    m_scroll->setWidget(m_gridBox);
    m_column->addWidget(m_scroll);
    m_column->addStretch(1);
    layoutGrid();
}

void CircleCommentEmojiPanel::layoutGrid()
{
    const CircleCommentEmojiPack *pack = shownPack();
    if (!pack || !m_scroll) return;
    // The first emoji decides the layout for the whole pack, so a pack should not mix inline emoji
    // and stickers.
    const bool stickers = !pack->emojis().isEmpty() && pack->emojis().first().isSticker();
    const double width = std::max(1, this->width());
    m_grid = gridFor(width, stickers, int(m_cells.size()));
    const double cellWidth = width / m_grid.columns;
    for (int i = 0; i < m_cells.size(); ++i) {
        // The cast holds because rebuild puts nothing but CircleEmojiCell objects into m_cells.
        auto *cell = static_cast<CircleEmojiCell *>(m_cells[i]);
        cell->setSide(m_grid.side);
        const int r = i / m_grid.columns;
        const int c = i % m_grid.columns;
        // Each position is rounded from the exact product, so errors don't add up: with a cell
        // width of 100.75 the columns start at 0, 101, 202 and 302. The 4 px above the first row
        // are half of the 8 added to the grid's height.
        cell->setGeometry(qRound(c * cellWidth), qRound(4 + r * m_grid.rowHeight), qRound(cellWidth), qRound(m_grid.rowHeight));
    }
    m_gridBox->setFixedSize(qRound(width), qRound(m_grid.rows * m_grid.rowHeight + 8));
    m_scroll->setFixedHeight(qRound(m_grid.height));
}

void CircleCommentEmojiPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the width affects the grid. layoutGrid sets the scroll area's height, so reacting to
    // height changes as well would repeat the layout for its own result.
    if (event->oldSize().width() != event->size().width()) layoutGrid();
}
