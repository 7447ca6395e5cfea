// The pieces of the detail's small dialogs, shared with the moderation and report forms
// and the list's confirmation: the button, the card and the confirmation card.

#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"

#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_enter_card.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// 34 high, radius 8, a 13 medium label.
class CircleDetailDialogButton : public CircleHoverButton {
public:
    // The label has to be set before the width is fixed, because sizeHint() measures text(). The
    // minimum is taken once, so a longer text set later would not widen it.
    CircleDetailDialogButton(const QString &label, bool primary, bool danger) : m_primary(primary), m_danger(danger)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(34);
        setMinimumWidth(sizeHint().width());
    }
    QSize sizeHint() const override
    {
        // Text advance rounded up plus 32, never below 76: an advance of 50.3 gives 51 + 32 = 83,
        // while 26 gives 58 and so 76.
        return QSize(std::max(76, int(std::ceil(TextBlock::advance(circle_detail::font(13, QFont::Medium), text()))) + 32), 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fg;
        if (m_primary) {
            p.setPen(Qt::NoPen);
            // The danger colour applies to a primary button only. Hover is shown on the secondary
            // kind alone.
            p.setBrush(m_danger ? UiStyle::redAccentColor() : ThemeUtil::titleColor());
            fg = ThemeUtil::containerColor();
        } else {
            p.setPen(QPen(CircleStyle::borderColor(), 1));
            p.setBrush(hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
            fg = ThemeUtil::titleColor();
        }
        // The half-pixel inset centres the 1 px pen on the pixel grid, so the outline stays sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setFont(circle_detail::font(13, QFont::Medium));
        p.setPen(fg);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_primary;
    bool m_danger;
};

} // namespace

QAbstractButton *circle_detail::dialogButton(const QString &label, std::function<void()> onTap, bool primary, bool danger)
{
    auto *button = new CircleDetailDialogButton(label, primary, danger);
    // Without a callback the button stays unconnected and a click does nothing. The lambda keeps
    // its own copy of the callback and goes away with the button.
    if (onTap) QObject::connect(button, &QAbstractButton::clicked, button, [onTap] { onTap(); });
    return button;
}

// Opens its own painter on the chip, so call it from the chip's paintEvent while no other painter
// is active there. Selected wins over lit: a selected chip looks the same under the pointer.
void circle_detail::paintChip(QAbstractButton &chip, bool selected, bool lit, double radius)
{
    QPainter p(&chip);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(chip.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fg = ThemeUtil::titleColor();
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::titleColor());
        fg = ThemeUtil::containerColor();
    } else {
        p.setPen(QPen(CircleStyle::borderColor(), 1));
        p.setBrush(lit ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    }
    p.drawRoundedRect(box, radius, radius);
    p.setFont(font(13, QFont::Medium));
    p.setPen(fg);
    p.drawText(chip.rect(), Qt::AlignCenter, chip.text());
}

QWidget *circle_detail::smallCard(std::function<void()> onEnter)
{
    return new CircleEnterCard<CircleDialogPanel>(std::move(onEnter), 8);
}

// Enter and the confirm button run the same callback. The card does not close itself, so both
// callbacks have to see to that. The message widget joins the card's layout and is then owned by
// the card.
QWidget *circle_detail::confirmCard(const QString &title, QWidget *message, const QString &confirmText, bool danger,
                                    std::function<void()> onCancel, std::function<void()> onConfirm)
{
    // Passes a copy on purpose: onConfirm is moved into the confirm button further down, and
    // moving it here would leave that button without an action.
    QWidget *card = smallCard(onConfirm);
    card->setFixedWidth(360);
    QVBoxLayout *column = circleColumn(card, QMargins(22, 20, 22, 18), 10);
    column->addWidget(label(title, 16, QFont::DemiBold, ThemeUtil::titleColor(), true));
    column->addWidget(message);
    column->addSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(dialogButton(QStringLiteral("取消"), std::move(onCancel)));
    row->addWidget(dialogButton(confirmText, std::move(onConfirm), true, danger));
    column->addLayout(row);
    return card;
}
