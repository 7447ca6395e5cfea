/*
 * Builds the youth home screen once, then redraws it from the logic's fields whenever the logic
 * announces a change. Control runs the other way for taps: a handler starts a task on the logic,
 * its announcement runs apply(), and apply() fills the top bar, home structure, filters and
 * content list in turn. The home and the venue browser are two stacked views, and showView()
 * decides between them. No content is requested until ensureLoaded() first runs. Flows that wait
 * on dialogs are coroutines outside the page class, and callbacks handed to dialogs and widgets
 * hold the page or the logic weakly, since either may be gone when they run.
 */
#include "pages/youth/youth_home_page.h"

#include "core/async.h"
#include "event/app_events.h"
#include "pages/youth/home/youth_banner_carousel.h"
#include "pages/youth/home/youth_home_sections.h"
#include "pages/youth/home/youth_top_bars.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/notifications/youth_notification_dialog.h"
#include "pages/youth/region/youth_home_session.h"
#include "pages/youth/region/youth_region_dialog.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "pages/youth/rights/youth_rights_dialog.h"
#include "pages/youth/search/youth_search_dialog.h"
#include "pages/youth/venues/youth_detail_openers.h"
#include "pages/youth/venues/youth_follow_dialog.h"
#include "pages/youth/venues/youth_venue_browser.h"
#include "pages/youth/youth_home_logic.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Stands in when the home record lists no content tabs. The first key, "service", is also the
// content type the logic starts with, so a tab is selected even before a record names any. The
// list is built once and returned by reference.
const QList<std::pair<QString, QString>> &youthHomeFallbackTabs()
{
    static const QList<std::pair<QString, QString>> tabs = {{QStringLiteral("service"), QStringLiteral("服务项目")},
                                                            {QStringLiteral("voucher"), QStringLiteral("兑换券")},
                                                            {QStringLiteral("activity"), QStringLiteral("精彩活动")}};
    return tabs;
}

// Any value other than "latest" and "hot" gets the comprehensive label, so an unknown sort still
// shows a text. The labels repeat those in showSortChoice; change both together.
QString youthHomeSortLabel(const QString &sort)
{
    if (sort == QLatin1String("latest")) return QStringLiteral("最新发布");
    if (sort == QLatin1String("hot")) return QStringLiteral("热度最高");
    return QStringLiteral("综合排序");
}

} // namespace

// ---- Flows that wait -----------------------------------------------------------------------------

struct YouthHomePageRuns {
    // The flows here are static and take the page as a QPointer by value: the copy lives in the
    // coroutine frame and turns null if the page is destroyed during a wait, where a member
    // coroutine would resume with a dangling `this`. After each wait the pointer is tested again
    // before use.
    static QCoro::Task<> contentToVenue(QPointer<YouthHomePage> self, qint64 venueId, bool fromVenue)
    {
        QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(youth_details::kContentTag));
        co_await std::move(closing);
        // With fromVenue set, closing the content dialog is the whole job: openVenue passes true
        // for content opened out of a venue detail, so a second detail of that venue is not
        // stacked on the first. Otherwise the venue opens once the content dialog has closed.
        if (!fromVenue && self) self->openVenue(venueId);
    }

    static QCoro::Task<> rightsFromFlow(QPointer<YouthHomePage> self)
    {
        // Dialogs close one after another, each awaited before the next. Whether a dialog is open
        // is asked when its turn comes, so one that closed during an earlier wait is skipped. The
        // list is a static, so the reference stays valid across the waits.
        for (const QString &tag : YouthHomePage::flowDialogTags()) {
            if (!DialogLayer::find(tag).isOpen()) continue;
            QCoro::Task<> closing = DialogLayer::dismiss(tag);
            co_await std::move(closing);
        }
        // Runs after the loop because the rights dialog's own tag is in the list: opened earlier,
        // the new dialog would be closed again by the loop.
        if (self) self->showRights();
    }

    static QCoro::Task<> notifications(QPointer<YouthHomePage> self)
    {
        std::weak_ptr<YouthHomeLogic> weak = self->m_logic;
        YouthNotificationDialog dialog;
        // The callback holds the logic weakly and not through the page, so an open notification
        // dialog does not keep the logic alive.
        dialog.onUnreadChanged = [weak] {
            if (auto logic = weak.lock())
                core::spawnDetached(logic->loadUnreadState(), QStringLiteral("YouthHome.unread"));
        };
        dialog.onOpenRights = [self] {
            if (self) core::spawnDetached(self->openRightsFromFlow(), QStringLiteral("YouthHome.rightsFromFlow"));
        };
        const DialogHandle handle = dialog.show();
        QCoro::Task<> closing = handle.closed();
        co_await std::move(closing);
        if (!self) co_return;
        // The unread mark is asked for once more after the dialog closes, whether or not the
        // dialog reported a change while it was open.
        if (auto logic = weak.lock()) core::spawnDetached(logic->loadUnreadState(), QStringLiteral("YouthHome.unread"));
    }

    static QCoro::Task<> region(QPointer<YouthHomePage> self)
    {
        // The shared pointer sits in the coroutine frame, so the logic outlives the wait below
        // even when the page is destroyed meanwhile.
        const std::shared_ptr<YouthHomeLogic> logic = self->m_logic;
        if (logic->changingRegion() || logic->loadingRegions()) co_return;
        QCoro::Task<bool> ensuring = logic->ensureRegionCatalog();
        const bool ready = co_await std::move(ensuring);
        // Two things may have gone wrong during the wait: the catalogue could not be had, or the
        // page is gone. Either way no dialog opens.
        if (!ready || !self) co_return;
        const YouthHomeSession &session = YouthHomeSession::instance();
        // The catalogue is an optional that is dereferenced just below, so it is tested separately
        // from the result of the wait.
        if (!session.regionCatalog()) co_return;
        YouthRegionDialog dialog;
        dialog.catalogue = *session.regionCatalog();
        // City and catalogue are read after the wait, so the dialog marks the city the session has
        // now and not the one it had when the user tapped.
        dialog.currentCity = session.city();
        dialog.onChosen = [self](std::optional<YouthCityEntity> city) {
            if (self) core::spawnDetached(chooseRegion(self, std::move(city)), QStringLiteral("YouthHome.region"));
        };
        dialog.show();
    }

    static QCoro::Task<> chooseRegion(QPointer<YouthHomePage> self, std::optional<YouthCityEntity> city)
    {
        const std::shared_ptr<YouthHomeLogic> logic = self->m_logic;
        QCoro::Task<bool> changing = logic->changeRegion(std::move(city));
        const bool changed = co_await std::move(changing);
        // A region change that did not take effect leaves the view and the scroll position as they
        // were.
        if (!changed || !self) co_return;
        // The view is set before showView(), which reads it and removes a browser that is still
        // open. The list then starts from the top, since the old scroll offset belonged to another
        // region's contents.
        self->m_view = YouthHomePage::View::home;
        self->showView();
        if (self->m_scroll) self->m_scroll->verticalScrollBar()->setValue(0);
    }
};

// ---- Page -------------------------------------------------------------------------------------------

const QStringList &YouthHomePage::flowDialogTags()
{
    // This is the order in which rightsFromFlow closes dialogs. Content comes before venue because
    // a content detail can be opened from a venue detail. A new dialog from which the rights can
    // be reached needs its tag here, or it stays open when they are shown.
    static const QStringList tags = {
        QString::fromLatin1(youth_details::kContentTag),
        QString::fromLatin1(youth_details::kVenueTag),
        QString::fromLatin1(YouthRightDetailDialog::kTag),
        QString::fromLatin1(YouthRegistrationResultDialog::kTag),
        QString::fromLatin1(YouthFollowDialog::kTag),
        QString::fromLatin1(YouthSearchDialog::kTag),
        QString::fromLatin1(YouthRightsDialog::kTag),
        QString::fromLatin1(YouthNotificationDialog::kTag),
    };
    return tags;
}

YouthHomePage::YouthHomePage(QWidget *parent) : QWidget(parent), m_logic(YouthHomeLogic::create())
{
    setObjectName(QStringLiteral("YouthHomePage"));
    // Index 0 is the home view and index 1 the browser host. A stacked layout shows the first
    // widget added, so the page starts on the home.
    m_views = new QStackedLayout(this);

    // The home view: the top bar above the body.
    m_homeView = new QWidget(this);
    auto *homeColumn = youthColumn(m_homeView);
    m_topBar = new YouthHomeTopBar(YouthHomeTopBar::Params{}, m_homeView);
    homeColumn->addWidget(m_topBar);
    auto *bodyHost = new QWidget(m_homeView);
    m_bodies = new QStackedLayout(bodyHost);
    homeColumn->addWidget(bodyHost, 1);
    // The body stack holds one message view, shared by the not-loaded, loading and error states,
    // and the content view. apply() picks between them and fills the parameters that are empty
    // here.
    m_bodyState = new YouthStateView(YouthStateView::Params{}, bodyHost);
    m_bodies->addWidget(m_bodyState);

    // The content: a centred column of at most 980 in a scroll area, the pager below it.
    m_contentView = new QWidget(bodyHost);
    auto *contentColumn = youthColumn(m_contentView);
    m_scroll = youthScrollArea(m_contentView);
    // Created without a parent because setWidget() below takes ownership. Its layout is set before
    // that call, as QScrollArea requires.
    auto *canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 20, 24, 24);
    auto *columnWidget = new QWidget(canvas);
    // Without an alignment, a layout centres a widget that has reached its maximum width. In a
    // canvas 1200 wide, the margins of 24 leave 1152, the column takes 980, and 86 remain on
    // either side.
    columnWidget->setMaximumWidth(kMaxContentWidth);
    centre->addWidget(columnWidget, 1);
    m_column = youthColumn(columnWidget, {}, 14);
    m_scroll->setWidget(canvas);
    contentColumn->addWidget(m_scroll, 1);
    // The pager belongs to the outer column and not to the scrolled canvas, so it stays in view
    // while the cards scroll.
    m_pager = new YouthPager(YouthPager::Params{}, m_contentView);
    contentColumn->addWidget(m_pager);
    m_bodies->addWidget(m_contentView);

    QPointer<YouthHomePage> self(this);
    // Section "寻找适合你的场所" with "查看全部", the tiles or their fallback line.
    m_viewAll = new YouthTextAction(YouthTextAction::Params{QStringLiteral("查看全部"), [self] {
                                                                if (self) self->openVenues();
                                                            }},
                                    columnWidget);
    m_column->addWidget(new YouthSectionTitle(QStringLiteral("寻找适合你的场所"), m_viewAll, columnWidget));
    m_tiles = new YouthHomeTileFlow(columnWidget);
    m_column->addWidget(m_tiles);
    m_venueFallback = PlainTextLabel::create(QStringLiteral("暂无启用的场所类型，可从全部场所继续浏览"),
                                             youth_paint::font(13), ThemeUtil::mutedTextColor(), columnWidget);
    m_column->addWidget(m_venueFallback);

    // Content tabs.
    m_tabRow = new QWidget(columnWidget);
    auto *tabs = youthRow(m_tabRow, {0, 6, 0, 0}, 22);
    // This stretch must stay the last item of the row: applyHomeStructure inserts the tabs in
    // front of it by counting from the end.
    tabs->addStretch(1);
    m_column->addWidget(m_tabRow);

    // Filters.
    m_filterRow = new QWidget(columnWidget);
    auto *filters = youthRow(m_filterRow, {}, 10);
    m_sortFilter = new YouthFilterAction(YouthFilterAction::Params{}, m_filterRow);
    m_districtFilter = new YouthFilterAction(YouthFilterAction::Params{}, m_filterRow);
    m_venueTypeFilter = new YouthFilterAction(YouthFilterAction::Params{}, m_filterRow);
    // No handler yet: applyFilters sets it together with the visibility, as it does for the three
    // filters above.
    m_clearFilters = new YouthTextAction(YouthTextAction::Params{QStringLiteral("清除筛选")}, m_filterRow);
    filters->addWidget(m_sortFilter);
    filters->addWidget(m_districtFilter);
    filters->addWidget(m_venueTypeFilter);
    filters->addWidget(m_clearFilters);
    filters->addStretch(1);
    m_column->addWidget(m_filterRow);

    // A 2-px accent line shown while the shown list reloads.
    m_progress = new YouthFill(&youth_paint::accent, columnWidget);
    m_progress->setFixedHeight(2);
    m_column->addWidget(m_progress);
    m_contentState = new YouthStateView(YouthStateView::Params{}, columnWidget);
    m_contentState->setFixedHeight(kStateHeight);
    m_column->addWidget(m_contentState);
    m_cardBox = new QWidget(columnWidget);
    m_cardList = youthColumn(m_cardBox, {}, 12);
    m_column->addWidget(m_cardBox);
    // Takes up the spare height, so a short list keeps its sections at the top instead of
    // spreading them over the viewport.
    m_column->addStretch(1);

    m_views->addWidget(m_homeView);
    m_browserHost = new QWidget(this);
    auto *browserColumn = new QVBoxLayout(m_browserHost);
    browserColumn->setContentsMargins(0, 0, 0, 0);
    m_views->addWidget(m_browserHost);

    // One slot serves every kind of change, so apply() has to be cheap when little changed. The
    // comparisons in applyHomeStructure and applyContents take care of that.
    connect(m_logic.get(), &YouthHomeLogic::changed, this, &YouthHomePage::apply);
    // Invalidation is passed on whether or not the tab was ever opened; the refresh below it waits
    // for the first load.
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    m_binding = new AccountRefreshBinding(
        this, {.onAccountInvalidated =
                   [weak] {
                       if (auto logic = weak.lock()) logic->invalidateAccount();
                   },
               .onAccountRefresh =
                   [self] {
                       // Nothing is asked of the service before the tab was first chosen.
                       if (self && self->m_loaded) self->spawn(self->m_logic->loadUnreadState(), QStringLiteral("YouthHome.unread"));
                   },
               .onRebuild = [self] {
                   if (self) self->apply();
               }});
    // The switch event is the trigger for the first load; ensureLoaded ignores the later ones.
    m_subscriptions.push_back(eventBus.on<MainPageTabSwitchEvent>([self](const MainPageTabSwitchEvent &event) {
        if (event.index == kTabIndex && self) self->ensureLoaded();
    }));
    // Reloads the page the user is on, not page 1, so a change made in a dialog does not throw the
    // list back to its start.
    m_subscriptions.push_back(eventBus.on<YouthContentChangedEvent>([self](const YouthContentChangedEvent &) {
        if (self && self->m_loaded) self->spawn(self->m_logic->loadPage(self->m_logic->page()), QStringLiteral("YouthHome.reload"));
    }));
    // Tiles, tabs and cards are rebuilt only when their data differs, and a theme change leaves
    // the data alone. Dropping both markers makes apply() build them again. The markers stay
    // dropped if another body is showing, so the rebuild then happens when the content next
    // appears.
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] {
        m_structureBuilt = false;
        m_shownContents.reset();
        // This label is created once with a fixed colour and is not part of any rebuild, so its
        // palette is updated by hand.
        if (auto *fallback = qobject_cast<QLabel *>(m_venueFallback)) {
            QPalette palette = fallback->palette();
            palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
            fallback->setPalette(palette);
        }
        apply();
    });
    // Fills the widgets that were created with empty parameters and shows the not-loaded message.
    apply();
}

YouthHomePage::~YouthHomePage()
{
    m_subscriptions.clear();
    // A flow that is still waiting may share ownership of the logic, so it can outlive the page.
    // It is therefore told to stop explicitly instead of relying on its destructor.
    m_logic->dispose();
}

template<typename T>
void YouthHomePage::spawn(QCoro::Task<T> &&task, const QString &where)
{
    // The task's result, if it has one, is dropped. The template is defined in this source file,
    // so other sources cannot instantiate it.
    core::spawnDetached(std::move(task), where);
}

void YouthHomePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::pageBgColor());
}

void YouthHomePage::ensureLoaded()
{
    if (m_loaded) return;
    // Set before initialize() starts: a QCoro task runs at once up to its first suspension, and an
    // announcement from there would reach apply() while it still took the page for not loaded. The
    // flag is not reset on failure; a retry goes through the button of the error state.
    m_loaded = true;
    spawn(m_logic->initialize(), QStringLiteral("YouthHome.initialize"));
    // Replaces the not-loaded message now, whether or not initialize() has announced anything yet.
    apply();
}

// ---- Flows --------------------------------------------------------------------------------------------

void YouthHomePage::openContent(qint64 contentId, bool fromVenue)
{
    QPointer<YouthHomePage> self(this);
    YouthContentDetailRequest request;
    request.contentId = contentId;
    // fromVenue travels with the callback, so contentToVenue still knows how this content was
    // reached when the user follows its venue link.
    request.onOpenVenue = [self, fromVenue](qint64 venueId) {
        core::spawnDetached(YouthHomePageRuns::contentToVenue(self, venueId, fromVenue),
                            QStringLiteral("YouthHome.contentVenue"));
    };
    request.onOpenRights = [self] {
        if (self) self->spawn(self->openRightsFromFlow(), QStringLiteral("YouthHome.rightsFromFlow"));
    };
    youth_details::openContent(std::move(request));
}

void YouthHomePage::openVenue(qint64 venueId)
{
    YouthVenueDetailRequest request;
    request.venueId = venueId;
    // Passing true makes the venue link of such a content only close the content, which leads back
    // to this venue.
    request.onOpenContent = contentOpener(true);
    youth_details::openVenue(std::move(request));
}

std::function<void(qint64)> YouthHomePage::contentOpener(bool fromVenue)
{
    // The opener is stored in dialogs and may be called after the page is gone; it then does
    // nothing.
    return [self = QPointer<YouthHomePage>(this), fromVenue](qint64 contentId) {
        if (self) self->openContent(contentId, fromVenue);
    };
}

std::function<void(qint64)> YouthHomePage::venueOpener()
{
    return [self = QPointer<YouthHomePage>(this)](qint64 venueId) {
        if (self) self->openVenue(venueId);
    };
}

void YouthHomePage::openBanner(const YouthHomeBannerEntity &banner) { openContent(banner.contentId); }

void YouthHomePage::openVenues(std::optional<qint64> typeId, std::optional<QString> title)
{
    m_browserTypeId = typeId;
    m_browserTitle = title.value_or(QStringLiteral("全部场所"));
    // A new key makes showView() replace a browser that exists already, even for the same type. If
    // the open browser carries key 1, this call makes the key 2, the two differ, and a fresh one
    // is built. Type, title and key are set first because showView() reads them.
    ++m_browserKey;
    m_view = View::venues;
    showView();
}

void YouthHomePage::closeVenueBrowser()
{
    m_view = View::home;
    showView();
    // The flag is cleared before the load starts, so one region change leads to one reload. Page 1
    // is asked for because commitRegion left an empty page 1 of 1.
    if (m_reloadOnReturn) {
        m_reloadOnReturn = false;
        spawn(m_logic->loadPage(1), QStringLiteral("YouthHome.reload"));
    }
}

void YouthHomePage::handleVenueBrowserRegionChanged(std::optional<YouthCityEntity> city)
{
    // The home list is behind the browser now, so only the region is committed and the load waits
    // for the return. Several region changes in one visit thus cost a single content request.
    m_logic->commitRegion(std::move(city));
    m_reloadOnReturn = true;
}

void YouthHomePage::showSearch()
{
    QPointer<YouthHomePage> self(this);
    YouthSearchDialog dialog;
    dialog.onOpenVenue = venueOpener();
    dialog.onOpenContent = [self](qint64 contentId, bool fromVenue) {
        if (self) self->openContent(contentId, fromVenue);
    };
    dialog.show();
}

void YouthHomePage::showFollows()
{
    YouthFollowDialog{contentOpener(true)}.show();
}

void YouthHomePage::showRights()
{
    YouthRightsDialog{contentOpener(false), venueOpener()}.show();
}

void YouthHomePage::showNotifications()
{
    spawn(YouthHomePageRuns::notifications(this), QStringLiteral("YouthHome.notifications"));
}

QCoro::Task<> YouthHomePage::openRightsFromFlow() { return YouthHomePageRuns::rightsFromFlow(this); }

void YouthHomePage::showRegion()
{
    // The top bar drops its region handler while busy, but a tap can still arrive through
    // parameters set earlier, so the state is asked again here.
    if (m_logic->changingRegion() || m_logic->loadingRegions()) return;
    spawn(YouthHomePageRuns::region(this), QStringLiteral("YouthHome.showRegion"));
}

void YouthHomePage::showSortChoice()
{
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    YouthChoiceDialog<QString>::show(
        {{QStringLiteral("comprehensive"), QStringLiteral("综合排序")},
         {QStringLiteral("latest"), QStringLiteral("最新发布")},
         {QStringLiteral("hot"), QStringLiteral("热度最高")}},
        [weak](std::optional<QString> value) {
            auto logic = weak.lock();
            // Each sort choice carries a value, so an absent one is ignored. In the district and
            // venue type choices below, absent is a real answer that stands for all.
            if (logic && value) core::spawnDetached(logic->selectSort(*value), QStringLiteral("YouthHome.sort"));
        },
        m_logic->sort(), QStringLiteral("youth_home_sort_choice"), QStringLiteral("内容排序"));
}

void YouthHomePage::showDistrictChoice()
{
    const std::optional<YouthCityEntity> city = YouthHomeSession::instance().city();
    // Districts belong to a city, so without one there is nothing to choose; applyFilters hides
    // the filter in that case too.
    if (!city) return;
    QList<YouthChoice<QString>> choices{{std::nullopt, QStringLiteral("全部区县")}};
    for (const YouthDistrictEntity &district : city->districts) choices.append({district.districtCode, district.districtName});
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    YouthChoiceDialog<QString>::show(
        choices,
        [weak, districts = city->districts](std::optional<QString> code) {
            auto logic = weak.lock();
            if (!logic) return;
            std::optional<YouthDistrictEntity> chosen;
            if (code) {
                // The last district with the code, when several share it.
                for (const YouthDistrictEntity &district : districts)
                    if (district.districtCode == *code) chosen = district;
            }
            core::spawnDetached(logic->selectDistrict(std::move(chosen)), QStringLiteral("YouthHome.district"));
        },
        m_logic->districtCode(), QStringLiteral("youth_home_district_choice"), QStringLiteral("筛选区县"));
}

void YouthHomePage::showVenueTypeChoice()
{
    QList<YouthChoice<qint64>> choices{{std::nullopt, QStringLiteral("全部类型")}};
    // Without a home record the dialog offers just the entry for all types.
    if (m_logic->home())
        for (const YouthVenueTypeEntity &type : m_logic->home()->venueTypes) choices.append({type.id, type.typeName});
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    YouthChoiceDialog<qint64>::show(
        choices,
        [weak](std::optional<qint64> id) {
            if (auto logic = weak.lock())
                core::spawnDetached(logic->selectVenueType(id), QStringLiteral("YouthHome.venueType"));
        },
        m_logic->venueTypeId(), QStringLiteral("youth_home_venue_type_choice"), QStringLiteral("筛选场所类型"));
}

// ---- Building -----------------------------------------------------------------------------------------

void YouthHomePage::apply()
{
    const YouthHomeLogic &logic = *m_logic;
    // The order of the tests matters. Loading and error take the whole body only while no home is
    // held, so a failed or running refresh leaves the old content on screen. With no home, no
    // error and no initialization running, the content body is still shown, built from an empty
    // record.
    if (!m_loaded) {
        m_body = Body::notLoaded;
        m_bodyState->setParams(YouthStateView::Params{QStringLiteral("进入青年之家后加载内容")});
    } else if (logic.initializing() && !logic.home()) {
        m_body = Body::loading;
        m_bodyState->setParams(YouthStateView::Params{QStringLiteral("正在加载青年之家"), {}, {}, true});
    } else if (logic.homeError() && !logic.home()) {
        m_body = Body::error;
        std::weak_ptr<YouthHomeLogic> weak = m_logic;
        m_bodyState->setParams(YouthStateView::Params{*logic.homeError(), QStringLiteral("重新加载"), [weak] {
                                                          if (auto l = weak.lock())
                                                              core::spawnDetached(l->initialize(),
                                                                                  QStringLiteral("YouthHome.initialize"));
                                                      }});
    } else {
        m_body = Body::content;
    }
    m_bodies->setCurrentWidget(m_body == Body::content ? m_contentView : static_cast<QWidget *>(m_bodyState));
    applyTopBar();
    // Content widgets are left alone while a message is showing; the next pass with a content body
    // compares against what they last showed and catches up.
    if (m_body == Body::content) {
        applyHomeStructure(logic.home().value_or(YouthHomeEntity{}));
        applyFilters();
        applyContents();
    }
    // Runs on each change, not just on navigation, so a browser is closed when the home record it
    // depends on is gone.
    showView();
}

void YouthHomePage::applyTopBar()
{
    const YouthHomeLogic &logic = *m_logic;
    QPointer<YouthHomePage> self(this);
    YouthHomeTopBar::Params params;
    params.slogan = logic.home() && !logic.home()->slogan.isEmpty() ? logic.home()->slogan
                                                                    : QStringLiteral("凝聚青年 服务青年");
    params.regionName = logic.regionName();
    params.regionBusy = logic.changingRegion() || logic.loadingRegions();
    // Tied to content loading, so turning a page or changing a filter shows it as well, not only a
    // tap on refresh.
    params.refreshing = logic.loadingContents();
    params.hasUnread = logic.hasUnread();
    // The handler is left empty while a region change or a catalogue load runs, which makes the
    // action inert.
    if (!params.regionBusy) params.onRegion = [self] {
            if (self) self->showRegion();
        };
    params.onSearch = [self] {
        if (self) self->showSearch();
    };
    params.onFollows = [self] {
        if (self) self->showFollows();
    };
    params.onRights = [self] {
        if (self) self->showRights();
    };
    params.onNotifications = [self] {
        if (self) self->showNotifications();
    };
    // Content loading does not withhold the handler: a refresh may overtake a running page load,
    // because only the newest request writes.
    if (!logic.initializing() && !logic.changingRegion()) {
        std::weak_ptr<YouthHomeLogic> weak = m_logic;
        params.onRefresh = [weak] {
            if (auto l = weak.lock()) core::spawnDetached(l->refresh(), QStringLiteral("YouthHome.refresh"));
        };
    }
    m_topBar->setParams(std::move(params));
}

void YouthHomePage::applyHomeStructure(const YouthHomeEntity &home)
{
    // apply() runs for every busy flag, and rebuilding tiles and tabs each time would be wasted
    // work. The flag is tested besides the record so that a theme change can force a rebuild with
    // equal data.
    if (m_structureBuilt && m_shownHome == home) return;
    m_structureBuilt = true;
    m_shownHome = home;
    QPointer<YouthHomePage> self(this);
    QWidget *column = m_tiles->parentWidget();

    // Banners: only when there are some.
    if (home.banners.isEmpty()) {
        // Deleting null does nothing, so no test is needed when there was no carousel. The pointer
        // is cleared so that banners arriving later create a new one.
        delete m_carousel;
        m_carousel = nullptr;
    } else {
        YouthBannerCarousel::Params params{home.banners, [self](const YouthHomeBannerEntity &banner) {
                                               if (self) self->openBanner(banner);
                                           }};
        if (m_carousel) {
            m_carousel->setParams(std::move(params));
        } else {
            m_carousel = new YouthBannerCarousel(std::move(params), column);
            m_carousel->setMaximumWidth(820);
            // The rest of the column was built in the constructor, so the carousel has to be
            // inserted at index 0 to sit above the section title.
            m_column->insertWidget(0, m_carousel, 0, Qt::AlignHCenter);
        }
    }

    // Venue types.
    QList<YouthHomeVenueTile *> tiles;
    for (const YouthVenueTypeEntity &type : home.venueTypes) {
        // Id and name are copied because `type` refers into the record passed in, which need not
        // exist any more when the tile is tapped.
        const qint64 id = type.id;
        const QString name = type.typeName;
        tiles.append(new YouthHomeVenueTile(type, [self, id, name] {
            if (self) self->openVenues(id, name);
        }));
    }
    m_tiles->setTiles(tiles);
    m_tiles->setVisible(!home.venueTypes.isEmpty());
    m_venueFallback->setVisible(home.venueTypes.isEmpty());

    // Content tabs, in the record's order, or the three defaults.
    auto *tabLayout = static_cast<QHBoxLayout *>(m_tabRow->layout());
    for (YouthHomeContentTab *tab : m_tabs) {
        tabLayout->removeWidget(tab);
        delete tab;
    }
    m_tabs.clear();
    QList<std::pair<QString, QString>> entries;
    for (const YouthContentTabEntity &tab : home.contentTabs) entries.append({tab.contentType, tab.title});
    if (entries.isEmpty()) entries = youthHomeFallbackTabs();
    for (const auto &[type, title] : entries) {
        auto *tab = new YouthHomeContentTab(type, title, m_tabRow);
        // Inserts in front of the trailing stretch. With the stretch alone, count() is 1 and the
        // first tab goes to index 0; then count() is 2 and the second goes to index 1. The
        // record's order is kept and the stretch stays last.
        tabLayout->insertWidget(tabLayout->count() - 1, tab);
        m_tabs.append(tab);
    }
}

void YouthHomePage::applyFilters()
{
    const YouthHomeLogic &logic = *m_logic;
    // While the region changes, every action in this row gets an empty handler, in step with the
    // logic, which refuses filter changes during that time.
    const bool locked = logic.changingRegion();
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    QPointer<YouthHomePage> self(this);
    for (YouthHomeContentTab *tab : m_tabs) {
        // Starts from the tab's present parameters, so whatever is not set here is kept.
        YouthDesktopAction::Params params = tab->actionParams();
        params.selected = tab->contentType() == logic.contentType();
        const QString type = tab->contentType();
        params.onTap = locked ? std::function<void()>{} : std::function<void()>([weak, type] {
            if (auto l = weak.lock()) core::spawnDetached(l->selectContentType(type), QStringLiteral("YouthHome.tab"));
        });
        tab->setActionParams(std::move(params));
    }
    // Turns a member function into a tap handler: empty while locked, otherwise one that tests the
    // page at the moment of the tap and not when the handler is built.
    const auto guarded = [locked, self](void (YouthHomePage::*open)()) {
        return locked ? std::function<void()>{} : std::function<void()>([self, open] {
            if (self) (self.data()->*open)();
        });
    };
    // The last value marks the filter as in use: true for "latest" and "hot", false for the
    // default sort.
    m_sortFilter->setParams(YouthFilterAction::Params{youthHomeSortLabel(logic.sort()),
                                                      guarded(&YouthHomePage::showSortChoice),
                                                      logic.sort() != QLatin1String("comprehensive")});
    const YouthHomeSession &session = YouthHomeSession::instance();
    m_districtFilter->setVisible(session.city().has_value());
    m_districtFilter->setParams(YouthFilterAction::Params{
        session.district() ? session.district()->districtName : QStringLiteral("全部区县"),
        guarded(&YouthHomePage::showDistrictChoice), session.district().has_value()});
    m_venueTypeFilter->setParams(YouthFilterAction::Params{logic.venueTypeLabel(),
                                                           guarded(&YouthHomePage::showVenueTypeChoice),
                                                           logic.venueTypeId().has_value()});
    m_clearFilters->setVisible(logic.hasFilters());
    m_clearFilters->setParams(YouthTextAction::Params{
        QStringLiteral("清除筛选"), locked ? std::function<void()>{} : std::function<void()>([weak] {
            if (auto l = weak.lock()) core::spawnDetached(l->clearFilters(), QStringLiteral("YouthHome.clearFilters"));
        })});
}

void YouthHomePage::applyContents()
{
    const YouthHomeLogic &logic = *m_logic;
    std::weak_ptr<YouthHomeLogic> weak = m_logic;
    QPointer<YouthHomePage> self(this);
    const bool empty = logic.contents().isEmpty();
    // Shown only above cards already on screen. A load with an empty list shows neither the line
    // nor a state message, just the busy pager.
    m_progress->setVisible(logic.loadingContents() && !empty);

    // An absent marker means nothing was built yet or the theme changed, which differs from having
    // shown an empty list. Unchanged contents keep their cards, so a busy flag does not rebuild
    // the list.
    if (!m_shownContents || *m_shownContents != logic.contents()) {
        m_shownContents = logic.contents();
        for (YouthContentCard *card : m_cards) {
            m_cardList->removeWidget(card);
            // Hidden at once, since the card has left the layout and would otherwise stay painted
            // at its old place until the event loop deletes it. Deferring the deletion lets a card
            // whose own handler is still running finish first.
            card->hide();
            card->deleteLater();
        }
        m_cards.clear();
        for (const YouthContentSummaryEntity &content : logic.contents()) {
            const qint64 id = content.id;
            auto *card = new YouthContentCard(YouthContentCard::Params{content, [self, id] {
                                                                           if (self) self->openContent(id);
                                                                       }},
                                              m_cardBox);
            m_cardList->addWidget(card);
            m_cards.append(card);
        }
    }

    YouthStateView::Params state;
    bool showState = false;
    // An error takes the place of the list only when there are no cards; otherwise the earlier
    // cards stay. Being tested first, it wins over the empty message, so a failed load is not
    // reported as a lack of content.
    if (logic.contentError() && empty) {
        showState = true;
        state.message = *logic.contentError();
        state.actionLabel = QStringLiteral("重新加载");
        state.onAction = [weak] {
            if (auto l = weak.lock()) core::spawnDetached(l->loadPage(1), QStringLiteral("YouthHome.reload"));
        };
    } else if (empty && !logic.loadingContents()) {
        showState = true;
        state.message = QStringLiteral("当前条件下暂无内容");
        // The way out is offered only if clearing could change the result; with no filter set the
        // message stands alone.
        if (logic.hasFilters()) {
            state.actionLabel = QStringLiteral("清除筛选");
            state.onAction = [weak] {
                if (auto l = weak.lock()) core::spawnDetached(l->clearFilters(), QStringLiteral("YouthHome.clearFilters"));
            };
        }
    }
    m_contentState->setVisible(showState);
    if (showState) m_contentState->setParams(std::move(state));
    m_cardBox->setVisible(!showState && !empty);
    // Refreshed on each pass, also when the cards were kept, because page numbers and the busy
    // state change independently of the list.
    m_pager->setParams(YouthPager::Params{logic.page(), logic.totalPages(), logic.total(),
                                          logic.loadingContents() || logic.changingRegion(), [weak](int page) {
                                              if (auto l = weak.lock())
                                                  core::spawnDetached(l->loadPage(page), QStringLiteral("YouthHome.page"));
                                          }});
}

void YouthHomePage::showView()
{
    // The browser takes its venue types from the home record, so being asked for is not enough: a
    // record must be held.
    const bool browsing = m_view == View::venues && m_logic->home().has_value();
    // A browser asked for without a home is not opened later by itself when a home
    // arrives (after a reload, say): the user asks again.
    if (!browsing) m_view = View::home;
    if (!browsing) {
        if (m_browser) {
            // closeVenueBrowser gets here from the browser's own back callback, so deleting it
            // directly would destroy an object whose code is still running. It is hidden now and
            // deleted from the event loop.
            m_browser->hide();
            m_browser->deleteLater();
            m_browser = nullptr;
        }
        m_views->setCurrentWidget(m_homeView);
        return;
    }
    // apply() comes through here on every change. An equal key leaves the open browser untouched,
    // with whatever the user has done in it; a new key from openVenues replaces it.
    if (!m_browser || m_browser->property("browserKey").toInt() != m_browserKey) {
        if (m_browser) {
            m_browser->hide();
            m_browser->deleteLater();
        }
        QPointer<YouthHomePage> self(this);
        YouthVenueBrowser::Params params;
        // Venue types, first type and title are handed over only at creation, so a newer home
        // record does not reach a browser that is already open.
        params.venueTypes = m_logic->home()->venueTypes;
        params.initialTypeId = m_browserTypeId;
        params.title = m_browserTitle;
        params.onBack = [self] {
            if (self) self->closeVenueBrowser();
        };
        params.onRegionChanged = [self](std::optional<YouthCityEntity> city) {
            if (self) self->handleVenueBrowserRegionChanged(std::move(city));
        };
        params.onOpenVenue = [self](qint64 venueId) {
            if (self) self->openVenue(venueId);
        };
        m_browser = new YouthVenueBrowser(std::move(params), m_browserHost);
        // Stamped with the key it was built for, which the comparison above reads on the next
        // pass. Without it the property would read as 0 and the browser would be rebuilt on every
        // change.
        m_browser->setProperty("browserKey", m_browserKey);
        m_browserHost->layout()->addWidget(m_browser);
    }
    m_views->setCurrentWidget(m_browserHost);
}
