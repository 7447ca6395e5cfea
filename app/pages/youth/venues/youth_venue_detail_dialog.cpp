/*
 * Fetches one venue, lays it out as a page and sends follow changes for it. load() and
 * toggleFollow() start detached coroutines in YouthVenueDetailRuns, which hold the widget weakly,
 * await the repository and write the results back into it. Loads and follows carry separate
 * generation numbers, so a reply overtaken by a newer load, a logout or the destructor is dropped.
 * rebuild() throws the old page away and builds a new one from m_detail, while applyFollow()
 * refreshes just the follow action, which sits in the dialog frame and not in the page.
 */
#include "pages/youth/venues/youth_venue_detail_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_cards.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_media_gallery.h"
#include "pages/youth/kit/youth_rich_text.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/venues/youth_links.h"
#include "platform/external_url_opener.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// The coroutines take a QPointer, not this: the widget can be deleted while a reply is awaited,
// and the pointer then reads null where a raw one would dangle.
struct YouthVenueDetailRuns {
    using Self = QPointer<YouthVenueDetailContent>;
    // m_closing covers the time inside the destructor, when the body is already going but the
    // QPointer has not yet turned null.
    static bool gone(const Self &self) { return !self || self->m_closing; }

    static QCoro::Task<> load(Self self, int generation)
    {
        QCoro::Task<YouthFetched<YouthVenueDetailEntity>> fetching =
            youthFetch(YouthHomeRepository::instance().getVenue(self->m_venueId));
        YouthFetched<YouthVenueDetailEntity> fetched = co_await std::move(fetching);
        // A reply dropped here also skips endLoad(), so it cannot end the loading state of a newer
        // load.
        if (!self || self->stale(generation)) co_return;
        if (fetched.value) {
            // Read before the move below empties the fetched entity. When the fetch failed, this
            // block is skipped and m_detail keeps the venue it held.
            self->m_followed = fetched.value->followed;
            self->m_detail = std::move(fetched.value);
            self->m_error.reset();
            ++self->m_revision;
        }
        self->endLoad(fetched.failure);
    }

    static QCoro::Task<> reload(Self self)
    {
        if (gone(self)) co_return;
        QCoro::Task<> loading = load(self, self->startLoad());
        co_await std::move(loading);
    }

    static QCoro::Task<> toggleFollow(Self self)
    {
        if (gone(self) || self->m_followRunning || !self->m_detail) co_return;
        // Fixed before the login, because the reload after it overwrites m_followed with the
        // account's own state. The wish stays what the action offered when it was tapped.
        bool target = !self->m_followed;
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> reloading = YouthVenueDetailContent::loginAndReload(
                self.data(), QString::fromLatin1(youth_login_tags::kVenueFollow), [self] { return reload(self); });
            const bool reloaded = co_await std::move(reloading);
            if (!reloaded) co_return;
            // Example: signed out, the action offered to follow, so target is true. If the account
            // already follows the venue, the reload sets m_followed to true and a toast is enough.
            // If it does not, m_followed is false and the request is sent.
            if (self->m_followed == target) {
                youthToast(target ? QStringLiteral("已关注该场所") : QStringLiteral("已取消关注"));
                co_return;
            }
        }
        // Logout and the destructor raise this number too, which is how a reply that arrives after
        // them is recognised.
        const int generation = ++self->m_followGeneration;
        const std::optional<qint64> userId = Account::instance().userId();
        // Set before the request is awaited, so a further tap returns at the top; applyFollow()
        // then shows the action as loading.
        self->m_followRunning = true;
        self->applyFollow();
        std::optional<bool> result;
        std::exception_ptr failure;
        try {
            QCoro::Task<bool> sending = YouthHomeRepository::instance().setFollow(self->m_venueId, target);
            result = co_await std::move(sending);
        } catch (...) {
            // Kept for later: whether it is reported depends on the checks after the await.
            failure = std::current_exception();
        }
        // Leaves m_followRunning alone: after a logout handleLogout() has cleared it, and a newer
        // follow may have set it again.
        if (gone(self) || self->m_followGeneration != generation) co_return;
        // Another user may be signed in by now. The reply then changes no follow state and shows
        // no toast, yet the action is still released below.
        const bool sameUser = Account::instance().userId() == userId;
        if (result && sameUser) {
            // The reply decides, not target; m_detail is kept in step so that detail() and
            // followed() agree.
            self->m_followed = *result;
            if (self->m_detail) self->m_detail->followed = *result;
            if (self->m_onFollowChanged) self->m_onFollowChanged(*result);
            youthToast(*result ? QStringLiteral("已关注该场所") : QStringLiteral("已取消关注"));
        } else if (!result && sameUser) {
            youthToast(YouthApiException::describe(failure));
        }
        self->m_followRunning = false;
        self->applyFollow();
    }
};

DialogHandle YouthVenueDetailDialog::show() const
{
    // The builder copies the members, since open() calls show() on a temporary that is gone once
    // it returns.
    return showYouthBodyDialog<YouthVenueDetailContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), QStringLiteral("场所详情"), kWidth, {520, 720},
        [venueId = venueId, onOpenContent = onOpenContent, onFollowChanged = onFollowChanged] {
            return new YouthVenueDetailContent(venueId, onOpenContent, onFollowChanged);
        },
        [](YouthVenueDetailContent *content, YouthDialogFrame::Params &frame) {
            frame.actions = {content->followAction()};
        });
}

YouthVenueDetailContent::YouthVenueDetailContent(qint64 venueId, std::function<void(qint64)> onOpenContent,
                                                 std::function<void(bool)> onFollowChanged, QWidget *parent)
    : YouthDetailBody(parent), m_venueId(venueId), m_onOpenContent(std::move(onOpenContent)),
      m_onFollowChanged(std::move(onFollowChanged))
{
    // Made without a parent, because show() hands it to the dialog frame as an action. Hidden
    // until a detail is loaded. m_follow is a QPointer that applyFollow() checks, so this body
    // does not depend on the frame keeping the action alive.
    m_follow = new YouthTextAction(YouthTextAction::Params{QStringLiteral("关注场所")});
    m_follow->hide();
    followLogoutAndTheme();
    m_subscriptions.push_back(eventBus.on<YouthContentChangedEvent>([this](const YouthContentChangedEvent &) { load(); }));
    // rebuild() is virtual and the base constructor could not have reached this class's version,
    // so the first call is made here.
    rebuild();
    load();
}

// Makes replies still on their way stale and turns rebuild(), applyFollow() and handleLogout()
// into no-ops from here on.
YouthVenueDetailContent::~YouthVenueDetailContent()
{
    ++m_generation;
    ++m_followGeneration;
    m_closing = true;
}

void YouthVenueDetailContent::load()
{
    core::spawnDetached(YouthVenueDetailRuns::reload(QPointer<YouthVenueDetailContent>(this)),
                        QStringLiteral("YouthVenueDetailDialog.load"));
}

void YouthVenueDetailContent::toggleFollow()
{
    core::spawnDetached(YouthVenueDetailRuns::toggleFollow(QPointer<YouthVenueDetailContent>(this)),
                        QStringLiteral("YouthVenueDetailDialog.follow"));
}

void YouthVenueDetailContent::handleLogout()
{
    if (m_closing) return;
    // A running follow now returns before the line that clears m_followRunning, so the flag is
    // cleared here; left set, it would block later follows.
    ++m_followGeneration;
    m_followRunning = false;
    m_followed = false;
    load();
}

QString YouthVenueDetailContent::mapKeyword(const YouthVenueDetailEntity &detail)
{
    return youthSpacedParts({detail.venueName, detail.cityName, detail.districtName, detail.address});
}

void YouthVenueDetailContent::call(const QString &phone)
{
    if (ExternalUrlOpener::open(youth_links::telephoneUrl(phone))) return;
    QGuiApplication::clipboard()->setText(phone);
    youthToast(QStringLiteral("系统无法拨号，号码已复制"));
}

void YouthVenueDetailContent::openMap(const YouthVenueDetailEntity &detail)
{
    // Worked out once, so the text copied on failure is the one that was searched for.
    const QString keyword = mapKeyword(detail);
    if (ExternalUrlOpener::open(youth_links::mapSearchUrl(keyword))) return;
    QGuiApplication::clipboard()->setText(keyword);
    youthToast(QStringLiteral("地图无法打开，场所地址已复制"));
}

void YouthVenueDetailContent::applyFollow()
{
    if (m_closing || !m_follow) return;
    m_follow->setVisible(m_detail.has_value());
    YouthTextAction::Params params;
    params.label = m_followed ? QStringLiteral("取消关注") : QStringLiteral("关注场所");
    params.loading = m_followRunning;
    params.selected = m_followed;
    // While a request runs the action has no tap handler; the call at the end of the run gives it
    // back.
    if (!m_followRunning) params.onTap = [this] { toggleFollow(); };
    m_follow->setParams(std::move(params));
}

void YouthVenueDetailContent::rebuild()
{
    if (m_closing) return;
    applyFollow();
    // These point into the page that dropShown() removes. Cleared first, so the accessors give
    // null for parts the new page lacks, and for all parts when a load state is shown instead.
    m_gallery = nullptr;
    m_tags = nullptr;
    m_info = nullptr;
    m_sectionTitles.clear();
    m_cards.clear();
    m_richText = nullptr;
    m_map = nullptr;
    m_call = nullptr;
    dropShown();
    if (showLoadState(QStringLiteral("正在加载场所详情"), m_detail.has_value(), [this] { load(); })) return;

    const YouthVenueDetailEntity &d = *m_detail;
    QWidget *page = newPage();
    auto *column = youthColumn(page, {24, 20, 24, 28});

    QStringList images{d.coverResourceKey};
    images.append(d.albumResourceKeys);
    // With no usable picture the gallery and the gap below it are both left out.
    if (!YouthMediaGallery::cleanImages(images).isEmpty()) {
        m_gallery = new YouthMediaGallery({images, 220, QStringLiteral("场所图片暂不可用")}, page);
        column->addWidget(m_gallery);
        column->addSpacing(20);
    }
    auto *name = PlainTextLabel::create(d.venueName, youth_paint::font(22, QFont::DemiBold), ThemeUtil::titleColor(), page);
    name->setWordWrap(true);
    column->addWidget(name);
    column->addSpacing(9);
    m_tags = new YouthTagWrap(page);
    if (!d.venueTypeName.isEmpty()) m_tags->addTag(new YouthTag(d.venueTypeName, YouthTagTone::neutral));
    if (d.official) m_tags->addTag(new YouthTag(QStringLiteral("官方认证"), YouthTagTone::brand));
    if (!d.businessStatusText.isEmpty())
        m_tags->addTag(new YouthTag(d.businessStatusText, youthAvailabilityTone(d.businessStatus)));
    for (const QString &tag : d.displayTags()) m_tags->addTag(new YouthTag(tag, YouthTagTone::neutral));
    column->addWidget(m_tags);
    if (!d.summary.isEmpty()) {
        column->addSpacing(12);
        auto *summary = PlainTextLabel::create(d.summary, youth_paint::font(13.5), ThemeUtil::mutedTextColor(), page);
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(summary);
    }
    column->addSpacing(20);

    m_info = new YouthInfoSection(QStringLiteral("场所信息"), page);
    m_info->addRow(QStringLiteral("运营单位"), d.operatorName);
    // Without an address m_map stays null and the row below has no action, though it can still
    // show city and district.
    if (!d.address.isEmpty()) {
        m_map = new YouthTextAction({QStringLiteral("导航"), [this] {
                                         // Reads m_detail at tap time, so it checks it; the call
                                         // action further down keeps its own copy of the number
                                         // instead.
                                         if (m_detail) openMap(*m_detail);
                                     }, false, false, true});
    }
    m_info->addRow(QStringLiteral("详细地址"), youthSpacedParts({d.cityName, d.districtName, d.address}), m_map);
    m_info->addRow(QStringLiteral("营业时间"), youthBusinessHoursText(d.businessHoursJson));
    if (!d.contactPhone.isEmpty()) {
        m_call = new YouthTextAction({QStringLiteral("联系"), [this, phone = d.contactPhone] { call(phone); }, false,
                                      false, true});
        m_info->addRow(QStringLiteral("联系电话"), d.contactPhone, m_call);
    }
    if (!d.notice.isEmpty()) m_info->addRow(QStringLiteral("场所公告"), d.notice);
    if (!d.canAcquire && !d.unavailableReason.isEmpty()) m_info->addRow(QStringLiteral("当前状态"), d.unavailableReason);
    column->addWidget(m_info);

    // Pointers spare a copy of the three lists; they stay valid because m_detail does not change
    // while the page is built.
    const std::array<std::pair<QString, const QList<YouthContentSummaryEntity> *>, 3> groups{
        std::pair{QStringLiteral("服务项目"), &d.services}, std::pair{QStringLiteral("兑换券"), &d.vouchers},
        std::pair{QStringLiteral("精彩活动"), &d.activities}};
    for (const auto &[title, list] : groups) {
        // An empty group gets neither box nor title. Two services, no voucher and one activity
        // give two section titles and three cards.
        if (list->isEmpty()) continue;
        column->addSpacing(14);
        auto *box = new YouthPanelBox(page);
        auto *boxColumn = youthColumn(box, {16, 16, 16, 16});
        boxColumn->addWidget(new YouthSectionTitle(title, nullptr, box));
        boxColumn->addSpacing(10);
        for (const YouthContentSummaryEntity &item : *list) {
            YouthContentCard::Params card;
            card.content = item;
            card.compact = true;
            // Captures the id, not the item, because the card can outlive the entity it was built
            // from when a reload replaces m_detail.
            card.onTap = [this, id = item.id] {
                if (m_onOpenContent) m_onOpenContent(id);
            };
            auto *built = new YouthContentCard(std::move(card), box);
            m_cards.append(built);
            boxColumn->addSpacing(5);
            boxColumn->addWidget(built);
            boxColumn->addSpacing(5);
        }
        m_sectionTitles.append(title);
        column->addWidget(box);
    }
    // Trimmed for the test alone: a description of nothing but white space gets no empty box.
    if (!d.detailHtml.trimmed().isEmpty()) {
        column->addSpacing(14);
        auto *box = new YouthPanelBox(page);
        auto *boxColumn = youthColumn(box, {16, 16, 16, 16}, 10);
        boxColumn->addWidget(new YouthSectionTitle(QStringLiteral("场所详情"), nullptr, box));
        m_richText = new YouthRichText(d.detailHtml, box);
        boxColumn->addWidget(m_richText);
        column->addWidget(box);
    }
    // Takes up the spare height, so a short page stays at the top.
    column->addStretch(1);
    showPage(page);
}
