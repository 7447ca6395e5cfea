/*
 * Asks whether a post may replace the one already pinned, in a small card shown through the dialog
 * layer. confirmReplacement wraps the caller's callback so that confirming closes the card first,
 * and gives the card one callback per button. A click on the confirm button and the Enter keys
 * both go through confirm(), where a flag lets a single answer out. Cancelling calls the close
 * callback directly and leaves that flag alone.
 */
#include "pages/circle/profile/circle_profile_pin_dialog.h"

#include "core/async.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/mouse_hover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kPinButtonHeight = 34;
constexpr double kPinCardRadius = 12;

// Hover changes the outlined look alone; the primary one returns before the state is read. Colours
// carry their alpha because the idle fill is transparent: Qt::transparent is black with alpha 0,
// and a name without alpha would be #000000, a solid black button.
QString pinButtonSheet(bool primary, bool hovering)
{
    const QColor title = ThemeUtil::titleColor();
    if (primary) {
        return QStringLiteral("QLabel { background: %1; color: %2; border: none; border-radius: 8px; padding: 0 18px; }")
            .arg(title.name(QColor::HexArgb), ThemeUtil::containerColor().name(QColor::HexArgb));
    }
    const QColor fill = hovering ? LearningStyle::hoverColor() : QColor(Qt::transparent);
    return QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 0 18px; }")
        .arg(fill.name(QColor::HexArgb), title.name(QColor::HexArgb), CircleStyle::borderColor().name(QColor::HexArgb));
}

} // namespace

// Depends on the user id alone: 42 gives circle_profile_pin_confirm_42.
QString CircleProfilePinDialog::tagFor(qint64 userId)
{
    return QString::fromLatin1(kTagPrefix) + QString::number(userId);
}

MouseHover *CircleProfilePinDialog::_button(const QString &label, std::function<void()> onTap, bool primary)
{
    MouseHover::Params params;
    params.cursor = Qt::PointingHandCursor;
    // Label and flag are captured by value, since the builder can run again for a hover change
    // after _button has returned.
    params.builder = [label, primary](MouseHover *, bool hovering) -> QWidget * {
        auto *text = new QLabel(label);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(ThemeUtil::uiFont(14, primary ? QFont::DemiBold : QFont::Medium));
        text->setFixedHeight(kPinButtonHeight);
        text->setStyleSheet(pinButtonSheet(primary, hovering));
        return text;
    };
    params.onTap = [onTap = std::move(onTap)](MouseHover *, QPoint) {
        if (onTap) onTap();
    };
    auto *button = new MouseHover(std::move(params));
    button->setAccessibleName(label);
    button->setFixedHeight(kPinButtonHeight);
    return button;
}

void CircleProfilePinDialog::confirmReplacement(std::function<void()> onConfirm, qint64 userId)
{
    const QString tag = tagFor(userId);
    DialogLayer::show({
        .builder = [tag, onConfirm = std::move(onConfirm)](const DialogHandle &handle) -> QWidget * {
            const auto close = [handle] { handle.close(); };
            return new CircleProfilePinCard(close, [close, onConfirm] {
                close();
                if (onConfirm) onConfirm();
            });
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 64), // black at 25 %
        .tag = tag,
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

CircleProfilePinCard::CircleProfilePinCard(std::function<void()> onCancel, std::function<void()> onConfirm,
                                           QWidget *parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm))
{
    // Lets the card take keyboard focus by Tab or click; keyPressEvent sees Enter only while the
    // focus is here.
    setFocusPolicy(Qt::StrongFocus);
    setMaximumWidth(CircleProfilePinDialog::kMaxWidth);
    QVBoxLayout *layout = circleColumn(this, QMargins(22, 20, 22, 18), 0);

    auto *title = new QLabel(QStringLiteral("替换主页置顶"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeUtil::uiFont(16, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    layout->addWidget(title);
    layout->addSpacing(10);

    auto *text = new QLabel(QStringLiteral("个人主页最多置顶一篇帖子，是否替换当前置顶？"), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(ThemeUtil::uiFont(14));
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, CircleStyle::secondaryTextColor());
    text->setPalette(textPalette);
    layout->addWidget(text);
    layout->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    m_cancel = CircleProfilePinDialog::_button(QStringLiteral("取消"), std::move(onCancel));
    // Goes through confirm() and not straight to m_onConfirm, so clicks and Enter share the
    // m_answered check.
    m_confirm = CircleProfilePinDialog::_button(QStringLiteral("替换"), [this] { confirm(); }, true);
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    layout->addLayout(row);
}

QSize CircleProfilePinCard::sizeHint() const
{
    // The question wraps, so the height depends on the width and is asked for at the full 390 px.
    // Without a layout, or when the layout reports no height for a width (-1), the hint falls back
    // to 390 x 160.
    const int height = layout() ? layout()->heightForWidth(CircleProfilePinDialog::kMaxWidth) : -1;
    return QSize(CircleProfilePinDialog::kMaxWidth, height > 0 ? height : 160);
}

void CircleProfilePinCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the rounded path stay unpainted, so what lies behind the card shows
    // there.
    path.addRoundedRect(QRectF(rect()), kPinCardRadius, kPinCardRadius);
    painter.fillPath(path, ThemeUtil::containerColor());
}

void CircleProfilePinCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        event->accept();
        return;
    }
    // Other keys go to the base class, which ignores them and so lets them travel on to the
    // parent.
    QWidget::keyPressEvent(event);
}

void CircleProfilePinCard::confirm()
{
    // Once: a second Enter or click while the card fades out asks nothing again.
    if (m_answered) return;
    // Set before the callback runs, so a confirm() triggered from inside the callback returns at
    // the check above.
    m_answered = true;
    if (m_onConfirm) m_onConfirm();
}
