/*
 * Shows the followed venues in a dialog and reloads them when a venue's follow state has changed.
 * The content widget starts detached coroutines, which fetch a page after the login check or wait
 * for a detail dialog to close. Each load takes a new generation number, and a reply is dropped
 * once the widget is gone or the generation is out of date. The accepted page lands in the shared
 * list state, from which rebuild draws the cards, the state view and the pager.
 */
#include "pages/youth/venues/youth_follow_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/venues/youth_detail_openers.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

} // namespace

// The coroutines are static and hold the widget through a QPointer, because it can be destroyed
// while they wait.
struct YouthFollowRuns {
    static bool stale(const QPointer<YouthFollowContent> &self, int generation)
    {
        return !self || self->stale(generation);
    }

    static QCoro::Task<> load(QPointer<YouthFollowContent> self, int generation, int page)
    {
        QCoro::Task<bool> admitting = YouthFollowContent::loginBeforeLoad(
            self.data(), generation, QString::fromLatin1(youth_login_tags::kFollow), [self] { self->declineLogin(); });
        const bool admitted = co_await std::move(admitting);
        if (!admitted) co_return;
        self->startPage();
        std::optional<YouthPage<YouthVenueSummaryEntity>> reply;
        std::exception_ptr failure;
        try {
            QCoro::Task<YouthPage<YouthVenueSummaryEntity>> fetching = YouthHomeRepository::instance().getFollows(page);
            reply = co_await std::move(fetching);
            // Checked before the reply is used, so that an outdated load doesn't send the second
            // request below.
            if (stale(self, generation)) co_return;
            // The page asked for is gone (its last venue was unfollowed): show the last one.
            if (reply->list.isEmpty() && page > 1 && reply->totalPage < page) {
                // If page 3 comes back empty with two pages in total, page 2 is fetched. With a
                // total of zero, max gives page 1.
                const int last = std::max(1, reply->totalPage);
                QCoro::Task<YouthPage<YouthVenueSummaryEntity>> again = YouthHomeRepository::instance().getFollows(last);
                reply = co_await std::move(again);
            }
        } catch (...) {
            // When the second request throws, reply still holds the empty page of the first;
            // without the reset both a reply and a failure would be passed on.
            reply.reset();
            failure = std::current_exception();
        }
        if (stale(self, generation)) co_return;
        self->endPage(self->takePage(reply, failure, QStringLiteral("YouthFollows.load")));
    }

    static QCoro::Task<> openVenue(QPointer<YouthFollowContent> self, YouthVenueSummaryEntity venue)
    {
        // Shared by this coroutine and the callback, which the detail may call many times. The
        // last report counts: unfollowing and then following again leaves it false, and the list
        // isn't reloaded.
        auto changed = std::make_shared<bool>(false);
        YouthVenueDetailRequest request;
        request.venueId = venue.id;
        request.onOpenContent = self->m_onOpenContent;
        request.onFollowChanged = [changed, shown = venue.followed](bool followed) { *changed = followed != shown; };
        DialogHandle handle = youth_details::openVenue(std::move(request));
        QCoro::Task<> closing = handle.closed();
        co_await std::move(closing);
        // Not while the whole layer is being torn down (the window closing).
        if (!self || self->m_closing || !*changed || !youthDialogShows(YouthFollowDialog::kTag, self)) co_return;
        self->load(self->m_list.page);
    }
};

DialogHandle YouthFollowDialog::show() const
{
    // The callback is copied into the factory, which therefore doesn't refer back to this object.
    return showYouthBodyDialog<YouthFollowContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), QStringLiteral("关注的场所"), kWidth, {520, 720},
        [onOpenContent = onOpenContent] { return new YouthFollowContent(onOpenContent); });
}

YouthFollowContent::YouthFollowContent(std::function<void(qint64)> onOpenContent, QWidget *parent)
    : YouthListBody(parent), m_onOpenContent(std::move(onOpenContent))
{
    auto *column = youthColumn(this);
    addList(column, [this](int page) { load(page); });
}

void YouthFollowContent::load(int page)
{
    if (m_closing) return;
    // Raising the generation makes every load already running stale.
    const int generation = ++m_generation;
    core::spawnDetached(YouthFollowRuns::load(this, generation, page), QStringLiteral("YouthFollows.load"));
}

void YouthFollowContent::openVenue(const YouthVenueSummaryEntity &venue)
{
    if (m_closing) return;
    core::spawnDetached(YouthFollowRuns::openVenue(this, venue), QStringLiteral("YouthFollows.openVenue"));
}

void YouthFollowContent::rebuild()
{
    if (m_list.rowsStale) {
        m_list.rowsStale = false;
        // Each card's tap keeps its own copy of the venue, since m_list.items may hold another
        // page by the time it is tapped.
        m_body.replaceRows(m_cards, m_list.items, [this](const YouthVenueSummaryEntity &venue, QWidget *list) {
            return new YouthVenueCard(YouthVenueCard::Params{venue, [this, venue] { openVenue(venue); }}, list);
        });
    }
    m_body.showGated(m_list, {.loadingText = QStringLiteral("正在加载关注的场所"),
                              .loginText = QStringLiteral("登录后可查看关注的青年场所"),
                              .emptyText = QStringLiteral("还没有关注青年场所"),
                              .onLogin = [this] { load(1); },
                              .onRetry = [this] { load(m_list.page); }});
    m_body.pager->setParams(YouthPager::Params{m_list.page, m_list.totalPages, m_list.total, m_list.loading,
                                               [this](int page) { load(page); }});
}
