#include "pages/spelling/list/room_grid_layout.h"

#include "pages/spelling/list/room_card_presentation.h"

#include <QWidget>

#include <cmath>

RoomGridLayout::RoomGridLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

RoomGridLayout::~RoomGridLayout()
{
    qDeleteAll(m_items);
}

void RoomGridLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *RoomGridLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

void RoomGridLayout::clearItems()
{
    // Widgets first hidden and parted from the layout: deleting many children one by one
    // while each asks its layout to update costs more than the layout pass itself.
    const QList<QLayoutItem *> items = std::exchange(m_items, {});
    for (QLayoutItem *item : items) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    invalidate();
}

QSize RoomGridLayout::sizeHint() const
{
    return {int(RoomGridColumns::kNarrowest), heightForWidth(int(RoomGridColumns::kNarrowest))};
}

QSize RoomGridLayout::minimumSize() const
{
    return {0, 0};
}

int RoomGridLayout::heightForWidth(int width) const
{
    if (m_items.isEmpty()) return 0;
    const RoomGridColumns columns = RoomGridColumns::forWidth(width);
    const int rows = int((m_items.size() + columns.count - 1) / columns.count);
    const double gap = RoomGridColumns::kGap;
    return int(std::ceil(rows * RoomGridColumns::kCardHeight + (rows - 1) * gap + gap));
}

void RoomGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const RoomGridColumns columns = RoomGridColumns::forWidth(rect.width());
    m_columns = columns.count;
    m_cardWidth = columns.cardWidth;
    const double gap = RoomGridColumns::kGap;
    const double height = RoomGridColumns::kCardHeight;
    for (int i = 0; i < m_items.size(); ++i) {
        const int row = i / columns.count;
        const int column = i % columns.count;
        // Edges rounded from the exact positions, so the gaps stay even and the last
        // column meets the right edge.
        const int x0 = rect.x() + int(std::lround(column * (columns.cardWidth + gap)));
        const int x1 = rect.x() + int(std::lround(column * (columns.cardWidth + gap) + columns.cardWidth));
        const int y = rect.y() + int(std::lround(row * (height + gap)));
        m_items[i]->setGeometry(QRect(x0, y, x1 - x0, int(height)));
    }
}
