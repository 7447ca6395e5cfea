/*
 * Lays a count badge over the corner of an avatar widget and presents the pair as one button.
 * Changes from the reminder controller and the theme both lead to apply, which rereads the counts
 * and renews the badge and the spoken label. The badge is outside the layout, so placeBadge
 * positions it after each apply and resize.
 */
#include "widget/reminder/personal_avatar_reminder.h"

#include "data/reminder/personal_reminder_controller.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/count_badge.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QGridLayout>

PersonalAvatarReminder::PersonalAvatarReminder(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QGridLayout(this);
    // The top and right margins keep room inside this widget for the overhang; a child widget is
    // clipped to its parent's bounds.
    layout->setContentsMargins(0, kBadgeOverhang, kBadgeOverhang, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child, 0, 0);
    m_badge = new CountBadge({0, ThemeUtil::pageBgColor()}, this);
    m_badge->setAccessibleName(QString());
    m_badge->hide();
    AccessibleInfo::setRole(this, QAccessible::Button);

    PersonalReminderController &controller = PersonalReminderController::instance();
    connect(&controller, &PersonalReminderController::changed, this, [this] { apply(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    // The signals only report later changes, so the first state is read here.
    apply();
}

// Counts below 1 are left out: 0 and 2 give "个人中心，2项待完成任务".
QString PersonalAvatarReminder::accessibleLabelFor(int unreadCount, int pendingTaskCount)
{
    QString label = QStringLiteral("个人中心");
    if (unreadCount >= 1) label += QStringLiteral("，%1条未读消息").arg(unreadCount);
    if (pendingTaskCount >= 1) label += QStringLiteral("，%1项待完成任务").arg(pendingTaskCount);
    return label;
}

// Tries the handler first, then a button's own click, then a simulated one; with neither handler
// nor child nothing happens.
void PersonalAvatarReminder::activate()
{
    if (m_activate) {
        m_activate();
        return;
    }
    if (!m_child) return;
    if (auto *button = qobject_cast<QAbstractButton *>(m_child)) {
        button->click();
        return;
    }
    // Any other clickable avatar gets the click a pointer would give it, at its centre.
    const QPointF centre = QRectF(m_child->rect()).center();
    const QPointF global = m_child->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_child, &press);
    // The buttons argument is the state after the event, hence NoButton on release. sendEvent
    // delivers at once, so both events can live on the stack.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_child, &release);
}

void PersonalAvatarReminder::apply()
{
    const PersonalReminderController &controller = PersonalReminderController::instance();
    const int total = controller.totalCount();
    m_badge->setBorderColor(ThemeUtil::pageBgColor());
    m_badge->setBadgeCount(total);
    m_badge->setVisible(total > 0);
    m_badge->raise();
    // Placed after the count is set, since the position depends on the badge's current width.
    placeBadge();
    AccessibleInfo::setLabel(this, accessibleLabelFor(controller.unreadCount(), controller.pendingTaskCount()));
}

void PersonalAvatarReminder::placeBadge()
{
    m_badge->move(width() - m_badge->width(), 0);
}

void PersonalAvatarReminder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}
