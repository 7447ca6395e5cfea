/*
 * Draws the hidden badge, a one-line title with that badge behind it, and the text button that
 * opens the batch menu. The badge's size and look come from two static functions, sizeFor and
 * paint, shared by the standalone badge, the overlay above a child and the title, so a change
 * there moves them together. The badge and title setters store the text, then ask for a new layout
 * and a repaint; colours are read from the theme while painting. The button holds a list of ids,
 * and mouse and keyboard both end in activate, which hands that list to ContentVisibilityMenus.
 */
#include "widget/visibility/content_visibility_marks.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/custom_popover_menu.h"
#include "widget/visibility/content_visibility_menus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Measuring and painting must both use this font, or the width from sizeFor would no longer match
// the text drawn into it.
QFont visibilityBadgeFont()
{
    return ThemeUtil::uiFont(ContentVisibilityBadge::kTextSize, QFont::Medium);
}

// The label laid over a badge's child: painted above it, letting the mouse through.
class VisibilityBadgeOverlay final : public QWidget {
public:
    // The badge is the Qt parent as well as the source of the label, so it owns the overlay and
    // m_badge stays valid while the overlay lives.
    explicit VisibilityBadgeOverlay(ContentVisibilityBadge *badge) : QWidget(badge), m_badge(badge)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The label is read afresh on each paint, so nothing has to be copied here when it
        // changes. width() is what resizeEvent granted, so a label cut there is elided here.
        ContentVisibilityBadge::paint(p, QPointF(0, 0), m_badge->label(), width());
    }

private:
    ContentVisibilityBadge *m_badge;
};

} // namespace

// ---- the badge -----------------------------------------------------------------------

ContentVisibilityBadge::ContentVisibilityBadge(QString label, QWidget *child, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_child(child)
{
    if (m_child) {
        m_child->setParent(this);
        // A widget of its own is needed because Qt paints children over their parent: a label
        // painted by the badge itself would vanish under the child.
        m_overlay = new VisibilityBadgeOverlay(this);
        m_overlay->raise();
    }
    setLabel(m_label);
}

void ContentVisibilityBadge::setLabel(const QString &label)
{
    m_label = label;
    AccessibleInfo::setLabel(this, label);
    if (m_overlay) {
        m_overlay->setVisible(!m_label.isEmpty());
        // The overlay's width depends on the text, but a new label alone brings no resize event,
        // so the placement is run by hand. Null works because resizeEvent never reads its
        // argument.
        resizeEvent(nullptr);
    }
    updateGeometry();
    update();
}

// The height depends on constants only: ceil(11 * 1.2) = 14, plus 2 * 2, gives 18. The width is
// the text's advance rounded up plus 12, then capped: an advance of 32.4 gives 33 + 12 = 45, or 30
// when maxWidth is 30. A negative maxWidth counts as 0.
QSizeF ContentVisibilityBadge::sizeFor(const QString &label, double maxWidth)
{
    if (label.isEmpty()) return QSizeF(0, 0);
    const QFontMetricsF metrics(visibilityBadgeFont());
    const double height = std::ceil(kTextSize * kLineHeight) + 2 * kPaddingY;
    const double width = std::min(std::ceil(metrics.horizontalAdvance(label)) + 2 * kPaddingX, std::max(0.0, maxWidth));
    return QSizeF(width, height);
}

QRectF ContentVisibilityBadge::paint(QPainter &p, QPointF topLeft, const QString &label, double maxWidth)
{
    if (label.isEmpty()) return QRectF();
    // The painter belongs to the caller, which gets its font, pen and brush back through the
    // restore below.
    p.save();
    const QFont font = visibilityBadgeFont();
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF mark(topLeft, sizeFor(label, maxWidth));
    QColor border = ThemeUtil::titleColor();
    border.setAlphaF(ThemeUtil::isDarkMode() ? 0.16 : 0.12);
    p.setPen(QPen(border, 0.5));
    p.setBrush(ThemeUtil::containerColor());
    // A pen is centred on its path, so pulling the edges in by 0.25 keeps the whole 0.5 wide
    // border inside the mark.
    p.drawRoundedRect(mark.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);
    QColor text = ThemeUtil::titleColor();
    text.setAlphaF(0.76);
    p.setPen(text);
    // A mark 30 wide leaves 18 for the text. Under 12 the box width turns negative, hence the
    // clamp to 0 before eliding.
    const QRectF textBox = mark.adjusted(kPaddingX, 0, -kPaddingX, 0);
    p.drawText(textBox, Qt::AlignCenter, metrics.elidedText(label, Qt::ElideRight, std::max(0.0, textBox.width())));
    p.restore();
    return mark;
}

QSize ContentVisibilityBadge::sizeHint() const
{
    if (m_child) return m_child->sizeHint();
    return sizeFor(m_label).toSize();
}

QSize ContentVisibilityBadge::minimumSizeHint() const
{
    if (m_child) return m_child->minimumSizeHint();
    // Width 0 lets a layout squeeze the badge below its text, which paint then elides; the height
    // is not given up.
    return QSize(0, sizeFor(m_label).toSize().height());
}

void ContentVisibilityBadge::paintEvent(QPaintEvent *)
{
    if (m_child) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QPointF(0, 0), m_label, width());
}

void ContentVisibilityBadge::resizeEvent(QResizeEvent *)
{
    if (!m_child) return;
    m_child->setGeometry(rect());
    if (m_overlay) {
        // A widget 100 wide leaves the label at most 88, the inset of 6 being kept on both sides.
        const QSizeF size = sizeFor(m_label, std::max(0.0, width() - 2 * kInset));
        m_overlay->setGeometry(QRectF(QPointF(kInset, kInset), size).toAlignedRect());
        // Puts the label back on top in case the child was raised since the last layout.
        m_overlay->raise();
    }
}

// ---- the title -----------------------------------------------------------------------

ContentVisibilityTitle::ContentVisibilityTitle(QString title, QString badgeText, Style style, QWidget *parent)
    : QWidget(parent), m_style(std::move(style))
{
    setTitle(title, badgeText);
}

void ContentVisibilityTitle::setTitle(const QString &title, const QString &badgeText)
{
    m_title = title;
    m_badgeText = badgeText;
    AccessibleInfo::setLabel(this, badgeText.isEmpty() ? title : title + QLatin1Char(' ') + badgeText);
    updateGeometry();
    update();
}

// The badge is served first; the title takes the rest, but no more than its text needs. With a
// badge of 45 and the gap of 6, a widget 100 wide gives an 80 wide title 49, while a 30 wide title
// keeps 30 and the badge follows it directly.
double ContentVisibilityTitle::titleWidth() const
{
    const double badge = m_badgeText.isEmpty() ? 0 : ContentVisibilityBadge::sizeFor(m_badgeText).width() + kGap;
    // Rounded up so that a title with enough room is not elided over a fraction of a pixel.
    const double natural = std::ceil(QFontMetricsF(m_style.font).horizontalAdvance(m_title));
    return std::max(0.0, std::min(natural, width() - badge));
}

QString ContentVisibilityTitle::shownTitle() const
{
    return QFontMetricsF(m_style.font).elidedText(m_title, Qt::ElideRight, titleWidth());
}

QSize ContentVisibilityTitle::sizeHint() const
{
    const QFontMetricsF metrics(m_style.font);
    double width = std::ceil(metrics.horizontalAdvance(m_title));
    double height = std::ceil(metrics.height());
    if (!m_badgeText.isEmpty()) {
        const QSizeF badge = ContentVisibilityBadge::sizeFor(m_badgeText);
        width += kGap + badge.width();
        height = std::max(height, badge.height());
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// Reserves the badge and its gap only: the title can be elided down to nothing, whereas paintEvent
// draws the badge at full width.
QSize ContentVisibilityTitle::minimumSizeHint() const
{
    const QSizeF badge = ContentVisibilityBadge::sizeFor(m_badgeText);
    const double width = m_badgeText.isEmpty() ? 0 : badge.width() + kGap;
    return QSize(int(std::ceil(width)), sizeHint().height());
}

void ContentVisibilityTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_style.font);
    p.setPen(m_style.color.value_or(ThemeUtil::titleColor()));
    const double shownWidth = titleWidth();
    p.drawText(QRectF(0, 0, shownWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    if (m_badgeText.isEmpty()) return;
    const QSizeF badge = ContentVisibilityBadge::sizeFor(m_badgeText);
    ContentVisibilityBadge::paint(p, QPointF(shownWidth + kGap, (height() - badge.height()) / 2), m_badgeText);
}

// ---- the batch button ----------------------------------------------------------------

ContentVisibilityBatchButton::ContentVisibilityBatchButton(QString targetType, QStringList selectedIds, QWidget *parent)
    : QWidget(parent), m_targetType(std::move(targetType))
{
    setObjectName(QStringLiteral("contentVisibilityBatchButton"));
    // Focus comes by Tab only, so a click runs the action without taking the keyboard focus from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, QString::fromUtf8(kText));
    setSelectedIds(selectedIds);
}

void ContentVisibilityBatchButton::setSelectedIds(const QStringList &ids)
{
    m_selectedIds = ids;
    applyCursor();
    update();
}

void ContentVisibilityBatchButton::applyCursor()
{
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ContentVisibilityBatchButton::activate()
{
    // The mouse and key handlers call this without looking at the selection, so the empty case has
    // to stop here; batch would build its entries for an empty list too.
    if (!isActive()) return;
    CustomPopoverMenu menu;
    // The entries keep their own copy of the ids, so a selection that changes while the menu is
    // open does not alter what a tap acts on.
    menu.items = ContentVisibilityMenus::batch(m_targetType, m_selectedIds);
    menu.anchorContext = this;
    menu.itemHeight = kMenuItemHeight;
    menu.width = kMenuWidth;
    menu.show();
}

QSize ContentVisibilityBatchButton::sizeHint() const
{
    const QFontMetricsF metrics(ThemeUtil::uiFont(kTextSize));
    return QSize(int(std::ceil(metrics.horizontalAdvance(QString::fromUtf8(kText)))) + 4,
                 int(std::ceil(metrics.height())) + 8);
}

void ContentVisibilityBatchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(ThemeUtil::uiFont(kTextSize));
    p.setPen(isActive() ? ThemeUtil::titleColor() : ThemeUtil::subtitleColor());
    p.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(kText));
}

void ContentVisibilityBatchButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void ContentVisibilityBatchButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that a parent can handle
    // them.
    QWidget::keyPressEvent(event);
}
