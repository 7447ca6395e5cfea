/*
 * Draws the split dialog's text and icon buttons by hand and ties their enabled state to whether
 * an action is set. Setting an action updates the enabled state, the cursor and the picture
 * together, and a click runs the stored action. Selection and emphasis change only how the text
 * button looks and measures, not whether it can be pressed.
 */
#include "pages/book/split/chapter_split_buttons.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>


ChapterSplitAction::ChapterSplitAction(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    // Focus comes by the Tab key and not by a click, so the dotted frame appears only for keyboard
    // users.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            // The action may call setOnPressed and replace m_action; running a copy keeps the
            // function alive until it returns.
            auto action = m_action;
            action();
        }
    });
    applyState();
}

void ChapterSplitAction::setOnPressed(std::function<void()> action)
{
    m_action = std::move(action);
    applyState();
}

void ChapterSplitAction::setLabel(const QString &label)
{
    if (text() == label) return;
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void ChapterSplitAction::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    // The selected label is drawn in a heavier font, so its width hint changes too.
    updateGeometry();
    update();
}

void ChapterSplitAction::setPrimary(bool primary)
{
    if (m_primary == primary) return;
    m_primary = primary;
    updateGeometry();
    update();
}

void ChapterSplitAction::applyState()
{
    setEnabled(bool(m_action));
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ChapterSplitAction::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Qt also sends this event when a parent widget is enabled or disabled, which applyState would
    // not notice.
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QFont ChapterSplitAction::labelFont() const
{
    return ThemeUtil::uiFont(13, m_selected || m_primary ? QFont::DemiBold : QFont::Normal);
}

QSize ChapterSplitAction::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // The added 24 and 14 pixels are the 12 and 7 pixel insets that paintEvent takes off each
    // side. A font height of 18 gives 32 and is raised to 34; a height of 22 gives 36.
    return {metrics.horizontalAdvance(text()) + 24, std::max(34, metrics.height() + 14)};
}

void ChapterSplitAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QColor textColor = enabled ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor();
    if (m_primary) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // A disabled primary button keeps its shape but takes the page background, and its text
        // stays in the disabled colour.
        p.fillPath(path, enabled ? ThemeUtil::titleColor() : ThemeUtil::pageBgColor());
        if (enabled) textColor = ThemeUtil::containerColor();
    }
    p.setFont(labelFont());
    p.setPen(textColor);
    const QRect inner = rect().adjusted(12, 7, -12, -7);
    // Elided because a layout may still give the button less width than its hint.
    p.drawText(inner, Qt::AlignCenter, QFontMetrics(labelFont()).elidedText(text(), Qt::ElideRight, inner.width()));
    // In a button 34 pixels high the bar covers pixel rows 30 and 31.
    if (m_selected) p.fillRect(QRect(12, height() - 4, width() - 24, 2), ThemeUtil::titleColor());
    if (hasFocus()) {
        p.setPen(QPen(ThemeUtil::mutedTextColor(), 1, Qt::DotLine));
        // drawRect reaches one pixel past the rectangle's size, hence -2 on the far sides: at 34
        // pixels the frame runs from 1 to 32.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

ChapterSplitIconAction::ChapterSplitIconAction(const QString &label, const QString &iconPath, QWidget *parent)
    : QAbstractButton(parent), m_iconPath(iconPath)
{
    setAccessibleName(label);
    setFixedSize(34, 34);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) {
            auto action = m_action;
            action();
        }
    });
    // Starts without an action, so the button is disabled until a caller sets one.
    setOnPressed({});
}

void ChapterSplitIconAction::setOnPressed(std::function<void()> action)
{
    m_action = std::move(action);
    // Same rule as in ChapterSplitAction: an empty function disables the button.
    setEnabled(bool(m_action));
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ChapterSplitIconAction::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChapterSplitIconAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    SvgAssetWidget::paint(p, QRectF(rect()), m_iconPath, 12.0,
                          isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
    if (hasFocus()) {
        p.setPen(QPen(ThemeUtil::mutedTextColor(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}
