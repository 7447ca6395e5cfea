/*
 * Supplies the tap area, painted button, top bar and tints that dialogs share, with two helpers
 * for refilling a layout. The tints are the theme's title colour at an alpha picked by dark or
 * light mode. The button reads its colours at each paint, while the top bar takes its title colour
 * once, when built. A rebuild may delete the widget whose click asked for it, which is why
 * DeferredRebuild posts the work and does not run it in place.
 */
#include "widget/decoration/user_center_parts.h"

#include "core/clock.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor userCenterTitleAt(double dark, double light)
{
    QColor c = ThemeUtil::titleColor();
    // This replaces the alpha of the title colour and does not multiply it: with 0.82 and 0.86,
    // dark mode gives an alpha of 0.82.
    c.setAlphaF(ThemeUtil::isDarkMode() ? dark : light);
    return c;
}

} // namespace

void clearLayoutWidgets(QLayout *layout)
{
    // takeAt(0) moves the remaining items down and returns null once the layout is empty, which
    // ends the loop.
    while (QLayoutItem *old = layout->takeAt(0)) {
        // widget() is null for a spacer, and deleting null does nothing.
        delete old->widget();
        delete old;
    }
}

void DeferredRebuild::request()
{
    // Three requests before the posted call runs lead to one rebuild.
    if (m_pending) return;
    m_pending = true;
    core::Scheduler::instance().post(
        [this] {
            // Cleared before the rebuild, so a request made during it posts another turn and is
            // not lost.
            m_pending = false;
            m_rebuild();
        },
        m_context);
}

UserCenterTapWidget::UserCenterTapWidget(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    if (m_onTap) setCursor(Qt::PointingHandCursor);
}

void UserCenterTapWidget::tap()
{
    if (m_onTap) m_onTap();
}

void UserCenterTapWidget::mouseReleaseEvent(QMouseEvent *e)
{
    // Dragging out of the widget before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->pos())) tap();
}

QColor UserCenterColors::softFill()
{
    return userCenterTitleAt(0.10, 0.06);
}

QColor UserCenterColors::accentBorder()
{
    return userCenterTitleAt(0.18, 0.12);
}

QColor UserCenterColors::buttonHover()
{
    return userCenterTitleAt(0.82, 0.86);
}

UserCenterButton::UserCenterButton(const QString &label, QSize size, int pixelSize, QWidget *parent)
    : QAbstractButton(parent), m_pixelSize(pixelSize)
{
    setText(label);
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
}

void UserCenterButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

void UserCenterButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UserCenterButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UserCenterButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first because m_hover can still be true when the button is disabled under
    // the pointer.
    const QColor fill = !isEnabled() ? ThemeUtil::containerSeparatorColor()
                        : m_hover    ? UserCenterColors::buttonHover()
                                     : ThemeUtil::titleColor();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    p.setPen(isEnabled() ? ThemeUtil::containerColor() : ThemeUtil::subtitleColor());
    p.setFont(ThemeUtil::uiFont(m_pixelSize, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, text());
}

UserCenterTopBar::UserCenterTopBar(const QString &title, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 0, 0);
    auto *label = PlainTextLabel::create(title, ThemeUtil::uiFont(16, QFont::Medium), ThemeUtil::titleColor());
    // The stretch of 1 gives the title all the spare width, which keeps the close button at the
    // right edge.
    row->addWidget(label, 1);
    m_close = new DialogCloseButton(40, std::move(onClose), 8);
    row->addWidget(m_close, 0, Qt::AlignTop);
    setFixedHeight(44);
}
