/*
 * Lays out the name, the guest tip and the switch control in one row and lets the row drag the
 * window. apply() takes the state, returns early when nothing it compares has changed, and
 * otherwise sets colours, height and visibility before calling place(). A resize calls place()
 * again, which works from the stored name and the children's visibility alone. The lock state from
 * the last apply() also decides whether a press starts a drag.
 */
#include "pages/book/bars/editor_title_bar_widget.h"

#include "pages/book/bars/editor_guest_login.h"
#include "pages/book/switching/editor_book_switch_widget.h"
#include "utils/theme_util.h"
#include "widget/account/guest_login_tip.h"
#include "widget/plain_text_label.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

EditorTitleBarWidget::EditorTitleBarWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EditorTitleBarWidget"));
    m_name = new QLabel(this);
    PlainTextLabel::makePlain(m_name);
    m_name->setObjectName(QStringLiteral("editorTitleName"));
    m_name->setFont(ThemeUtil::uiFont(kNamePx));
    m_name->setAlignment(Qt::AlignCenter);
    // Presses on the name fall through to the row, so the window can be dragged by its text too.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A login from here saves everything first and leaves the editor afterwards.
    m_tip = new GuestLoginTip(
        QStringLiteral("备份数据到云端"), [this] { return EditorGuestLogin::open(QPointer<QWidget>(this)); }, this);
    // The writing lock's book picker opens below it.
    m_switch = new EditorBookSwitchWidget(this);
    // No look is stored yet, so this first call cannot return early and always lays the row out.
    apply(QString(), false, false);
}

// The full name; place() shortens only the label's copy.
QString EditorTitleBarWidget::nameText() const
{
    return QStringLiteral("《") + m_bookName + QStringLiteral("》");
}

void EditorTitleBarWidget::apply(const QString &bookName, bool locked, bool switchEnabled)
{
    const bool tipVisible = GuestLoginTip::visible();
    // Colours and the tip's font are compared too, so a theme change takes effect even when the
    // three arguments stay the same.
    const AppliedLook look{bookName, locked, switchEnabled, tipVisible, ThemeUtil::titleColor().rgba(),
                           ThemeUtil::disabledTextColor().rgba(), GuestLoginTip::textFont()};
    if (m_appliedLook == look) return;
    m_appliedLook = look;
    m_bookName = bookName;
    m_locked = locked;
    m_switchEnabled = switchEnabled;
    int height = kHeight;
    // Rounded up so that a fractional text height is not cut: 26.4 gives a row of 27.
    if (tipVisible) height = std::max(height, int(std::ceil(GuestLoginTip::textSize().height())));
    setFixedHeight(height);
    setCursor(Qt::ArrowCursor);

    QPalette palette = m_name->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_name->setPalette(palette);
    m_tip->setVisible(tipVisible);

    m_switch->setControlEnabled(locked && switchEnabled);
    m_switch->setVisible(locked);
    // Comes last because it reads the name and visibility set above, and called directly because
    // an unchanged size brings no resize event.
    place();
}

void EditorTitleBarWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void EditorTitleBarWidget::place()
{
    // The name is centred between the insets; what follows it sits right after its text.
    const int room = std::max(0, width() - 2 * kSideInset);
    int extra = 0;
    // isVisibleTo() answers as if the row itself were shown, so the layout is also right before
    // the window first appears.
    if (m_tip->isVisibleTo(this)) extra += m_tip->sizeHint().width() + 4;
    if (m_switch->isVisibleTo(this)) extra += kSwitchGap + m_switch->sizeHint().width();
    const QFontMetrics metrics(m_name->font());
    const QString elided = metrics.elidedText(nameText(), Qt::ElideRight, std::max(0, room - extra));
    m_name->setText(elided);
    const int nameWidth = metrics.horizontalAdvance(elided) + 2;
    // In a row 600 wide the room is 400. A name 102 wide starts at 100 + 298 / 2 = 249 and ends at
    // 351, so a tip begins at 355; the tip does not shift the name's centre.
    const int left = kSideInset + std::max(0, (room - nameWidth) / 2);
    m_name->setGeometry(left, 0, nameWidth, height());
    int x = left + nameWidth;
    if (m_tip->isVisibleTo(this)) {
        const QSize tip = m_tip->sizeHint();
        m_tip->setGeometry(x + 4, (height() - tip.height()) / 2, tip.width(), tip.height());
        x += 4 + tip.width();
    }
    if (m_switch->isVisibleTo(this)) {
        const QSize control = m_switch->sizeHint();
        m_switch->setGeometry(x + kSwitchGap, (height() - control.height()) / 2, control.width(), control.height());
    }
}

void EditorTitleBarWidget::mousePressEvent(QMouseEvent *event)
{
    // Locked, the window stays where kiosk mode put it.
    if (event->button() != Qt::LeftButton || m_locked) {
        // The base handler ignores the press, which lets it go on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The handle is null until the native window exists. The platform carries out the move, so no
    // mouse moves are tracked here.
    if (QWindow *handle = window()->windowHandle()) handle->startSystemMove();
}
