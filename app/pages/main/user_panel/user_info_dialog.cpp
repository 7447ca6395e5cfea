/*
 * Puts up the user panel and keeps what it shows in step with the account. UserInfoDialog::show()
 * attaches one UserPanel under a fixed tag, and the same tag later closes it. The constructor
 * fills the ID and nickname from the account record already in memory, then starts a fetch of a
 * newer one. Reminder changes, the account binding and a finished fetch all end in rebuild(),
 * which rewrites the values in the existing widgets. Since the fetch and the binding's callbacks
 * can outlive the panel, they check that it still exists before touching it.
 */
#include "pages/main/user_panel/user_info_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/reminder/personal_reminder_controller.h"
#include "pages/main/user_panel/user_panel_actions.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/reminder/personal_reminder_menu_item.h"
#include "widget/settings_list_item_widget.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QString userPanelTag()
{
    return QString::fromLatin1(UserInfoDialog::kTag);
}

// Builds everything the nickname widget needs from the current record. A missing, empty or blank
// nick such as "  " trims to nothing and becomes "用户". Without a user, the id and the VIP fields
// keep the defaults of Params.
UserNickname::Params nicknameParams()
{
    const auto &user = Account::instance().user();
    UserNickname::Params params;
    params.text = user ? user->nick.value_or(QString()).trimmed() : QString();
    if (params.text.isEmpty()) params.text = QStringLiteral("用户");
    params.currentUser = true;
    if (user) {
        params.userId = user->userId;
        params.vipActive = user->vipActive;
        params.vipEndAt = user->vipEndAt;
    }
    params.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return params;
}

// Gives "0" both when no user is loaded and when the record has no id, so the row is not left
// blank.
QString userIdText()
{
    const auto &user = Account::instance().user();
    return QString::number(user && user->userId ? *user->userId : 0);
}

// The thin line between the ways out and the account entries.
class UserPanelSeparator : public QWidget {
public:
    // With a height of 9 the line is drawn at y = 9 / 2 = 4, one pixel thick, which leaves 4
    // pixels free on either side. In the 200 pixel panel it is 200 - 2 * 15 = 170 pixels long,
    // aligned with the row contents.
    UserPanelSeparator() { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(UserPanelRow::kSidePadding, height() / 2, width() - 2 * UserPanelRow::kSidePadding, 1),
                   ThemeUtil::containerSeparatorColor());
    }
};

} // namespace

// ---- UserInfoDialog ---------------------------------------------------------------

void UserInfoDialog::show() const
{
    if (DialogLayer::isShowing(userPanelTag())) return;
    DialogLayer::attach(anchor.data(), {
                                           .builder = [](const DialogHandle &) -> QWidget * { return new UserPanel; },
                                           .tag = userPanelTag(),
                                           .clickMaskDismiss = true,
                                       });
}

// ---- UserPanelRow -----------------------------------------------------------------

UserPanelRow::UserPanelRow(const QString &label, QWidget *trailing, std::function<void()> onTap, QColor (*labelColor)(),
                           QWidget *parent)
    : QWidget(parent), m_label(label), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("userPanelRow"));
    setFixedHeight(kHeight);
    // An empty onTap makes a purely informative row: no hand cursor here, no highlight in
    // paintEvent() and no reaction in mouseReleaseEvent().
    if (m_onTap) setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    line->setSpacing(8);
    // The colour is passed as a function, not as a value; a null one selects the title colour.
    auto *text = SettingsListItemWidget::themedLabel(label, 14, labelColor ? labelColor : &ThemeUtil::titleColor);
    // Mouse events over the label go to the row itself, so the whole width of the row reacts the
    // same way.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(text);
    // The trailing widget takes all the width the label leaves, which is why the ID and nickname
    // align their own text to the right. Without one, the stretch holds the label at the left.
    if (trailing) line->addWidget(trailing, 1);
    else line->addStretch(1);
}

void UserPanelRow::paintEvent(QPaintEvent *)
{
    // Hovering is recorded for rows without an action too, but they paint no highlight.
    if (!m_hovered || !m_onTap) return;
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerSeparatorColor());
}

void UserPanelRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void UserPanelRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void UserPanelRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap counts on release, and only inside the row: pressing, dragging off and letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

// ---- UserPanel --------------------------------------------------------------------

UserPanel::UserPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("userPanel"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);

    m_id = SettingsListItemWidget::themedLabel(userIdText(), 13, &ThemeUtil::subtitleColor);
    m_id->setObjectName(QStringLiteral("userPanelId"));
    m_id->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lets the user select the ID with the mouse to copy it. Its row has no action, so a selection
    // cannot trigger one.
    m_id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_id->setCursor(Qt::IBeamCursor);
    m_nickname = new UserNickname(nicknameParams());
    m_nickname->setObjectName(QStringLiteral("userPanelNickname"));

    // accountRows() has to return the messages row first and the points row second, both
    // PersonalReminderMenuItem: the casts below are unchecked, and both pointers are used right
    // after.
    const QList<QWidget *> reminders =
        PersonalReminderMenuItem::accountRows([] { UserPanelActions::messages(); }, [] { UserPanelActions::points(); });
    m_messages = static_cast<PersonalReminderMenuItem *>(reminders.value(0));
    m_points = static_cast<PersonalReminderMenuItem *>(reminders.value(1));
    m_messages->setCursor(Qt::PointingHandCursor);
    m_points->setCursor(Qt::PointingHandCursor);

    m_rows << new UserPanelRow(QStringLiteral("ID"), m_id, {});
    m_rows << new UserPanelRow(QStringLiteral("昵称"), m_nickname, {});
    m_rows << m_messages << m_points;
    m_rows << new UserPanelRow(QStringLiteral("宠物小院"), nullptr, [] { UserPanelActions::pet(); });
    m_rows << new UserPanelRow(QStringLiteral("邀请有礼"), nullptr, [] { UserPanelActions::invite(); });
    // This loop must run before the account rows join m_rows, otherwise they would land above the
    // separator. m_rows ends up holding the rows from top to bottom, without the separator.
    for (QWidget *row : std::as_const(m_rows)) column->addWidget(row);
    column->addWidget(new UserPanelSeparator);
    const QList<QWidget *> account{
        new UserPanelRow(QStringLiteral("编辑资料"), nullptr, [] { UserPanelActions::editUser(); }),
        new UserPanelRow(QStringLiteral("账号管理"), nullptr, [] { UserPanelActions::editAccount(); }),
        new UserPanelRow(QStringLiteral("退出登录"), nullptr, [] { UserPanelActions::logout(); }, &ThemeUtil::errorColor),
    };
    for (QWidget *row : account) column->addWidget(row);
    m_rows << account;

    // The binding's callbacks hold this guarded pointer, which turns null once the panel is
    // destroyed, so a late call does nothing.
    const QPointer<UserPanel> self(this);
    m_binding = new AccountRefreshBinding(this, {
                                                    .onAccountInvalidated =
                                                        [] {
                                                            // Closing goes by tag and captures nothing of the
                                                            // panel. The dismissal is a coroutine and this
                                                            // callback cannot await it, so it runs detached.
                                                            core::spawnDetached(DialogLayer::dismiss(userPanelTag()),
                                                                                QStringLiteral("UserPanel.invalidated"));
                                                        },
                                                    .onAccountRefresh =
                                                        [self] {
                                                            if (self) self->refreshUserInfo();
                                                        },
                                                    .onRebuild =
                                                        [self] {
                                                            if (self) self->rebuild();
                                                        },
                                                });
    PersonalReminderController &controller = PersonalReminderController::instance();
    // The panel is the context object, so Qt drops the connection when it is destroyed and the
    // plain this is enough. Connecting before refreshTasks() starts means a change signalled
    // during that call is not missed.
    QObject::connect(&controller, &PersonalReminderController::changed, this, [this] { rebuild(); });
    core::spawnDetached(controller.refreshTasks(), QStringLiteral("UserPanel.tasks"));
    // Has to come after m_binding is created, because the request guard is taken from it.
    refreshUserInfo();
}

// Marks the panel as gone at the very start of destruction. A QPointer is cleared only later, in
// the base class destructor, so this flag covers the time between.
UserPanel::~UserPanel()
{
    *m_alive = false;
}

// Finds a row by its visible label. The messages and points rows are not UserPanelRow and have no
// label() to compare here, so they are matched by fixed texts, which must follow any change of
// wording. An unknown label gives nullptr.
QWidget *UserPanel::row(const QString &label) const
{
    for (QWidget *row : m_rows) {
        if (auto *plain = dynamic_cast<UserPanelRow *>(row); plain && plain->label() == label) return row;
        if (row == m_messages && label == QStringLiteral("我的消息")) return row;
        if (row == m_points && label == QStringLiteral("我的积分")) return row;
    }
    return nullptr;
}

QString UserPanel::idText() const
{
    return m_id->text();
}

// Writes the current values into the existing widgets and creates none, so pointers handed out by
// row() or nickname() stay valid. It is the one place in the panel that sets the counts and the
// points; a record without gold shows "0".
void UserPanel::rebuild()
{
    ++m_rebuilds;
    m_id->setText(userIdText());
    m_nickname->setParams(nicknameParams());
    PersonalReminderController &controller = PersonalReminderController::instance();
    m_messages->setCount(controller.unreadCount());
    m_points->setCount(controller.pendingTaskCount());
    const auto &user = Account::instance().user();
    m_points->setPoints(QString::number(user && user->gold ? *user->gold : 0));
    update();
}

// Fetches the user record and rebuilds on success. The guard is tested before the request, so an
// outdated or logged-out panel sends none, and again after it, because the account may change
// while the answer is on its way.
void UserPanel::refreshUserInfo()
{
    const AccountRequestGuard::Check check = m_binding->accountRequest(QStringLiteral("userInfo"));
    if (!check() || !Account::instance().isLogin()) return;
    const std::weak_ptr<bool> alive = m_alive;
    const QPointer<UserPanel> self(this);
    // The coroutine takes its values as parameters, not captures. The lambda object dies at the
    // end of this statement, and captures would die with it, while parameters are copied into the
    // coroutine's frame and last across the co_await.
    core::spawnDetached(
        [](AccountRequestGuard::Check check, std::weak_ptr<bool> alive, QPointer<UserPanel> self) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> refreshing = Account::instance().updateUserInfo();
            const std::optional<QString> error = co_await refreshing;
            // On an error or a changed account the panel simply keeps the values it has.
            if (error || !check()) co_return;
            const auto mounted = alive.lock();
            // Needs both signs of life: the flag, which turns false as destruction begins, and the
            // guarded pointer.
            if (!mounted || !*mounted || !self) co_return;
            // Counts on top of the count inside rebuild(): after one reminder change and one
            // successful refresh, m_rebuilds is 2 and m_refreshRebuilds is 1.
            ++self->m_refreshRebuilds;
            self->rebuild();
        }(check, alive, self),
        QStringLiteral("UserPanel.refresh"));
}

void UserPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole border
    // inside the widget: at width 200 the path runs from 0.5 to 199.5 and the stroke covers 0 to
    // 200.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DialogCard::kRadius, DialogCard::kRadius);
}
