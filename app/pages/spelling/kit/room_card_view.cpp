/*
 * Paints the rooms' cards, clears their rows for rebuilding and shares one close callback between
 * the title row's icon and the Return and Enter keys.
 */
#include "pages/spelling/kit/room_card_view.h"

#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

void roomPaintCard(QWidget *card, double radius)
{
    QPainter p(card);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(card->rect()), radius, radius);
}

void roomRemoveRows(QBoxLayout *rows, int head, int tail)
{
    // Taking at `head` each time moves the next item into that place. With five items, head 1 and
    // tail 1, index 1 is taken three times, and the first and last items stay.
    while (rows->count() > head + tail) {
        QLayoutItem *item = rows->takeAt(head);
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the widget alive until the event loop runs, so hiding it takes
            // the old row off the screen at once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

RoomCardView::RoomCardView(double radius, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_onClose(std::move(onClose))
{
}

QHBoxLayout *RoomCardView::titleRow(const QString &title, const QString &closeName) const
{
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(PlainTextLabel::create(title, ThemeUtil::uiFont(17, QFont::DemiBold), ThemeUtil::titleColor()), 1);
    auto *close = new HoverCloseIcon([onClose = m_onClose] {
        if (onClose) onClose();
    });
    close->setObjectName(closeName);
    top->addWidget(close);
    return top;
}

void RoomCardView::paintEvent(QPaintEvent *)
{
    roomPaintCard(this, m_radius);
}

void RoomCardView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_onClose) m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}
