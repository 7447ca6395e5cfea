/*
 * Shows one menu row made of a label, a count badge and an optional points text at the right.
 * Every change of count, points, size, hover or theme goes through apply, which positions the
 * badge, renews the spoken label and asks for a new layout and paint. paintEvent repeats the same
 * width sums for the text, so the two must be changed together. accountRows builds the two account
 * rows and ties them to the reminder controller and the user record.
 */
#include "widget/reminder/personal_reminder_menu_item.h"

#include "data/account/account.h"
#include "data/reminder/personal_reminder_controller.h"
#include "event/app_events.h"
#include "utils/theme_util.h"
#include "widget/count_badge.h"

#include "core/async.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Used for both measuring and painting, so that the widths in sizeHint and apply match the drawn
// text.
QFont reminderMenuLabelFont()
{
    return ThemeUtil::uiFont(13, QFont::Medium);
}

QFont reminderMenuPointsFont()
{
    return ThemeUtil::uiFont(12);
}

} // namespace

PersonalReminderMenuItem::PersonalReminderMenuItem(QString label, int count, QString unit,
                                                   std::optional<QString> points, std::function<void()> onTap,
                                                   QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_count(count), m_unit(std::move(unit)), m_points(std::move(points)),
      m_onTap(std::move(onTap))
{
    // apply centres the badge by kRowHeight, which holds only while the height is fixed to it.
    setFixedHeight(kRowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_badge = new CountBadge({0, ThemeUtil::containerColor()}, this);
    AccessibleInfo::setRole(this, QAccessible::Button);
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { apply(); });
    apply();
}

// Label "我的积分", count 2, unit "项待完成任务" and points "50" give "我的积分，2项待完成任务，50积分". A count below 1
// is left out, but points of "0" are still spoken.
QString PersonalReminderMenuItem::accessibleLabelFor(const QString &label, int count, const QString &unit,
                                                     const std::optional<QString> &points)
{
    QString spoken = label;
    if (count >= 1) spoken += QStringLiteral("，") + QString::number(count) + unit;
    if (points) spoken += QStringLiteral("，") + *points + QStringLiteral("积分");
    return spoken;
}

// The rows are created without a parent, so the caller has to take them over.
QList<QWidget *> PersonalReminderMenuItem::accountRows(std::function<void()> onMessages, std::function<void()> onPoints)
{
    PersonalReminderController &controller = PersonalReminderController::instance();
    // Reads the account anew at each call; with no user or no gold value the balance is 0.
    const auto balance = [] {
        const auto &user = Account::instance().user();
        return QString::number(user && user->gold ? *user->gold : 0);
    };
    auto *messages = new PersonalReminderMenuItem(QStringLiteral("我的消息"), controller.unreadCount(),
                                                  QStringLiteral("条未读消息"), std::nullopt, std::move(onMessages));
    auto *points = new PersonalReminderMenuItem(QStringLiteral("我的积分"), controller.pendingTaskCount(),
                                                QStringLiteral("项待完成任务"), balance(), std::move(onPoints));
    // The row is also the context object, so the connection ends when the row is destroyed.
    QObject::connect(&controller, &PersonalReminderController::changed, messages, [messages] {
        messages->setCount(PersonalReminderController::instance().unreadCount());
    });
    QObject::connect(&controller, &PersonalReminderController::changed, points, [points] {
        points->setCount(PersonalReminderController::instance().pendingTaskCount());
    });
    // The balance changes with the user record (an exchange, a finished task).
    auto subscription = std::make_shared<EventSubscription>(
        eventBus.on<UserInfoUpdatedEvent>([points = QPointer<PersonalReminderMenuItem>(points), balance](const UserInfoUpdatedEvent &) {
            if (points) points->setPoints(balance());
        }));
    QObject::connect(points, &QObject::destroyed, [subscription] { subscription->cancel(); });
    // Started after the connections are made, so a change signalled while it runs finds the rows
    // listening. The rows are returned without waiting for it to finish.
    core::spawnDetached(controller.refreshMessages(), QStringLiteral("PersonalReminderMenuItem.accountRows"));
    return {messages, points};
}

void PersonalReminderMenuItem::setCount(int count)
{
    if (count == m_count) return;
    m_count = count;
    apply();
}

void PersonalReminderMenuItem::setPoints(std::optional<QString> points)
{
    // An empty optional is a value of its own here: it removes the points text, while "0" shows a
    // zero.
    if (points == m_points) return;
    m_points = std::move(points);
    apply();
}

void PersonalReminderMenuItem::accessibleActivate()
{
    if (m_onTap) m_onTap();
}

int PersonalReminderMenuItem::labelWidth() const
{
    return QFontMetrics(reminderMenuLabelFont()).horizontalAdvance(m_label);
}

QSize PersonalReminderMenuItem::sizeHint() const
{
    // The width at which nothing is elided; the badge and the points each bring their own gap, and
    // only when shown.
    int width = kSidePadding * 2 + labelWidth();
    if (m_count > 0) width += kBadgeGap + CountBadge::diameterFor(m_count);
    if (m_points) width += kPointsGap + QFontMetrics(reminderMenuPointsFont()).horizontalAdvance(*m_points);
    return {width, kRowHeight};
}

void PersonalReminderMenuItem::apply()
{
    m_badge->setBadgeCount(m_count);
    // The border takes the row's current background, so the ring round the badge blends in with
    // and without hover.
    m_badge->setBorderColor(m_hovered ? ThemeUtil::containerSeparatorColor() : ThemeUtil::containerColor());
    m_badge->setVisible(m_count > 0);
    const int d = CountBadge::diameterFor(m_count);
    // The label and badge are served first; the points get no share here. A label 60 wide with
    // room for 40 counts as 40, so the badge follows the elided text and stays inside the padding.
    const int labelRoom = std::max(0, width() - 2 * kSidePadding - (m_count > 0 ? kBadgeGap + d : 0));
    m_badge->move(kSidePadding + std::min(labelWidth(), labelRoom) + kBadgeGap, (kRowHeight - d) / 2);
    AccessibleInfo::setLabel(this, accessibleLabelFor(m_label, m_count, m_unit, m_points));
    // The count and points change sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void PersonalReminderMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_hovered) p.fillRect(rect(), ThemeUtil::containerSeparatorColor());

    const int d = m_count > 0 ? CountBadge::diameterFor(m_count) : 0;
    const int labelRoom = std::max(0, width() - 2 * kSidePadding - (d ? kBadgeGap + d : 0));
    const QFont labelFont = reminderMenuLabelFont();
    const int shownLabel = std::min(labelWidth(), labelRoom);
    p.setFont(labelFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(kSidePadding, 0, shownLabel, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(m_label, Qt::ElideRight, shownLabel));

    if (!m_points) return;
    // The points take what is left between the badge and the right padding, and are skipped when
    // that is nothing.
    const int pointsLeft = kSidePadding + shownLabel + (d ? kBadgeGap + d : 0) + kPointsGap;
    const int pointsWidth = width() - kSidePadding - pointsLeft;
    if (pointsWidth <= 0) return;
    const QFont pointsFont = reminderMenuPointsFont();
    p.setFont(pointsFont);
    p.setPen(ThemeUtil::subtitleColor());
    p.drawText(QRect(pointsLeft, 0, pointsWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(pointsFont).elidedText(*m_points, Qt::ElideRight, pointsWidth));
}

void PersonalReminderMenuItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    apply();
}

void PersonalReminderMenuItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Set before apply, which picks the badge border from it.
    m_hovered = true;
    apply();
}

void PersonalReminderMenuItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    apply();
}

void PersonalReminderMenuItem::mousePressEvent(QMouseEvent *event)
{
    // Accepting the left press brings the matching release to this row; other buttons are passed
    // on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void PersonalReminderMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Last: the tap may close the menu that holds this row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}
