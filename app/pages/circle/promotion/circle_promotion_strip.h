#pragma once

// The running promotions above the regular feed: one card per promoted post, in the
// order of the list, stretched to the full width; nothing at all (no height) while the
// list is empty. It holds no state: the page builds a new strip whenever the list of
// promotions changes.

#include "entity/circle/circle_post_entity.h"

#include <QWidget>

#include <functional>
#include <memory>

class CirclePromotionController;

class CirclePromotionStrip : public QWidget {
public:
    using ItemBuilder = std::function<QWidget *(const std::shared_ptr<CirclePostEntity> &post)>;

    CirclePromotionStrip(const CirclePromotionController &controller, const ItemBuilder &itemBuilder,
                         QWidget *parent = nullptr);

    int itemCount() const { return m_count; }

private:
    int m_count = 0;
};
