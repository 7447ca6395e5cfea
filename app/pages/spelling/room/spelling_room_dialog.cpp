/*
 * Builds and runs the dialog for the room the user has joined. show() keeps to one dialog and
 * mounts a SpellingRoomView, which creates its widgets once and from then on only refills them.
 * User actions go to SpellingRoomDialogLogic or to the controller; the results come back as room
 * events or as the logic's onChanged, and both end in apply(). apply() rereads the controller's
 * room, rebuilds the member grid and then lays out the body by hand. shutdown() undoes what the
 * constructor registered and may be reached from the dismissal as well as from the destructor, so
 * it acts once.
 */
#include "pages/spelling/room/spelling_room_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/spelling/kit/room_card_view.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/members/spelling_member_profile_dialog.h"
#include "pages/spelling/room/spelling_room_info_dialog.h"
#include "pages/spelling/room/spelling_room_report_dialog.h"
#include "pages/spelling/forms/spelling_update_room_dialog.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/room/spelling_room_dialog_logic.h"
#include "pages/spelling/chat/spelling_chat_composer.h"
#include "pages/spelling/chat/spelling_chat_message_list.h"
#include "pages/spelling/kit/spelling_room_icons.h"
#include "pages/spelling/room/spelling_room_member_grid.h"
#include "pages/spelling/chat/room_chat_scroll.h"
#include "utils/theme_util.h"
#include "widget/analytics/behavior_scope.h"
#include "widget/custom_popover_menu.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used twice: the toggle is this high, and layoutBody() gives the summary row the same height, so
// the toggle fills its row.
constexpr int kSummaryHeight = 32;
constexpr int kTopBarHeight = 64;

// "下拉" with a down chevron, "收起" with an up one.
class SpellingRoomToggle : public QWidget {
public:
    explicit SpellingRoomToggle(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("spellingRoomToggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(56, kSummaryHeight);
    }
    // The accessible name is set from the same text that is painted, so both change together;
    // update() is needed because the text is drawn by hand.
    void setExpanded(bool expanded)
    {
        m_expanded = expanded;
        setAccessibleName(text());
        update();
    }
    QString text() const { return m_expanded ? QStringLiteral("收起") : QStringLiteral("下拉"); }
    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(QRect(0, 0, width() - 14, height()), Qt::AlignRight | Qt::AlignVCenter, text());
        p.setPen(QPen(ThemeUtil::subtitleColor(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The sign of d turns the chevron. In a height of 32 cy is 16: collapsed, the ends lie at
        // 13.5 and the middle at 18.5, which points down; expanded, d is -2.5 and the two heights
        // swap.
        const double cx = width() - 6, cy = height() / 2.0, d = m_expanded ? -2.5 : 2.5;
        p.drawPolyline(QPolygonF({QPointF(cx - 4, cy - d), QPointF(cx, cy + d), QPointF(cx + 4, cy - d)}));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the widget before its release does not count as a click, and
        // an unset callback is skipped.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked) onClicked();
    }

private:
    bool m_expanded = false;
};

// The more button: the drawn "more" icon.
class SpellingRoomMoreButton : public QWidget {
public:
    explicit SpellingRoomMoreButton(std::function<void()> onClicked, QWidget *parent = nullptr)
        : QWidget(parent), m_onClicked(std::move(onClicked))
    {
        spelling_icons::setUpButton(this, QStringLiteral("spellingRoomMore"), QStringLiteral("更多"), QSize(32, 28));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        spelling_icons::paint(p, QRectF(8, 6, 16, 16), SpellingIcon::more, ThemeUtil::titleColor());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClicked)
            m_onClicked();
    }

private:
    std::function<void()> m_onClicked;
};

// The room screens the room dialog opens: a member tile the member's profile, "举报房间"
// the report of this room, "修改房间" the update dialog.
SpellingRoomDialogLogic::Screens roomDialogScreens()
{
    // The logic receives its screens as functions, so its own code needs none of these dialog
    // classes, and it skips a function that is left unset.
    return {
        .openUpdateRoom =
            [](const RoomEntity &room, std::function<void(const RoomEntity &)> onUpdated) {
                SpellingUpdateRoomDialog{.room = room, .onUpdated = std::move(onUpdated)}.show();
            },
        .openMemberProfile = [](const RoomUserEntity &member) { SpellingMemberProfileDialog::show(member); },
        .openReport = [](qint64 roomId) { SpellingRoomReportDialog::show(roomId); },
    };
}

} // namespace

// ---- opening -------------------------------------------------------------------------------

DialogHandle SpellingRoomDialog::show()
{
    // Without a registered controller there is no room to show, so the caller gets an empty handle
    // before find() is tried.
    if (!Get::isRegistered<SpellingLogic>()) return {};
    const auto controller = Get::find<SpellingLogic>();
    // A dialog that is already open under the tag is returned as it is; no second view is built
    // for the same room.
    const DialogHandle open = DialogLayer::find(QString::fromLatin1(kTag));
    if (open.isOpen()) return open;
    // Shared between two callbacks: the builder fills it and onDismiss reads it. The QPointer
    // inside is null before the builder has run and again once the view is destroyed, so a
    // dismissal at either time does nothing.
    auto view = std::make_shared<QPointer<SpellingRoomView>>();
    DialogOptions options = roomDialogOptions(kTag, false);
    // The controller hears of the close at once, not when the widgets go.
    options.onDismiss = [view] {
        if (*view) (*view)->shutdown();
    };
    options.builder = [controller, view](const DialogHandle &handle) -> QWidget * {
        auto *content = new SpellingRoomView(controller, handle);
        *view = content;
        return new BehaviorPanel(BehaviorFeature::spelling, content);
    };
    return DialogLayer::show(std::move(options));
}

void SpellingRoomDialog::dismiss()
{
    // The dismissal is an asynchronous task; it is started here and not waited for, so the dialog
    // may still be open when this returns.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kTag)), QStringLiteral("SpellingRoomDialog.dismiss"));
}

// ---- the view ------------------------------------------------------------------------------

SpellingRoomView::SpellingRoomView(std::shared_ptr<SpellingLogic> controller, DialogHandle handle, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_logic(SpellingRoomDialogLogic::create(m_controller, roomDialogScreens())),
      m_handle(std::move(handle))
{
    // By now m_logic has been created from m_controller. That relies on the header declaring
    // m_controller before m_logic, because members are initialised in declaration order.
    setObjectName(QStringLiteral("spellingRoomDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: the close icon; the room number with the more button at its right.
    auto *top = new QWidget;
    top->setFixedHeight(kTopBarHeight);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 0, 0, 0);
    topColumn->setSpacing(0);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *closeIcon = new HoverCloseIcon([this] { this->close(); }, 32);
    closeIcon->setObjectName(QStringLiteral("spellingRoomClose"));
    closeRow->addWidget(closeIcon);
    topColumn->addLayout(closeRow);
    auto *numberRow = new QHBoxLayout;
    numberRow->setContentsMargins(0, 0, 10, 0);
    m_roomNumber = PlainTextLabel::create(QString(), ThemeUtil::uiFont(15, QFont::Medium), ThemeUtil::titleColor());
    m_roomNumber->setObjectName(QStringLiteral("spellingRoomNumber"));
    numberRow->addWidget(m_roomNumber, 1);
    m_more = new SpellingRoomMoreButton([this] { openMoreMenu(); });
    numberRow->addWidget(m_more);
    topColumn->addLayout(numberRow);
    column->addWidget(top);

    // Members and chat share the body.
    m_body = new QWidget;
    m_grid = new SpellingRoomMemberGrid(m_body);
    m_grid->onMember = [this](const RoomUserEntity &member) { m_logic->openMemberProfile(member); };
    m_grid->onInvite = [this] { m_logic->copyShareLink(); };
    m_summaryRow = new QWidget(m_body);
    auto *summaryLayout = new QHBoxLayout(m_summaryRow);
    summaryLayout->setContentsMargins(16, 0, 10, 0);
    m_summary = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor());
    m_summary->setObjectName(QStringLiteral("spellingRoomSummary"));
    summaryLayout->addWidget(m_summary, 1);
    // Held in a typed local because onClicked belongs to SpellingRoomToggle while m_toggle is a
    // plain QWidget pointer. apply() casts m_toggle back, so nothing but a SpellingRoomToggle may
    // be stored there.
    auto *toggle = new SpellingRoomToggle;
    toggle->onClicked = [this] { m_logic->toggleExpanded(); };
    m_toggle = toggle;
    summaryLayout->addWidget(m_toggle);
    const QList<RoomMessageEntity> &messages = m_controller->roomMessageList();
    m_chat = new SpellingChatMessageList(messages, Account::instance().userId(), m_body);
    column->addWidget(m_body, 1);

    // The action bar.
    m_actionBar = new QWidget;
    m_actionBar->setObjectName(QStringLiteral("spellingRoomActionBar"));
    auto *actions = new QHBoxLayout(m_actionBar);
    actions->setContentsMargins(16, 6, 12, 6);
    actions->setSpacing(8);
    m_status = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor());
    m_status->setObjectName(QStringLiteral("spellingRoomStatus"));
    actions->addWidget(m_status, 1);
    m_urge = new DesktopDialogActionButton({.label = QStringLiteral("催促房主"), .minWidth = 68, .height = 28});
    m_urge->setObjectName(QStringLiteral("spellingRoomUrge"));
    m_urge->setOnPressed([this] { core::spawnDetached(m_logic->urgingRoomOwner(), QStringLiteral("SpellingRoomDialog.urge")); });
    actions->addWidget(m_urge);
    m_prepare = new DesktopDialogActionButton(
        {.label = QStringLiteral("准备"), .style = DesktopDialogActionStyle::secondary, .minWidth = 60, .height = 28});
    m_prepare->setObjectName(QStringLiteral("spellingRoomPrepare"));
    // The wanted state is worked out at the press, as the opposite of the current one, so one
    // button both gets ready and takes it back.
    m_prepare->setOnPressed([this] {
        core::spawnDetached(m_logic->switchPrepareStatus(!m_controller->isPreparedSelf()),
                            QStringLiteral("SpellingRoomDialog.prepare"));
    });
    actions->addWidget(m_prepare);
    // The start button gets no handler here; apply() sets or removes it as the room changes.
    m_start = new DesktopDialogActionButton({.label = QStringLiteral("开始拼字"), .minWidth = 76, .height = 28});
    m_start->setObjectName(QStringLiteral("spellingRoomStart"));
    actions->addWidget(m_start);
    column->addWidget(m_actionBar);

    // The composer; a sent message brings the chat back to its end.
    m_composer = new SpellingChatComposer([this](const QString &text) {
        // A message the controller refuses returns false before the scroll, so the chat stays
        // where the reader left it.
        if (!m_controller->sendRoomMessage(text)) return false;
        m_chat->scrollController().scrollToLatest();
        return true;
    });
    column->addWidget(m_composer);

    // Both callbacks capture this view, while a running request can keep the logic alive longer
    // than the view. shutdown() therefore has the logic drop them.
    m_logic->onChanged = [this] { apply(); };
    m_logic->closeDialog = [this] { this->close(); };

    // Opening: the room list reloads, the controller knows the dialog is open.
    eventBus.fire(RoomListNeedUpdateEvent());
    // Paired with the false in shutdown(); each opening must be matched by one closing, or the
    // controller would go on believing that the dialog is open.
    m_controller->setRoomDialogOpen(true);
    m_subscriptions.push_back(eventBus.on<RoomEvent>([this](const RoomEvent &event) {
        if (m_shutDown) return;
        switch (event.type) {
        case RoomEventType::roomExit:
            this->close();
            return;
        // New messages touch only the chat; the grid, the summary and the action bar do not depend
        // on them and are not rebuilt.
        case RoomEventType::updateMessageList:
            m_chat->messagesChanged();
            return;
        case RoomEventType::updateRoomInfo:
        case RoomEventType::roomStartPkCountdownStart:
        case RoomEventType::roomStartPkCountdownEnd:
            apply();
            return;
        }
    }));
    // The device check waits a frame because this constructor runs inside the dialog's builder,
    // where the dialog is still being put together and closing it would come too early.
    core::Scheduler::instance().nextFrame([this] { onFirstFrame(); }, this);
    // The height follows the window's.
    if (QWidget *layer = DialogLayer::host()) layer->installEventFilter(this);
    // Comes last, since apply() writes to nearly every widget created above.
    apply();
}

bool SpellingRoomView::eventFilter(QObject *watched, QEvent *event)
{
    // sizeHint() depends on the height of the dialog layer, so a resize of that layer must
    // announce that the hint has changed. The event is only observed and goes on to its receiver.
    if (event->type() == QEvent::Resize && watched == DialogLayer::host()) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

SpellingRoomView::~SpellingRoomView()
{
    // Covers a view destroyed without a dismissal; after a normal one shutdown() returns at its
    // first check.
    shutdown();
}

void SpellingRoomView::shutdown()
{
    // The flag is set before anything else, so an event or callback that arrives during the steps
    // below finds the view already shut down, and a second call repeats none of them.
    if (m_shutDown) return;
    m_shutDown = true;
    // The logic is closed first: it drops its callbacks into this view before the subscriptions
    // and the chat's scroll controller go.
    m_logic->close();
    m_subscriptions.clear();
    m_controller->setRoomDialogOpen(false);
    eventBus.fire(RoomListNeedUpdateEvent());
    m_chat->scrollController().dispose();
}

// Hides QWidget::close(). Closing has to go through the handle, which ends the whole dialog and
// not just this widget inside it.
void SpellingRoomView::close()
{
    m_handle.close();
}

void SpellingRoomView::onFirstFrame()
{
    // The dialog may have been closed between the constructor and this frame; then neither the
    // close nor the device switch is wanted.
    if (m_shutDown || !m_handle.isOpen()) return;
    if (m_controller->roomInfo() && SpellingLogic::isCurrentDeviceRoom(m_controller->roomInfo())) return;
    // The room is not this device's (any more): the controller offers to move it here.
    close();
    core::spawnDetached(m_controller->activateJoinedRoomOnCurrentDevice(), QStringLiteral("SpellingRoomDialog.device"));
}

QSize SpellingRoomView::sizeHint() const
{
    const DialogLayerHost *host = DialogLayer::host();
    // 800 stands in while there is no layer or it has no height yet. A height of 800 gives 600; a
    // height of 1000 gives 750, which is cut to the maximum of 620.
    const int windowHeight = host && host->height() > 0 ? host->height() : 800;
    return {SpellingRoomDialog::kMaxWidth, std::min(int(0.75 * windowHeight), SpellingRoomDialog::kMaxHeight)};
}

void SpellingRoomView::paintEvent(QPaintEvent *)
{
    roomPaintCard(this, 10);
}

void SpellingRoomView::mousePressEvent(QMouseEvent *event)
{
    // A click beside the composer takes the keyboard from its field.
    if (m_composer->field()->hasFocus() && !m_composer->geometry().contains(event->position().toPoint()))
        m_composer->field()->clearFocus();
    QWidget::mousePressEvent(event);
}

void SpellingRoomView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_body has no layout of its own, so its children move only when layoutBody() places them.
    layoutBody();
}

int SpellingRoomView::gridHeight() const
{
    // isHidden() tells whether the grid itself was hidden, so the answer is also right while the
    // dialog around it is not on screen yet.
    return m_grid->isHidden() ? 0 : m_grid->height();
}

void SpellingRoomView::layoutBody()
{
    const int w = m_body->width();
    const int h = m_body->height();
    // Cells are as wide as a fifth of the body: they follow its width.
    if (w != m_gridWidth) rebuildGrid();
    // Needs m_slotCount, which rebuildGrid() sets; a changed width must therefore rebuild before
    // this line.
    const auto g = SpellingRoomDialogLogic::gridGeometry(m_slotCount, w, h, m_logic->isExpanded());
    const int gridHeight = int(std::floor(g.height));
    // A height of 0 means that not even one row fits; the grid is then hidden and the summary row
    // moves to the top of the body.
    m_grid->setVisible(gridHeight > 0);
    m_grid->setGeometry(0, 0, w, gridHeight);
    m_grid->setScrollable(m_logic->isExpanded());
    m_toggle->setVisible(g.showToggle);
    m_summaryRow->setGeometry(0, gridHeight, w, kSummaryHeight);
    // The chat takes what is left. In a body 500 high with a grid of 120 the summary starts at 120
    // and the chat at 152 with a height of 348; a body that is too low gives the chat 0 instead of
    // a negative height.
    const int chatTop = gridHeight + kSummaryHeight;
    m_chat->setGeometry(0, chatTop, w, std::max(0, h - chatTop));
}

void SpellingRoomView::rebuildGrid()
{
    const auto &room = m_controller->roomInfo();
    const auto memberSlotsNow = m_logic->memberSlots();
    m_slotCount = memberSlotsNow.slotCount;
    // Remembers the width the cells were built for, which is what layoutBody() compares against.
    // The initial -1 matches no real width.
    m_gridWidth = m_body->width();
    // The same formula as in gridGeometry(), and the two must stay alike so that the grid's height
    // fits its rows. The lower bound of 1 covers a body narrower than its two insets, where the
    // result would be zero or negative.
    const double rowHeight = std::max(1.0, (m_gridWidth - 2 * SpellingRoomDialogLogic::kGridInset)
                                               / SpellingRoomDialogLogic::kColumns / SpellingRoomDialogLogic::kCellAspect);
    // Without a room the grid gets an empty entity, no members and no slots, which clears what it
    // showed before.
    m_grid->setSlots(room.value_or(RoomEntity{}), memberSlotsNow.members, memberSlotsNow.slotCount,
                     m_controller->isRunning(), rowHeight);
}

void SpellingRoomView::apply()
{
    if (m_shutDown) return;
    const auto &room = m_controller->roomInfo();
    m_roomNumber->setText(QStringLiteral("房间号:") + (room && room->id ? QString::number(*room->id) : QString()));
    // Must be called here even though layoutBody() can rebuild too: that one does so only when the
    // width changed, and would miss a member who joined at the same width.
    rebuildGrid();
    m_summary->setText(m_logic->summaryLine(core::Clock::instance().nowMs()));
    static_cast<SpellingRoomToggle *>(m_toggle)->setExpanded(m_logic->isExpanded());

    const auto bar = m_logic->actionBar();
    // With no room or a running one the bar is the default value, so it and its buttons are
    // hidden.
    m_actionBar->setVisible(bar.visible);
    m_status->setText(bar.status);
    m_urge->setVisible(bar.showUrge);
    m_prepare->setVisible(bar.showPrepare);
    m_prepare->setLabel(bar.prepareText);
    m_start->setVisible(bar.showStart);
    // The handler is swapped instead of being fixed in the constructor, so a press can start the
    // room only while all conditions hold; startPk() checks readiness once more.
    if (bar.startEnabled) {
        m_start->setOnPressed([this] { core::spawnDetached(m_logic->startPk(), QStringLiteral("SpellingRoomDialog.start")); });
    } else {
        m_start->setOnPressed({});
    }
    // Last, because both the slot count and the expanded state may have changed above.
    layoutBody();
}

void SpellingRoomView::openMoreMenu()
{
    // The menu is put together anew at each opening, so its entries follow the user's current role
    // and the state of the room.
    CustomPopoverMenu menu;
    menu.anchorContext = m_more;
    menu.width = 110;
    // The callbacks hold the logic weakly and the view through a QPointer: a tap after the dialog
    // has gone finds nothing and does nothing.
    std::weak_ptr<SpellingRoomDialogLogic> weak = m_logic;
    const QPointer<SpellingRoomView> self = this;
    for (const auto &item : m_logic->moreItems()) {
        CustomPopoverMenuItem row{.title = item.title};
        switch (item.kind) {
        case SpellingRoomDialogLogic::MoreItem::Kind::info:
            row.onTap = [self] {
                // The room is read at the tap, not when the menu opens, since it can change or
                // disappear in between.
                if (self && self->m_controller->roomInfo()) SpellingRoomInfoDialog::show(*self->m_controller->roomInfo());
            };
            break;
        case SpellingRoomDialogLogic::MoreItem::Kind::update:
            row.onTap = [weak] {
                if (const auto logic = weak.lock())
                    core::spawnDetached(logic->showUpdateRoomDialog(), QStringLiteral("SpellingRoomDialog.update"));
            };
            break;
        case SpellingRoomDialogLogic::MoreItem::Kind::invite:
            row.onTap = [weak] {
                if (const auto logic = weak.lock()) logic->copyShareLink();
            };
            break;
        case SpellingRoomDialogLogic::MoreItem::Kind::report:
            row.onTap = [weak] {
                if (const auto logic = weak.lock()) logic->openReport();
            };
            break;
        case SpellingRoomDialogLogic::MoreItem::Kind::exit:
            row.color = ThemeUtil::errorColor();
            row.onTap = [weak] {
                if (const auto logic = weak.lock())
                    core::spawnDetached(logic->showExitRoomDialog(), QStringLiteral("SpellingRoomDialog.exitAsk"));
            };
            break;
        }
        menu.items.append(row);
    }
    menu.show();
}
