/*
 * Shows the notification dialog's list and carries out what its toolbar and rows ask for. The
 * content widget holds the state (filter, unread count, list, ids being opened), while the
 * coroutines of YouthNotificationRuns do the requests and write the results back. A change of
 * state is followed by rebuild(), which refreshes the toolbar, tap handlers, gate and pager, and
 * recreates the rows only when the list is marked rowsStale. Loads and mark-all carry a generation
 * number, so a reply overtaken by a newer load or a logout is dropped. A tapped row is marked read
 * first, then opens its target and stays disabled until that target closes.
 */
#include "pages/youth/notifications/youth_notification_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/notifications/youth_notification_route.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "pages/youth/venues/youth_detail_openers.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Declared ahead because the content and venue openers call each other.
DialogHandle youthNoticeShowVenue(qint64 venueId, std::function<void()> onOpenRights);

// A content opened from a notification: asking for its venue closes it first.
DialogHandle youthNoticeShowContent(qint64 contentId, std::function<void()> onOpenRights)
{
    YouthContentDetailRequest request;
    request.contentId = contentId;
    request.onOpenRights = onOpenRights;
    request.onOpenVenue = [onOpenRights](qint64 venueId) {
        // The coroutine lambda takes its values as parameters and captures nothing: parameters are
        // kept in the coroutine's frame, whereas captures would die with `flow` when this handler
        // returns, while the dismissal is still being awaited.
        auto flow = [](qint64 id, std::function<void()> rights) -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(youth_details::kContentTag));
            co_await std::move(closing);
            youthNoticeShowVenue(id, std::move(rights));
        };
        core::spawnDetached(flow(venueId, onOpenRights), QStringLiteral("YouthNotifications.contentVenue"));
    };
    return youth_details::openContent(std::move(request));
}

DialogHandle youthNoticeShowVenue(qint64 venueId, std::function<void()> onOpenRights)
{
    // The opposite direction to youthNoticeShowContent: asking for a content here opens it
    // directly, with no dismissal of the venue first.
    YouthVenueDetailRequest request;
    request.venueId = venueId;
    request.onOpenContent = [onOpenRights](qint64 contentId) { youthNoticeShowContent(contentId, onOpenRights); };
    return youth_details::openVenue(std::move(request));
}

// Both callbacks capture `onOpenRights` by value, so they do not depend on this call's locals once
// it has returned.
DialogHandle youthNoticeShowRight(qint64 rightId, std::function<void()> onOpenRights)
{
    YouthRightDetailDialog dialog;
    dialog.rightId = rightId;
    dialog.onOpenContent = [onOpenRights](qint64 contentId) { youthNoticeShowContent(contentId, onOpenRights); };
    dialog.onOpenVenue = [onOpenRights](qint64 venueId) { youthNoticeShowVenue(venueId, onOpenRights); };
    return dialog.show();
}

} // namespace

// ---- Row ------------------------------------------------------------------------------

YouthNotificationRow::YouthNotificationRow(const YouthNotificationEntity &notification, std::function<void()> onTap,
                                           QWidget *parent)
    : YouthDesktopAction(Params{accessibleLabelFor(notification), std::move(onTap)}, parent), m_notification(notification)
{
    // The accessible label, the title's weight and its indent are settled while the row is
    // constructed. A notification that becomes read therefore gets a new row (see replaceRow)
    // instead of an update of this one.
    auto *column = youthColumn(this, {15, 15, 15, 15}, 8);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    // Leaves room for the unread dot that paintEvent draws: the dot spans x 15 to 21 (margin 15,
    // width 6), and 8 more put the title at x 29.
    if (isUnread()) head->addSpacing(6 + 8);
    m_title = PlainTextLabel::create(notification.title,
                                     youth_paint::font(14.5, isUnread() ? QFont::DemiBold : QFont::Medium),
                                     ThemeUtil::titleColor(), this);
    // Ignoring the title's width hint lets a long title shrink to the space left beside the time
    // instead of forcing the row wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(0);
    head->addWidget(m_title, 1);
    head->addSpacing(14);
    head->addWidget(PlainTextLabel::create(youthDateTimeText(notification.createdAt), youth_paint::font(11),
                                           ThemeUtil::mutedTextColor(), this));
    column->addLayout(head);
    if (!notification.content.isEmpty()) {
        QLabel *content = PlainTextLabel::create(notification.content, youth_paint::font(12.5),
                                                 ThemeUtil::mutedTextColor(), this);
        content->setWordWrap(true);
        column->addWidget(content);
    }
    // The whole row is one tap target, so its children let mouse events through to it. This must
    // come after the last child is created, since findChildren lists just those that exist now.
    for (QWidget *child : findChildren<QWidget *>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString YouthNotificationRow::accessibleLabelFor(const YouthNotificationEntity &notification)
{
    // An unread notification titled "A" gives "未读通知：A". Being read means having a `readAt`,
    // whatever its value.
    return (notification.readAt ? QStringLiteral("已读") : QStringLiteral("未读")) + QStringLiteral("通知：")
           + notification.title;
}

void YouthNotificationRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintYouthCardFrame(p, rect(), hovered());
    if (isUnread() && m_title) {
        // The title's parent is the row, so this geometry is already in the coordinates painted
        // in. QRect::center() rounds down: a title at y 15 with height 21 has centre 25, and 25 -
        // 2.5 puts the dot from 22.5 to 28.5, around the true middle 25.5.
        const QRect title = m_title->geometry();
        p.setPen(Qt::NoPen);
        p.setBrush(youth_paint::accent());
        p.drawEllipse(QRectF(15, title.center().y() - 2.5, 6, 6));
    }
}

// ---- Requests --------------------------------------------------------------------------

struct YouthNotificationRuns {
    // The test for the open run, which carries no generation: a reload of the list does not end
    // it, but the content being deleted or closing does.
    static bool gone(const QPointer<YouthNotificationContent> &self) { return !self || self->m_closing; }

    static QCoro::Task<> load(QPointer<YouthNotificationContent> self, int generation, int page, bool unreadOnly,
                              bool restoreFilterOnError)
    {
        // A declined login puts the filter back before declineLogin runs, so the toolbar again
        // names the filter of the list that was last loaded.
        QCoro::Task<bool> admitting = YouthNotificationContent::loginBeforeLoad(
            self.data(), generation, QString::fromLatin1(youth_login_tags::kNotification), [self, restoreFilterOnError] {
                if (restoreFilterOnError) self->m_unreadOnly = self->m_appliedUnreadOnly;
                self->declineLogin();
            });
        const bool admitted = co_await std::move(admitting);
        if (!admitted) co_return;
        self->startPage();
        QCoro::Task<YouthFetched<YouthPage<YouthNotificationEntity>>> fetching = youthFetch(
            YouthHomeRepository::instance().getNotifications(page, YouthNotificationDialog::kPageSize, unreadOnly));
        const YouthFetched<YouthPage<YouthNotificationEntity>> fetched = co_await std::move(fetching);
        const std::optional<YouthPage<YouthNotificationEntity>> &reply = fetched.value;
        // The content may have been deleted during the request, or a newer load may have started.
        // Nothing of `self` may be touched before this check.
        if (!self || self->stale(generation)) co_return;
        if (reply) {
            // The server's own count wins. Without one, an unfiltered page can only be counted
            // item by item, so 20 items with 3 unread give 3 even if other pages hold more. With
            // the unread filter, the total over all pages is itself the unread count.
            if (reply->unreadCount) {
                self->m_unreadCount = *reply->unreadCount;
            } else if (!unreadOnly) {
                int unread = 0;
                for (const YouthNotificationEntity &item : reply->list)
                    if (!item.readAt) ++unread;
                self->m_unreadCount = unread;
            } else {
                self->m_unreadCount = reply->totalCount;
            }
            // `m_unreadOnly` is what the toolbar shows and `m_appliedUnreadOnly` the filter of the
            // last successful load. Switching from all to unread sets the first to true at once;
            // if that load fails, it returns to false here.
            self->m_appliedUnreadOnly = unreadOnly;
        } else if (restoreFilterOnError) {
            self->m_unreadOnly = self->m_appliedUnreadOnly;
        }
        self->endPage(self->takePage(reply, fetched.failure, QStringLiteral("YouthHome.toast")));
        // Told only after a successful reply, as a failed load leaves the unread count as it was.
        if (reply) self->unreadChanged();
    }

    static QCoro::Task<> open(QPointer<YouthNotificationContent> self, YouthNotificationEntity notification, int index)
    {
        // Copied before the first suspension, because `self` may be gone by the time they are
        // needed.
        const qint64 id = notification.id;
        const std::function<void()> onOpenRights = self->m_onOpenRights;
        bool read = notification.readAt.has_value();
        if (!read) {
            // `index` is the row's position when it was tapped, so the id is compared too before
            // anything is changed at that position.
            if (index >= 0 && index < self->m_list.items.size() && self->m_list.items[index].id == id) {
                // The row turns read before the server answers: with 3 unread the count drops to 2
                // at once, and a failure below puts back the original and the 3. `notification`
                // itself stays unread for that purpose.
                self->m_list.items[index] =
                    YouthNotificationContent::withReadAt(notification, core::Clock::instance().now());
                self->m_unreadCount = std::max(0, self->m_unreadCount - 1);
                self->replaceRow(index);
                self->rebuild();
            }
            std::exception_ptr failure;
            try {
                QCoro::Task<bool> marking = YouthHomeRepository::instance().markNotificationRead(id);
                co_await std::move(marking);
                read = true;
            } catch (...) {
                failure = std::current_exception();
            }
            // The outside listener hears of the change only once the server has accepted it, not
            // at the early update above.
            if (read) {
                if (!gone(self)) self->unreadChanged();
            } else if (!gone(self)) {
                // The list may have changed during the request, so the row is looked up by id
                // instead of by the old index. If it is no longer there, the count is left alone.
                for (int i = 0; i < self->m_list.items.size(); ++i) {
                    if (self->m_list.items[i].id != id) continue;
                    self->m_list.items[i] = notification;
                    ++self->m_unreadCount;
                    self->replaceRow(i);
                    break;
                }
                self->rebuild();
                youthToast(YouthApiException::describe(failure));
            }
        }
        // Reached after a failed marking too: the failure is shown as a toast, and the
        // notification's target still opens.
        if (gone(self)) co_return;
        const YouthNotificationRoute route = YouthNotificationRoute::resolve(notification);
        DialogHandle handle;
        // Each destination except home needs `targetId` to be set. Each case leaves in `handle`
        // the dialog whose closing is awaited below.
        switch (route.destination) {
        case YouthNotificationDestination::right:
            handle = youthNoticeShowRight(*route.targetId, onOpenRights);
            break;
        case YouthNotificationDestination::registration: {
            YouthRegistrationResultDialog result;
            result.registrationId = *route.targetId;
            result.onOpenRight = [onOpenRights](qint64 rightId) { youthNoticeShowRight(rightId, onOpenRights); };
            result.onOpenRights = onOpenRights;
            handle = result.show();
            break;
        }
        case YouthNotificationDestination::content:
            handle = youthNoticeShowContent(*route.targetId, onOpenRights);
            break;
        case YouthNotificationDestination::venue:
            handle = youthNoticeShowVenue(*route.targetId, onOpenRights);
            break;
        case YouthNotificationDestination::home:
            // Home has no dialog of its own to open: this notification dialog is closed, and its
            // own handle is the one awaited.
            handle = DialogLayer::find(QString::fromLatin1(YouthNotificationDialog::kTag));
            handle.close();
            break;
        }
        // Until the target closes, the id stays in `m_opening` and the row cannot be tapped again.
        QCoro::Task<> closing = handle.closed();
        co_await std::move(closing);
        if (!self) co_return;
        self->m_opening.remove(id);
        // Not while the whole layer is being torn down (the window closing).
        if (self->m_closing || !youthDialogShows(YouthNotificationDialog::kTag, self)) co_return;
        // Under the unread filter a read row no longer belongs in the list. It stays while its
        // target is shown, is dropped here, and the same page is then loaded again so that the
        // page and totals come from the server.
        if (self->m_unreadOnly && read) {
            self->m_list.items.removeIf([id](const YouthNotificationEntity &item) { return item.id == id; });
            self->m_list.rowsStale = true;
            self->rebuild();
            self->load(self->m_list.page);
        } else {
            self->rebuild();
        }
    }

    static QCoro::Task<> markAll(QPointer<YouthNotificationContent> self, int generation)
    {
        bool done = false;
        std::exception_ptr failure;
        try {
            QCoro::Task<qint64> marking = YouthHomeRepository::instance().markAllNotificationsRead();
            co_await std::move(marking);
            done = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // A logout during the request bumps the generation, so this returns without clearing
        // `m_markingAll`; handleLogout clears it itself.
        if (!self || self->stale(generation)) co_return;
        self->m_markingAll = false;
        if (done) {
            const QDateTime now = core::Clock::instance().now();
            self->m_unreadCount = 0;
            // With the unread filter nothing is left to show, so the list becomes an empty page 1
            // of 1 without another request. Otherwise the items stay and just the unread ones are
            // stamped, keeping the read times of the others.
            if (self->m_unreadOnly) {
                self->m_list.items.clear();
                self->m_list.page = 1;
                self->m_list.totalPages = 1;
                self->m_list.total = 0;
            } else {
                for (YouthNotificationEntity &item : self->m_list.items)
                    if (!item.readAt) item = YouthNotificationContent::withReadAt(item, now);
            }
            self->m_list.rowsStale = true;
            self->rebuild();
            self->unreadChanged();
            youthToast(QStringLiteral("已全部标记为已读"));
        } else {
            // Nothing was marked ahead of the reply, so there is nothing to undo; rebuilding gives
            // the toolbar and rows their handlers back.
            self->rebuild();
            youthToast(YouthApiException::describe(failure));
        }
    }
};

// ---- Dialog -----------------------------------------------------------------------------

DialogHandle YouthNotificationDialog::show() const
{
    // The factory holds copies of the callbacks instead of `this`, so it does not need this object
    // to outlive the call.
    return showYouthBodyDialog<YouthNotificationContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), QStringLiteral("消息通知"), kWidth, {540, 740},
        [onUnreadChanged = onUnreadChanged, onOpenRights = onOpenRights] {
            return new YouthNotificationContent(onUnreadChanged, onOpenRights);
        });
}

// ---- Content -------------------------------------------------------------------------------

YouthNotificationContent::YouthNotificationContent(std::function<void()> onUnreadChanged,
                                                   std::function<void()> onOpenRights, QWidget *parent)
    : YouthListBody(parent), m_onUnreadChanged(std::move(onUnreadChanged)), m_onOpenRights(std::move(onOpenRights))
{
    auto *column = youthColumn(this);
    auto *toolbar = new YouthBand(this);
    toolbar->setFixedHeight(48);
    auto *row = youthRow(toolbar, {16, 0, 16, 0});
    // The three actions start with a label and no handler; rebuild() supplies the handlers and
    // their states.
    m_filter = new YouthTextAction(YouthTextAction::Params{QStringLiteral("仅看未读")}, toolbar);
    row->addWidget(m_filter);
    row->addStretch(1);
    m_readAll = new YouthTextAction(YouthTextAction::Params{QStringLiteral("全部已读")}, toolbar);
    row->addWidget(m_readAll);
    row->addSpacing(4);
    m_refresh = new YouthTextAction(YouthTextAction::Params{QStringLiteral("刷新")}, toolbar);
    row->addWidget(m_refresh);
    column->addWidget(toolbar);

    addList(column, [this](int page) { load(page); });
}

YouthNotificationEntity YouthNotificationContent::withReadAt(const YouthNotificationEntity &notification,
                                                             const QDateTime &time)
{
    // Works on a copy, so a caller can keep the unread original and restore it if the request
    // fails.
    YouthNotificationEntity copy = notification;
    copy.routeParams = core::Json(notification.routeParams);
    copy.readAt = time;
    return copy;
}

void YouthNotificationContent::load(int page, bool restoreFilterOnError)
{
    if (m_closing) return;
    // Raising the generation makes the newest load win: if page 2 is requested while page 1 is
    // under way, page 1's reply fails the stale check. The filter is handed over by value, so the
    // run keeps the one it was started with.
    const int generation = ++m_generation;
    core::spawnDetached(YouthNotificationRuns::load(this, generation, page, m_unreadOnly, restoreFilterOnError),
                        QStringLiteral("YouthNotifications.load"));
}

void YouthNotificationContent::toggleUnreadOnly()
{
    if (m_markingAll) return;
    // The toolbar shows the new filter at once, before any reply. Loading starts at page 1 because
    // the current page number belongs to the other filter's list, and `true` lets a failure switch
    // the filter back.
    m_unreadOnly = !m_unreadOnly;
    rebuild();
    load(1, true);
}

void YouthNotificationContent::open(const YouthNotificationEntity &notification, int index)
{
    // Repeats the conditions under which rebuild() leaves a row without a handler. The id goes
    // into `m_opening` before rebuild(), which is what disables the row.
    if (m_closing || m_markingAll || m_opening.contains(notification.id)) return;
    m_opening.insert(notification.id);
    rebuild();
    core::spawnDetached(YouthNotificationRuns::open(this, notification, index), QStringLiteral("YouthNotifications.open"));
}

void YouthNotificationContent::markAllRead()
{
    if (m_closing || m_markingAll || m_list.loading || m_unreadCount <= 0) return;
    m_markingAll = true;
    rebuild();
    // Passes the current generation without raising it, so a load started later makes this run
    // stale rather than the other way round.
    core::spawnDetached(YouthNotificationRuns::markAll(this, m_generation), QStringLiteral("YouthNotifications.readAll"));
}

void YouthNotificationContent::unreadChanged()
{
    if (m_onUnreadChanged) m_onUnreadChanged();
}

void YouthNotificationContent::handleLogout()
{
    // Comes before the closing check so that loads and mark-all runs in flight are dropped even
    // when the content is already closing and its widgets are left alone.
    ++m_generation;
    m_opening.clear();
    if (m_closing) return;
    m_list.signOut();
    m_markingAll = false;
    m_unreadCount = 0;
    rebuild();
    unreadChanged();
}

void YouthNotificationContent::replaceRow(int index)
{
    // When the rows no longer match the items, swapping one would put it in the wrong place; the
    // next rebuild() then recreates them all.
    if (m_list.rowsStale || index < 0 || index >= m_rows.size() || index >= m_list.items.size()) {
        m_list.rowsStale = true;
        return;
    }
    YouthNotificationRow *old = m_rows[index];
    // The new row has no tap handler yet, so a rebuild() has to follow.
    auto *row = new YouthNotificationRow(m_list.items[index], {}, m_body.rows->parentWidget());
    m_body.rows->replaceWidget(old, row);
    m_rows[index] = row;
    // Deletion is deferred because the tap being handled may come from this very row; hiding it
    // keeps it from showing beside its replacement until then.
    old->hide();
    old->deleteLater();
}

void YouthNotificationContent::rebuild()
{
    m_filter->setParams(YouthTextAction::Params{
        QStringLiteral("仅看未读"),
        m_markingAll ? std::function<void()>{} : std::function<void()>([this] { toggleUnreadOnly(); }), m_unreadOnly});
    // The same conditions as in markAllRead(), so the action is offered only when it would do
    // something.
    const bool canReadAll = m_unreadCount >= 1 && !m_list.loading && !m_markingAll;
    m_readAll->setParams(YouthTextAction::Params{
        QStringLiteral("全部已读"), canReadAll ? std::function<void()>([this] { markAllRead(); }) : std::function<void()>{},
        false, m_markingAll});
    m_refresh->setParams(YouthTextAction::Params{
        QStringLiteral("刷新"),
        m_list.loading || m_markingAll ? std::function<void()>{}
                                       : std::function<void()>([this] { load(m_list.page); }),
        false, m_list.loading});

    if (m_list.rowsStale) {
        // Handlers are set below on whatever rows exist afterwards, so this has to come first.
        m_list.rowsStale = false;
        m_body.replaceRows(m_rows, m_list.items, [](const YouthNotificationEntity &notification, QWidget *list) {
            return new YouthNotificationRow(notification, {}, list);
        });
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        YouthNotificationRow *row = m_rows[i];
        // Taken by value and captured so, since the row may be replaced while its handler's data
        // is still needed. The index is only a hint, which the open run checks against the id.
        const YouthNotificationEntity notification = row->notification();
        YouthDesktopAction::Params params = row->actionParams();
        const bool enabled = !m_markingAll && !m_opening.contains(notification.id);
        params.onTap = enabled ? std::function<void()>([this, notification, i] { open(notification, i); })
                               : std::function<void()>{};
        row->setActionParams(std::move(params));
    }

    m_body.showGated(m_list, {.loadingText = QStringLiteral("正在加载青年之家消息"),
                              .loginText = QStringLiteral("登录后可查看青年之家消息"),
                              .emptyText = m_unreadOnly ? QStringLiteral("没有未读消息")
                                                        : QStringLiteral("暂时没有青年之家消息"),
                              .onLogin = [this] { load(1); },
                              .onRetry = [this] { load(m_list.page); }});
    m_body.pager->setParams(YouthPager::Params{m_list.page, m_list.totalPages, m_list.total,
                                               m_list.loading || m_markingAll, [this](int page) { load(page); }});
}
