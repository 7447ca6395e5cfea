/*
 * Draws and wires the small controls that the settings tabs are built from. Chip and SmallButton
 * paint themselves from theme colours and pass activation to a stored callback, which may be
 * empty. The free functions assemble chips, icons and lines on top of them, and a chip's contents
 * go into the layout that row() hands out. Tick marks and captions are fixed at creation, so a tab
 * shows a new state by building new controls.
 */
#include "pages/settings/settings_widgets.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/settings_list_item_widget.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace settings_ui {

Chip::Chip(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
{
    setObjectName(QStringLiteral("settingsChip"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: the chip can be reached from the keyboard, but a click doesn't take the
    // focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(6);
    setFixedHeight(32);
}

void Chip::setBorderColor(std::function<QColor()> color)
{
    // The getter is kept, not its result, so each paint asks for the colour as it is then. An
    // empty getter means no border.
    m_border = std::move(color);
    update();
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path. Moving the box in by half a pixel puts the line
    // exactly on the outermost pixels: a 150 × 32 chip is outlined from 0.5 to 149.5 and from 0.5
    // to 31.5. Without this, half of the line would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_border ? QPen(m_border(), 1) : QPen(Qt::NoPen));
    p.setBrush(m_hovering ? ThemeUtil::pageBgColor() : QColor(Qt::transparent));
    p.drawRoundedRect(box, 5, 5);
}

void Chip::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

void Chip::leaveEvent(QEvent *)
{
    m_hovering = false;
    update();
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release inside the box lets the user cancel by dragging off it. The callback comes
    // last because it may rebuild the tab that holds this chip.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) m_onClick();
}

void Chip::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onClick) {
        m_onClick();
        return;
    }
    // Other keys, and the activation keys of a chip without a callback, go to the base class,
    // which leaves them for the parent.
    QWidget::keyPressEvent(event);
}

SmallButton::SmallButton(const QString &text, std::function<void()> onClick, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // With a fixed policy, layouts use sizeHint() as the exact size, so the caption's width
    // decides the button's width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // clicked covers the mouse and the keyboard, and a disabled button doesn't emit it for either.
    connect(this, &QAbstractButton::clicked, this, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
}

QSize SmallButton::sizeHint() const
{
    QFontMetrics metrics(ThemeUtil::uiFont(12));
    // The 24 pixels are room beside the caption. One 40 wide gives 64 and is raised to 76; one 60
    // wide gives 84. The font must be the one paintEvent() uses, or captions could be cut off.
    return {qMax(76, metrics.horizontalAdvance(text()) + 24), 30};
}

void SmallButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(isEnabled() ? ThemeUtil::containerColor() : ThemeUtil::subtitleColor());
    p.drawText(rect(), Qt::AlignCenter, text());
}

QWidget *separator()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    // Without this the plain widget wouldn't fill itself with the palette's Window colour, and the
    // line would be invisible.
    line->setAutoFillBackground(true);
    auto apply = [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ThemeUtil::containerSeparatorColor());
        line->setPalette(palette);
    };
    apply();
    // Passing line as the context ends the connection when the line is deleted, so apply never
    // runs on a dead pointer.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, line, apply);
    return line;
}

QWidget *heading(const QString &text)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("settingsHeading"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(SettingsListItemWidget::themedLabel(text, 16, &ThemeUtil::titleColor, QFont::Medium));
    column->addWidget(separator());
    return box;
}

QWidget *checkIcon(bool ticked)
{
    auto *icon = new SvgAssetWidget({.assetPath = ticked ? QStringLiteral("assets/svgs/checkbox_fill.svg")
                                                         : QStringLiteral("assets/svgs/checkbox_stroke.svg"),
                                     .width = 16,
                                     .color = ticked ? QColor() : ThemeUtil::subtitleColor()}); // the ticked box keeps its own blue and white
    icon->setFixedSize(16, 16);
    // Only the empty box is tinted with a theme colour, so only it has to follow a theme change.
    if (!ticked)
        QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, icon,
                         [icon] { icon->setColor(ThemeUtil::subtitleColor()); });
    icon->setProperty("ticked", ticked);
    return icon;
}

Chip *checkChip(bool ticked, const QString &text, std::function<void()> onClick)
{
    auto *chip = new Chip(std::move(onClick));
    chip->setAccessibleName(text);
    chip->setProperty("ticked", ticked);
    AccessibleInfo::setRole(chip, QAccessible::CheckBox);
    AccessibleInfo::setLabel(chip, text);
    AccessibleInfo::setChecked(chip, ticked);
    chip->row()->addWidget(checkIcon(ticked));
    chip->row()->addWidget(SettingsListItemWidget::themedLabel(text, 14, &ThemeUtil::titleColor));
    return chip;
}

Chip *selector(const QString &text, int width, std::function<void()> onClick)
{
    auto *chip = new Chip(std::move(onClick));
    chip->setAccessibleName(text);
    chip->setFixedWidth(width);
    chip->setBorderColor([] { return ThemeUtil::subtitleColor(); });
    auto *label = SettingsListItemWidget::themedLabel(text, 14, &ThemeUtil::titleColor);
    label->setObjectName(QStringLiteral("selectorText"));
    // The stretch gives the label all spare width and keeps the arrow at the right edge.
    chip->row()->addWidget(label, 1);
    auto *arrow = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_down.svg"), .width = 12,
                                      .color = ThemeUtil::subtitleColor()});
    arrow->setFixedSize(12, 12);
    chip->row()->addWidget(arrow);
    return chip;
}

} // namespace settings_ui
