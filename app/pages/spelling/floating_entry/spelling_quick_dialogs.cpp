/*
 * Builds the two dialogs behind the floating room entry and paints the rows of the first one. A
 * click on a row dismisses the actions dialog, waits until it is gone, and only then asks the
 * SpellingLogic controller to activate the room on this device. The row callbacks hold the
 * controller weakly and lock it again after the wait, since it may have closed meanwhile. The
 * message dialog keeps no controller: it looks one up through the locator when it opens and again
 * when it sends.
 */
#include "pages/spelling/floating_entry/spelling_quick_dialogs.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/rank/spelling_rank_dialog.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/kit/spelling_room_icons.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the painted room icon and by the pen that draws the cup and the bubble, so the three
// icons match.
const QColor kQuickAccent(0x00, 0x99, 0xFF);


// Closes the quick actions, then (once closed) runs `then`.
QCoro::Task<> closeActionsThen(std::function<void()> then)
{
    // Dismissing by tag needs no handle, so a row can close the dialog it sits in.
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(SpellingGlobalActionDialog::kTag));
    co_await std::move(closing);
    // `then` is a by-value parameter and lives in the coroutine frame, so it outlasts the clicked
    // row and the dialog that are gone by now.
    if (then) then();
}

void openRoomFromEntry(std::weak_ptr<SpellingLogic> weak)
{
    // A click handler cannot wait, so the whole chain runs detached.
    core::spawnDetached(closeActionsThen([weak] {
                            const auto c = weak.lock();
                            // Tested after the close, not at the click: in between the room may
                            // have ended or its dialog may have been opened another way.
                            if (!c || c->isClosed() || !c->roomInfo() || c->isRoomDialogOpen()) return;
                            // `then` is a plain function and cannot co_await, so the activation
                            // becomes a task of its own.
                            core::spawnDetached(c->activateJoinedRoomOnCurrentDevice(),
                                                QStringLiteral("SpellingGlobalAction.room"));
                        }),
                        QStringLiteral("SpellingGlobalAction.close"));
}

// Differs from the room row in passing false and a callback, which opens the ranking once the
// activation calls it.
void openRankFromEntry(std::weak_ptr<SpellingLogic> weak)
{
    core::spawnDetached(closeActionsThen([weak] {
                            const auto c = weak.lock();
                            if (!c || c->isClosed()) return;
                            core::spawnDetached(c->activateJoinedRoomOnCurrentDevice(false,
                                                                                     [weak] {
                                                                                         // The callback captures the weak reference, not the
                                                                                         // outer `c`, so a waiting callback does not keep the
                                                                                         // controller alive.
                                                                                         const auto c = weak.lock();
                                                                                         // The room may have stopped running during the
                                                                                         // activation, and the ranking is opened by room id,
                                                                                         // so a stopped room or one without an id opens
                                                                                         // nothing.
                                                                                         if (!c || !c->isRunning()
                                                                                             || !c->roomInfo()->id)
                                                                                             return;
                                                                                         SpellingRankDialog(*c->roomInfo()->id).show();
                                                                                     }),
                                                QStringLiteral("SpellingGlobalAction.rank"));
                        }),
                        QStringLiteral("SpellingGlobalAction.close"));
}

void openQuickMessageFromEntry(std::weak_ptr<SpellingLogic> weak)
{
    const auto c = weak.lock();
    // Tested before the close as well: with a closed controller the actions dialog stays open,
    // whereas the other two rows close it first and test afterwards.
    if (!c || c->isClosed()) return;
    core::spawnDetached(closeActionsThen([weak] {
                            const auto c = weak.lock();
                            if (!c || c->isClosed()) return;
                            // The callback needs no captures because
                            // SpellingQuickMessageDialog::show() finds the controller itself and
                            // repeats the active-room test.
                            core::spawnDetached(c->activateJoinedRoomOnCurrentDevice(
                                                    false, [] { SpellingQuickMessageDialog().show(); }),
                                                QStringLiteral("SpellingGlobalAction.message"));
                        }),
                        QStringLiteral("SpellingGlobalAction.close"));
}

// The message input: Enter sends, Shift+Enter starts a new line.
class QuickMessageField : public QPlainTextEdit {
public:
    QuickMessageField()
    {
        setObjectName(QStringLiteral("spellingQuickMessageField"));
        setPlaceholderText(QStringLiteral("输入房间消息"));
        setFont(ThemeUtil::uiFont(14));
        setFrameShape(QFrame::NoFrame);
        // Tab moves on to the buttons instead of typing a tab into the message.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        document()->setDocumentMargin(8);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border-radius: 6px; }")
                          .arg(ThemeUtil::pageBgColor().name(), ThemeUtil::titleColor().name()));
        // One to four lines.
        const int line = fontMetrics().lineSpacing();
        setMinimumHeight(line + 18);
        setMaximumHeight(4 * line + 18);
        setFixedHeight(2 * line + 18);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Key_Enter is the keypad's key. Only Shift is looked at, so Ctrl+Enter sends too.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
            SpellingQuickMessageDialog::send(this);
            // Returning without the base class keeps the line break out of the text, which matters
            // when the controller refuses and the text stays.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

// ---- the quick actions -------------------------------------------------------------------------

SpellingQuickActionRow::SpellingQuickActionRow(Icon icon, const QString &label, std::function<void()> onClicked,
                                               QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_onClicked(std::move(onClicked))
{
    setObjectName(QStringLiteral("spellingQuickActionRow"));
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
    // The label is painted, not a child widget, so assistive tools learn it only from this name.
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
}

// The one way to trigger a row: the mouse handler ends here, and code can call it without a mouse
// event. An empty callback does nothing.
void SpellingQuickActionRow::click()
{
    if (m_onClicked) m_onClicked();
}

void SpellingQuickActionRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // A 20 by 20 box centred vertically: in the 50 high row its top is at (50 - 20) / 2 = 15.
    const QRectF icon(12, (height() - 20) / 2.0, 20, 20);
    QPen pen(kQuickAccent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The hover background left its brush set; without this reset the cup and the bubble would be
    // filled while the pointer is on the row.
    p.setBrush(Qt::NoBrush);
    switch (m_icon) {
    case Icon::room:
        spelling_icons::paint(p, icon, SpellingIcon::logIn, kQuickAccent);
        break;
    case Icon::rank: {
        // A cup on a stand.
        QPainterPath cup;
        cup.moveTo(icon.left() + 5, icon.top() + 3);
        cup.lineTo(icon.right() - 5, icon.top() + 3);
        cup.lineTo(icon.right() - 6, icon.top() + 10);
        // The control point lies at 14, but the curve only reaches halfway from 10 towards it, to
        // 12. The stem below therefore starts at 12.5.
        cup.quadTo(icon.center().x(), icon.top() + 14, icon.left() + 6, icon.top() + 10);
        cup.closeSubpath();
        p.drawPath(cup);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 90 and sweeping 180 gives the left half, the left handle; starting at -90
        // gives the right one.
        p.drawArc(QRectF(icon.left() + 1, icon.top() + 4, 5, 5), 90 * 16, 180 * 16);
        p.drawArc(QRectF(icon.right() - 6, icon.top() + 4, 5, 5), -90 * 16, 180 * 16);
        p.drawLine(QPointF(icon.center().x(), icon.top() + 12.5), QPointF(icon.center().x(), icon.bottom() - 3));
        p.drawLine(QPointF(icon.left() + 6, icon.bottom() - 2.5), QPointF(icon.right() - 6, icon.bottom() - 2.5));
        break;
    }
    case Icon::chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(icon.left() + 2, icon.top() + 3, 16, 11), 4, 4);
        // The tail starts and ends on the body's lower edge (3 + 11 = 14), and its open side lies
        // on that edge.
        bubble.moveTo(icon.left() + 6, icon.top() + 14);
        bubble.lineTo(icon.left() + 5, icon.bottom() - 2);
        bubble.lineTo(icon.left() + 10, icon.top() + 14);
        p.drawPath(bubble);
        break;
    }
    }
    p.setFont(ThemeUtil::uiFont(14));
    p.setPen(ThemeUtil::titleColor());
    // The text starts at 44, which is the icon's right edge at 32 plus 12, and ends at width - 36.
    // The chevron is centred in those last 36 pixels, at width - 18.
    p.drawText(QRectF(44, 0, width() - 80, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.setPen(QPen(ThemeUtil::mutedTextColor(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double cx = width() - 18, cy = height() / 2.0;
    p.drawPolyline(QPolygonF({QPointF(cx - 2.5, cy - 5), QPointF(cx + 2.5, cy), QPointF(cx - 2.5, cy + 5)}));
}

void SpellingQuickActionRow::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void SpellingQuickActionRow::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void SpellingQuickActionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets the user cancel by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

DialogHandle SpellingGlobalActionDialog::show() const
{
    // The builder captures this copy instead of `this`, so it does not depend on how long the
    // dialog object lives.
    const auto controller = m_controller;
    if (!controller) return {};
    // The entry can be out of date: if the room is no longer active here, the controller refreshes
    // the entry and the caller gets an empty handle.
    if (!controller->isJoinedCurrentDeviceActiveRoom()) {
        controller->updateSpellingGlobalEntry();
        return {};
    }
    DialogOptions options = roomDialogOptions(kTag, true);
    options.builder = [controller](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        // The row callbacks capture only this weak reference, so each click has to lock the
        // controller anew.
        std::weak_ptr<SpellingLogic> weak = controller;
        auto *rows = new QWidget;
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // Which rows exist is settled once, while the dialog is built. A later change in the room
        // does not add or remove a row, which is why the callbacks test the state again.
        if (!controller->isRoomDialogOpen())
            column->addWidget(new SpellingQuickActionRow(SpellingQuickActionRow::Icon::room, QStringLiteral("进入房间"),
                                                         [weak] { openRoomFromEntry(weak); }));
        if (controller->isRunning())
            column->addWidget(new SpellingQuickActionRow(SpellingQuickActionRow::Icon::rank, QStringLiteral("查看排行"),
                                                         [weak] { openRankFromEntry(weak); }));
        column->addWidget(new SpellingQuickActionRow(SpellingQuickActionRow::Icon::chat, QStringLiteral("快捷发言"),
                                                     [weak] { openQuickMessageFromEntry(weak); }));
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("拼字快捷操作"),
                                               .content = rows,
                                               .onClose = [self] { self.close(); },
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kMaxWidth}});
        frame->setObjectName(QStringLiteral("spellingGlobalActionDialog"));
        frame->setFocusPolicy(Qt::StrongFocus);
        return frame;
    };
    return DialogLayer::show(std::move(options));
}

void SpellingGlobalActionDialog::dismiss()
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kTag)), QStringLiteral("SpellingGlobalAction.dismiss"));
}

// ---- the quick message ---------------------------------------------------------------------------

DialogHandle SpellingQuickMessageDialog::show() const
{
    // An unregistered controller becomes nullptr here and ends in an empty handle.
    const auto controller = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
    if (!controller || controller->isClosed()) return {};
    if (!controller->isJoinedCurrentDeviceActiveRoom()) {
        controller->updateSpellingGlobalEntry();
        return {};
    }
    DialogOptions options = roomDialogOptions(kTag, true);
    options.builder = [](const DialogHandle &handle) -> QWidget * {
        const DialogHandle self = handle;
        auto *field = new QuickMessageField;
        // send() passes the text on without measuring it, so the length limit is set here.
        BusinessTextInputFormatter::forController(field, kMaxLength, QString::fromLatin1(kStorageKey));
        // Turns null when the field is deleted; the send button and the next-frame callback test
        // it before use.
        const QPointer<QuickMessageField> fieldPointer = field;
        auto *cancel = StandardDialogButton::cancel([self] { self.close(); });
        cancel->setObjectName(QStringLiteral("spellingQuickMessageCancel"));
        auto *sendButton = StandardDialogButton::confirm(
            [fieldPointer] {
                if (fieldPointer) send(fieldPointer);
            },
            QStringLiteral("发送"));
        sendButton->setObjectName(QStringLiteral("spellingQuickMessageSend"));
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("快捷发言"),
                                               .content = field,
                                               .cancelButton = cancel,
                                               .confirmButton = sendButton,
                                               .onClose = [self] { self.close(); },
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kMaxWidth}});
        frame->setObjectName(QStringLiteral("spellingQuickMessageDialog"));
        // Focus given to the frame goes on to the field.
        frame->setFocusProxy(field);
        // The field takes the keyboard after the first frame.
        core::Scheduler::instance().nextFrame(
            [fieldPointer] {
                if (fieldPointer) fieldPointer->setFocus(Qt::OtherFocusReason);
            },
            field);
        return frame;
    };
    return DialogLayer::show(std::move(options));
}

void SpellingQuickMessageDialog::dismiss()
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kTag)), QStringLiteral("SpellingQuickMessage.dismiss"));
}

// Shared by the send button and the Enter key. The controller is looked up anew because it may
// have been unregistered while the user was typing.
void SpellingQuickMessageDialog::send(const QPlainTextEdit *field)
{
    const auto controller = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
    if (!controller || !field) return;
    // Refusals (spaces only, no usable room, no connection) are told by the controller;
    // the dialog then stays with its text.
    if (controller->sendQuickRoomMessage(field->toPlainText())) dismiss();
}
