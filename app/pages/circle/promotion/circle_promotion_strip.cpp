/*
 * Fills a column, once and in the constructor, with the cards that the caller's builder makes for
 * the controller's promotions.
 */
#include "pages/circle/promotion/circle_promotion_strip.h"

#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_layout.h"

#include <QVBoxLayout>

CirclePromotionStrip::CirclePromotionStrip(const CirclePromotionController &controller, const ItemBuilder &itemBuilder,
                                           QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = circleColumn(this, QMargins(0, 0, 0, 0), 0);
    for (const CirclePromotionItemEntity &item : controller.items()) {
        if (!item.post) continue;
        // The builder receives a fresh post entity, not the one inside the controller's list.
        QWidget *card = itemBuilder ? itemBuilder(std::make_shared<CirclePostEntity>(*item.post)) : nullptr;
        if (!card) continue;
        column->addWidget(card);
        ++m_count;
    }
    // m_count counts added cards, so items without a post or card also leave the strip collapsed.
    if (m_count == 0) {
        setFixedHeight(0);
        hide();
    }
}
