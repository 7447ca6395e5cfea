/*
 * Shows one service, voucher or activity in a dialog and carries out its claim, exchange or
 * registration. The widget draws itself from m_item, while the coroutines in
 * YouthContentDetailRuns do the requests and hold the widget by QPointer, since it can go away
 * during an await. A tap goes through handleAction, which picks a confirmation or the registration
 * dialog; a confirmed claim then runs in claim. Its request number is stored before sending and
 * kept until a definite answer, so an unclear result can be confirmed again under the same number.
 * m_pending, m_claiming and m_loading together decide what the footer button says and does.
 */
#include "pages/youth/content/youth_content_detail_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_media_gallery.h"
#include "pages/youth/kit/youth_rich_text.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_registration_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Picks the wording for the content type; a type other than these three falls to `other`. The
// literals hold Chinese text, hence fromUtf8.
QString youthByType(const YouthContentDetailEntity &item, const char *service, const char *voucher,
                    const char *activity, const char *other)
{
    if (item.contentType == QLatin1String("service")) return QString::fromUtf8(service);
    if (item.contentType == QLatin1String("voucher")) return QString::fromUtf8(voucher);
    if (item.contentType == QLatin1String("activity")) return QString::fromUtf8(activity);
    return QString::fromUtf8(other);
}

bool youthIsVoucher(const YouthContentDetailEntity &item)
{
    return item.contentType == QLatin1String("voucher");
}

} // namespace

// ---- Requests -------------------------------------------------------------------------

struct YouthContentDetailRuns {
    using Self = QPointer<YouthContentDetailContent>;

    // Has to be asked again after an await before members are touched: the widget may have been
    // destroyed or begun closing in the meantime.
    static bool gone(const Self &self) { return !self || self->m_closing; }

    // Fetches the item and, for a logged-in user, the stored claim, and installs both together.
    // `generation` comes from startLoad() and identifies this load when its answer arrives.
    static QCoro::Task<> load(Self self, int generation)
    {
        if (gone(self)) co_return;
        const qint64 id = self->m_contentId;
        // Taken once, so the stored claim is read for the account that started this load. Without
        // a login there is no read and `claim` stays empty.
        const std::optional<qint64> userId = Account::instance().isLogin() ? Account::instance().userId() : std::nullopt;
        std::optional<YouthContentDetailEntity> item;
        std::optional<YouthPendingOperation> claim;
        std::exception_ptr failure;
        try {
            // Both leave at once.
            QCoro::Task<YouthContentDetailEntity> content = YouthHomeRepository::instance().getContent(id);
            std::optional<QCoro::Task<std::optional<YouthPendingOperation>>> reading;
            if (userId)
                reading.emplace(YouthPendingOperationStore::instance().read(
                    id, QString::fromLatin1(YouthPendingOperationStore::kClaim), userId));
            item = co_await std::move(content);
            if (reading) claim = co_await std::move(*reading);
        } catch (...) {
            // Kept for later so success and failure pass the same stale check and both reach
            // endLoad(). A failed read of the stored claim counts as a failed load too, even if
            // the content arrived.
            failure = std::current_exception();
        }
        // An outdated load leaves without endLoad(), so it cannot overwrite the item or end the
        // loading state of a newer one.
        if (!self || self->stale(generation)) co_return;
        // On failure the previous item and pending claim stay in place. m_pending is set first
        // because the next line moves the item away. Activities hold no pending claim here, as
        // they go through the registration dialog.
        if (item && !failure) {
            self->m_pending = item->isActivity() ? std::nullopt : claim;
            self->m_item = std::move(item);
            ++self->m_revision;
        }
        self->endLoad(failure);
    }

    // A load awaited to its end.
    static QCoro::Task<> reload(Self self)
    {
        // Unlike the widget's load(), which detaches its task, this one can be awaited;
        // loginAndReload uses it so the action continues on data fetched after the login.
        if (gone(self)) co_return;
        QCoro::Task<> loading = load(self, self->startLoad());
        co_await std::move(loading);
    }

    // Decides what a tap leads to, in this order: login, an unfinished earlier claim,
    // unavailability, lack of points, registration, and last the normal confirmation.
    // actionLabel() and actionEnabled() rest on the same conditions and have to change along with
    // it.
    static QCoro::Task<> handleAction(Self self)
    {
        if (gone(self) || !self->m_item || self->m_claiming) co_return;
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> reloading = YouthContentDetailContent::loginAndReload(
                self.data(), QString::fromLatin1(youth_login_tags::kContent), [self] { return reload(self); });
            const bool reloaded = co_await std::move(reloading);
            if (!reloaded) co_return;
        }
        // A copy, because a load finishing during a later await may replace m_item. The
        // confirmation text and the claim then still speak of the same item.
        const YouthContentDetailEntity item = *self->m_item;
        // m_pending may be empty although the store holds a record, so the store is asked before a
        // new claim is offered. Missing such a record would lead to a second request number for
        // the same claim.
        if (!item.isActivity() && !self->m_pending) {
            QCoro::Task<std::optional<YouthPendingOperation>> reading = YouthPendingOperationStore::instance().read(
                item.id, QString::fromLatin1(YouthPendingOperationStore::kClaim));
            std::optional<YouthPendingOperation> held = co_await std::move(reading);
            if (gone(self)) co_return;
            if (held) {
                self->m_pending = held;
                // The button label changes to the retry wording once a pending claim is known.
                self->applyFooter();
            }
        }
        const bool voucher = youthIsVoucher(item);
        const QString subjectLabel = voucher ? QStringLiteral("兑换内容") : QStringLiteral("领取内容");
        // Runs when the user confirms. It holds the QPointer and its own copy of the item, so the
        // open confirmation does not keep the widget alive and does not depend on m_item.
        const YouthActionConfirmDialog::Action claim = [self, item]() -> QCoro::Task<> {
            QCoro::Task<> claiming = YouthContentDetailRuns::claim(self, item);
            co_await std::move(claiming);
        };
        // Comes before the availability and points checks: the earlier attempt may already have
        // gone through and used up the quota or the points, and its result must still be
        // confirmable.
        if (self->m_pending) {
            YouthActionConfirmDialog::show(
                QStringLiteral("继续确认"),
                item.isFree() ? QStringLiteral("将使用上次的请求编号确认同一次领取，不会重复生成权益。")
                              : QStringLiteral("将使用上次的请求编号确认同一次领取，不会重复扣除积分或生成权益。"),
                claim, item.title, subjectLabel, QStringLiteral("youth_home_claim_retry_dialog"),
                QStringLiteral("确认上次领取结果"));
            co_return;
        }
        // A shortage of points is kept apart from other reasons for being unavailable: it leads to
        // a dialog with the figures, the others to a short toast.
        const bool statusShort = !item.isFree() && item.effectiveStatus == QLatin1String("insufficient_points");
        // The button is normally inactive in this state, but the reload after a login can bring it
        // about in the middle of the action.
        if (!item.canAcquire && !statusShort) {
            youthToast(self->actionLabel());
            co_return;
        }
        const qint64 cost = item.pointsValue.value_or(0);
        const qint64 have = self->balance();
        // Either the status or the figures are enough: with a cost of 300 and a balance of 120 the
        // user is short even if the status does not say so. A free item is never lacking.
        const bool lacking = statusShort || (!item.isFree() && have < cost);
        const QString verb = item.isActivity() ? QStringLiteral("报名") : voucher ? QStringLiteral("兑换")
                                                                                  : QStringLiteral("领取");
        // Shows balance and cost with the confirm button disabled and an empty action, so no claim
        // can start from here.
        if (lacking) {
            YouthActionConfirmDialog::Options options;
            options.confirmEnabled = false;
            options.currentPoints = have;
            options.pointsCost = cost;
            YouthActionConfirmDialog::show(
                QStringLiteral("确认") + verb, QStringLiteral("当前积分不足，暂时无法完成本次") + verb + QStringLiteral("。"),
                {}, item.title, item.isActivity() ? QStringLiteral("报名活动") : subjectLabel,
                QStringLiteral("youth_home_claim_confirm_dialog"), QStringLiteral("积分不足"), options);
            co_return;
        }
        // Activities need a form, so the registration dialog takes over and claim() is not used
        // for them.
        if (item.isActivity()) {
            YouthRegistrationDialog registration;
            registration.contentId = item.id;
            registration.onOpenRight = [self](qint64 rightId) {
                if (self) self->openRight(rightId);
            };
            registration.onOpenRights = self->m_onOpenRights;
            // The registration can outlive this widget. The event is then fired directly so other
            // listeners still learn of the change; otherwise notifyContentChanged() fires it and
            // reloads this content as well.
            registration.onContentChanged = [self] {
                if (self) self->notifyContentChanged();
                else eventBus.fire(YouthContentChangedEvent{});
            };
            registration.show();
            co_return;
        }
        YouthActionConfirmDialog::Options options;
        // The points fields stay unset for a free item, so the dialog is given no balance or cost.
        if (!item.isFree()) {
            options.currentPoints = have;
            options.pointsCost = cost;
        }
        YouthActionConfirmDialog::show(
            voucher ? QStringLiteral("确认兑换") : QStringLiteral("确认领取"),
            item.isFree() ? QStringLiteral("确认后将生成权益凭证，可在“我的权益”中查看和使用。")
                          : QStringLiteral("确认后将扣除相应积分并生成权益凭证，可在“我的权益”中查看和使用。"),
            claim, item.title, subjectLabel, QStringLiteral("youth_home_claim_confirm_dialog"),
            voucher ? QStringLiteral("确认兑换") : QStringLiteral("确认领取"), options);
    }

    // Sends the claim in fixed steps: mark as busy, store the request number, send, then clear the
    // record if the answer is definite. The widget may go away at any await; the stored record is
    // still handled, only the updates to the widget are left out.
    static QCoro::Task<> claim(Self self, YouthContentDetailEntity item)
    {
        if (gone(self) || self->m_claiming) co_return;
        // The login can lapse while the confirmation is open. After a new login the action starts
        // over instead of sending this item, because points, status and pending claim may differ
        // for the account now logged in.
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> reloading = YouthContentDetailContent::loginAndReload(
                self.data(), QString::fromLatin1(youth_login_tags::kClaim), [self] { return reload(self); });
            const bool reloaded = co_await std::move(reloading);
            if (reloaded) self->handleAction();
            co_return;
        }
        // Set before the first await of the sending path, so a second tap or confirmation returns
        // at the guard above.
        self->m_claiming = true;
        self->applyFooter();
        // The record is saved and cleared under this account, even if another one logs in while
        // the request is running.
        const std::optional<qint64> userId = Account::instance().userId();
        const QString kind = QString::fromLatin1(YouthPendingOperationStore::kClaim);
        const auto &store = YouthPendingOperationStore::instance();
        const bool retry = self->m_pending.has_value();
        // A retry reuses the held record and with it the request number, which marks it as the
        // same claim; a first attempt gets a fresh record.
        const YouthPendingOperation record = retry ? *self->m_pending : store.create();
        self->m_pending = record;
        bool saved = true;
        try {
            // Has to finish before the request goes out. If the answer is lost or the program
            // ends, the stored number is what lets the claim be confirmed later.
            QCoro::Task<> saving = store.save(item.id, record, kind, userId);
            co_await std::move(saving);
        } catch (...) {
            saved = false;
        }
        if (!saved) {
            // Nothing was sent; a record from an earlier attempt stays held for its retry.
            if (!gone(self)) {
                if (!retry) self->m_pending.reset();
                self->m_claiming = false;
                self->applyFooter();
                youthToast(QStringLiteral("领取未完成，请重试"));
            }
            co_return;
        }
        // Three outcomes follow: `result` means accepted, `refusal` means the server answered no,
        // and both empty means the outcome is unknown. Network errors and other exceptions fall in
        // the last group, since the claim may have been carried out all the same.
        std::optional<YouthClaimResultEntity> result;
        std::optional<YouthApiException> refusal;
        try {
            QCoro::Task<YouthClaimResultEntity> sending = YouthHomeRepository::instance().claim(item.id, record.requestNo);
            result = co_await std::move(sending);
        } catch (const YouthApiException &e) {
            if (!e.isNetworkError) refusal = e;
        } catch (...) {
        }
        // After an account switch the messages, the refresh and the new right would reach the
        // wrong user, so they depend on this.
        const auto sameUser = [userId] { return Account::instance().userId() == userId; };
        if (result) {
            // Cleared before load() below, which reads the store again and would otherwise bring
            // the finished claim back as pending.
            QCoro::Task<> clearing = store.clearAfterAnswer(item.id, kind, userId);
            co_await std::move(clearing);
            if (!gone(self)) self->m_pending.reset();
            if (sameUser()) {
                core::spawnDetached(refreshYouthUserInfo(), QStringLiteral("YouthContentDetailDialog.refreshUser"));
                // Fired even when this widget is gone, as other pages may show the same content.
                eventBus.fire(YouthContentChangedEvent{});
                if (!gone(self)) {
                    self->load();
                    // An id of 0 or less means there is no right to open; the reload happens
                    // either way.
                    if (result->rightId > 0) self->openRight(result->rightId);
                }
            }
        } else if (refusal) {
            // A refusal is a definite answer, so the number is given up and the next attempt
            // starts with a new one.
            QCoro::Task<> clearing = store.clearAfterAnswer(item.id, kind, userId);
            co_await std::move(clearing);
            if (!gone(self)) {
                self->m_pending.reset();
                if (sameUser()) youthToast(refusal->toString());
            }
        } else if (!gone(self) && sameUser()) {
            // Neither the stored record nor m_pending is cleared here, so the button offers the
            // retry named in this message.
            youthToast(QStringLiteral("领取结果暂未确认，请稍后点击“继续确认领取结果”"));
        }
        if (!gone(self)) {
            // Reached for each of the three outcomes, so the button leaves its busy state with the
            // label that fits m_pending now.
            self->m_claiming = false;
            self->applyFooter();
        }
    }
};

// ---- Dialog ---------------------------------------------------------------------------

DialogHandle YouthContentDetailDialog::show() const
{
    // The type is unknown before the first load, so the dialog opens with the general title. The
    // factory captures copies of the id and callbacks and does not refer back to this object,
    // which may be gone when it runs.
    return showYouthBodyDialog<YouthContentDetailContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), YouthContentDetailContent::titleFor(std::nullopt), kWidth,
        {520, 720},
        [contentId = contentId, onOpenVenue = onOpenVenue, onOpenRights = onOpenRights] {
            return new YouthContentDetailContent(contentId, onOpenVenue, onOpenRights);
        },
        [](YouthContentDetailContent *content, YouthDialogFrame::Params &frame) { frame.footer = content->footer(); });
}

// ---- Content --------------------------------------------------------------------------

YouthContentDetailContent::YouthContentDetailContent(qint64 contentId, std::function<void(qint64)> onOpenVenue,
                                                     std::function<void()> onOpenRights, QWidget *parent)
    : YouthDetailBody(parent), m_contentId(contentId), m_onOpenVenue(std::move(onOpenVenue)),
      m_onOpenRights(std::move(onOpenRights))
{

    // Created without a parent because show() hands it to the dialog frame as the footer. It has
    // to exist before rebuild(), which reaches its label and button through applyFooter(), and
    // stays hidden until there is an item.
    m_footer = new QWidget;
    auto *row = youthRow(m_footer, {24, 8, 24, 18}, 12);
    m_hint = PlainTextLabel::create(QString(), youth_paint::font(12.5), ThemeUtil::mutedTextColor(), m_footer);
    m_hint->setWordWrap(true);
    row->addWidget(m_hint, 1);
    m_button = new YouthPrimaryButton(YouthPrimaryButton::Params{}, m_footer);
    row->addWidget(m_button);
    m_footer->hide();

    followLogoutAndTheme();
    rebuild();
    load();
}

// Static, since show() needs a title before any content widget exists; no item gives the general
// one.
QString YouthContentDetailContent::titleFor(const std::optional<YouthContentDetailEntity> &item)
{
    if (!item) return QStringLiteral("内容详情");
    return youthByType(*item, "服务项目详情", "兑换券详情", "活动详情", "内容详情");
}

// The label and the item can arrive in either order: this sets the text for what is known now, and
// rebuild() sets it again later. Null is accepted.
void YouthContentDetailContent::attachTitle(QLabel *title)
{
    m_title = title;
    if (m_title) m_title->setText(titleFor(m_item));
}

void YouthContentDetailContent::load()
{
    // startLoad() runs while the task is being created, so the load has its generation before
    // anything is awaited.
    if (m_closing) return;
    core::spawnDetached(YouthContentDetailRuns::load(QPointer<YouthContentDetailContent>(this), startLoad()),
                        QStringLiteral("YouthContentDetailDialog.load"));
}

void YouthContentDetailContent::handleAction()
{
    // Detached, as a button tap has nothing to await; the checks for closing, a missing item and a
    // running claim are in the coroutine.
    core::spawnDetached(YouthContentDetailRuns::handleAction(QPointer<YouthContentDetailContent>(this)),
                        QStringLiteral("YouthContentDetailDialog.action"));
}

// The points delivered with the item win over the account's own figure: 80 in the item and 120 in
// the account give 80. With neither known it is 0, which makes an item with a price count as
// unaffordable.
qint64 YouthContentDetailContent::balance() const
{
    if (m_item && m_item->userPoints) return *m_item->userPoints;
    const auto &user = Account::instance().user();
    if (Account::instance().isLogin() && user && user->gold) return *user->gold;
    return 0;
}

// The first matching case wins: pending claim, lack of points, available, then the given reason,
// the status text and a general phrase. An available voucher costing 300 reads "使用 300 积分兑换".
// handleAction() also shows this text as its toast when the item is unavailable.
QString YouthContentDetailContent::actionLabel() const
{
    if (!m_item) return {};
    const YouthContentDetailEntity &i = *m_item;
    if (m_pending && !i.isActivity()) return QStringLiteral("继续确认领取结果");
    if (!i.isFree() && i.effectiveStatus == QLatin1String("insufficient_points")) return QStringLiteral("积分不足，查看明细");
    const qint64 cost = i.pointsValue.value_or(0);
    if (i.canAcquire) {
        if (i.isActivity())
            return i.isFree() ? QStringLiteral("填写报名信息") : QStringLiteral("使用 %1 积分报名").arg(cost);
        return i.isFree() ? QStringLiteral("立即领取") : QStringLiteral("使用 %1 积分兑换").arg(cost);
    }
    if (!i.unavailableReason.isEmpty()) return i.unavailableReason;
    if (!i.effectiveStatusText.isEmpty()) return i.effectiveStatusText;
    return i.isActivity() ? QStringLiteral("暂不可报名") : QStringLiteral("暂不可领取");
}

bool YouthContentDetailContent::actionEnabled() const
{
    if (!m_item) return false;
    const YouthContentDetailEntity &i = *m_item;
    if (m_pending && !i.isActivity()) return true;
    // Stays tappable although nothing can be claimed, because the tap opens the dialog with
    // balance and cost.
    if (!i.isFree() && i.effectiveStatus == QLatin1String("insufficient_points")) return true;
    return i.canAcquire;
}

// Brings the footer in line with the current state; call it after changing m_item, m_pending or
// m_claiming.
void YouthContentDetailContent::applyFooter()
{
    if (m_closing) return;
    m_footer->setVisible(m_item.has_value());
    if (!m_item) return;
    m_hint->setText(m_item->isActivity() ? QStringLiteral("报名成功后可在“我的权益”查看进度与凭证")
                                         : QStringLiteral("领取后可在“我的权益”查看并出示凭证"));
    YouthPrimaryButton::Params button;
    button.label = actionLabel();
    button.busy = m_claiming;
    // Without onTap a tap starts nothing. It is left out while loading too, so no action begins on
    // an item about to be replaced.
    if (actionEnabled() && !m_loading && !m_claiming) button.onTap = [this] { handleAction(); };
    m_button->setParams(std::move(button));
    // Measured after setParams(), because the width follows the new label. The wrapping hint
    // beside it takes the remaining space and must not squeeze the button.
    m_button->setMinimumWidth(m_button->sizeHint().width());
}

void YouthContentDetailContent::rebuild()
{
    if (m_closing) return;
    if (m_title) m_title->setText(titleFor(m_item));
    // These point into the page that dropShown() removes, so they are reset first and do not
    // dangle if the function returns early below.
    m_gallery = nullptr;
    m_tags = nullptr;
    m_sections.clear();
    m_richText = nullptr;
    dropShown();
    applyFooter();
    // Everything after this dereferences m_item, so with no item the load state has to be shown
    // and the function has to end here.
    if (showLoadState(QStringLiteral("正在加载内容详情"), m_item.has_value(), [this] { load(); })) return;

    const YouthContentDetailEntity &i = *m_item;
    QWidget *page = newPage();
    auto *column = youthColumn(page, {24, 20, 24, 28}, 14);

    QStringList album;
    // Blank keys and the cover are left out. Keys are trimmed for the comparison only: with cover
    // "a", the keys " a", "" and "b" leave just "b".
    for (const QString &key : i.albumResourceKeys)
        if (!key.trimmed().isEmpty() && key.trimmed() != i.coverResourceKey.trimmed()) album.append(key);
    if (!album.isEmpty()) {
        m_gallery = new YouthMediaGallery({album, 210, QStringLiteral("图片暂不可用")}, page);
        column->addWidget(m_gallery);
    }

    auto *titleRow = new QHBoxLayout;
    auto *title = PlainTextLabel::create(i.title, youth_paint::font(22, QFont::DemiBold), ThemeUtil::titleColor(), page);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    // The price is added only if there is a text for it, aligned to the top so it stays level with
    // the first line of a wrapped title.
    if (const std::optional<QString> points = youthPointsCostText(i.acquisitionType, i.pointsValue))
        titleRow->addWidget(PlainTextLabel::create(*points, youth_paint::font(15, QFont::DemiBold), youth_paint::accent(), page),
                            0, Qt::AlignTop);
    column->addLayout(titleRow);

    m_tags = new YouthTagWrap(page);
    if (!i.contentTypeText.isEmpty()) m_tags->addTag(new YouthTag(i.contentTypeText, YouthTagTone::neutral));
    if (i.recommended) m_tags->addTag(new YouthTag(QStringLiteral("推荐"), YouthTagTone::featured));
    if (i.official) m_tags->addTag(new YouthTag(QStringLiteral("官方发布"), YouthTagTone::brand));
    if (!i.effectiveStatusText.isEmpty())
        m_tags->addTag(new YouthTag(i.effectiveStatusText, youthAvailabilityTone(i.effectiveStatus)));
    if (!m_tags->tags().isEmpty()) column->addWidget(m_tags);

    auto *source = new YouthInfoSection(QStringLiteral("来源与场所"), page);
    source->addRow(i.publisherLabel.isEmpty() ? QStringLiteral("运营单位") : i.publisherLabel, i.operatorName);
    // venueId is captured by value: `i` refers into m_item, which a later load replaces while this
    // action can still be on screen.
    auto *venueAction = new YouthTextAction({QStringLiteral("场所详情"), [this, venueId = i.venueId] {
                                                 if (m_onOpenVenue) m_onOpenVenue(venueId);
                                             }, false, false, true});
    source->addRow(QStringLiteral("所属场所"), i.venueName, venueAction);
    if (!i.address.isEmpty())
        source->addRow(QStringLiteral("场所地址"), youthSpacedParts({i.cityName, i.districtName, i.address}));
    m_sections.append(source);

    auto *usage = new YouthInfoSection(QStringLiteral("使用信息"), page);
    usage->addRow(youthByType(i, "服务编号", "兑换券编号", "活动编号", "内容编号"), i.contentNo);
    // Activities have separate times for the event and for signing up, other types a single period
    // of use.
    if (i.isActivity()) {
        usage->addRow(QStringLiteral("活动时间"), youthDateRangeText(i.eventStartAt, i.eventEndAt));
        usage->addRow(QStringLiteral("报名时间"), youthDateRangeText(i.signupStartAt, i.signupEndAt));
    } else {
        usage->addRow(QStringLiteral("可用时间"), youthDateRangeText(i.availableStartAt, i.availableEndAt));
    }
    if (!i.eventLocation.isEmpty()) usage->addRow(QStringLiteral("活动地点"), i.eventLocation);
    // Remaining before total, for example "3 / 20".
    usage->addRow(i.isActivity() ? QStringLiteral("剩余名额") : QStringLiteral("剩余库存"),
                  QStringLiteral("%1 / %2").arg(i.remainingQuota).arg(i.totalQuota));
    usage->addRow(i.isActivity() ? QStringLiteral("报名限制") : QStringLiteral("领取限制"),
                  QStringLiteral("每个账号最多 %1 次").arg(i.perUserLimit));
    if (i.applicablePeople) usage->addRow(QStringLiteral("适用人数"), QStringLiteral("%1 人").arg(*i.applicablePeople));
    if (i.isActivity())
        usage->addRow(QStringLiteral("审核方式"), i.registrationReviewRequired ? QStringLiteral("提交后由活动发布方审核")
                                                                              : QStringLiteral("提交后直接报名成功"));
    m_sections.append(usage);

    // The same four conditions guard the rows below, so the section appears only with at least one
    // row in it.
    if (!i.exchangeContent.isEmpty() || !i.usageScope.isEmpty() || !i.notice.isEmpty() || i.nonTransferable) {
        auto *notes = new YouthInfoSection(i.isActivity() ? QStringLiteral("报名须知") : QStringLiteral("使用说明"), page);
        if (!i.exchangeContent.isEmpty()) notes->addRow(QStringLiteral("权益内容"), i.exchangeContent);
        if (!i.usageScope.isEmpty()) notes->addRow(QStringLiteral("适用范围"), i.usageScope);
        if (!i.notice.isEmpty()) notes->addRow(QStringLiteral("注意事项"), i.notice);
        if (i.nonTransferable) notes->addRow(QStringLiteral("使用规则"), QStringLiteral("权益仅限当前账号使用，不可转赠"));
        m_sections.append(notes);
    }
    // The footer button shows this reason as well, unless a pending claim or a lack of points
    // takes its place there.
    if (!i.canAcquire && !i.unavailableReason.isEmpty()) {
        auto *status = new YouthInfoSection(QStringLiteral("当前状态"), page);
        status->addRow(QStringLiteral("暂不可用"), i.unavailableReason);
        m_sections.append(status);
    }
    // The sections appear in the order they were appended. as_const keeps the loop from detaching
    // the shared list.
    for (YouthInfoSection *section : std::as_const(m_sections)) column->addWidget(section);
    // Markup of nothing but whitespace gives no box; otherwise the text is passed on untrimmed.
    if (!i.detailHtml.trimmed().isEmpty()) {
        auto *box = new YouthPanelBox(page);
        auto *boxColumn = youthColumn(box, {16, 14, 16, 16}, 10);
        boxColumn->addWidget(new YouthSectionTitle(youthByType(i, "项目详情", "兑换券详情", "活动详情", "内容详情"), nullptr, box));
        m_richText = new YouthRichText(i.detailHtml, box);
        boxColumn->addWidget(m_richText);
        column->addWidget(box);
    }
    // Takes up the spare height, so short content stays at the top.
    column->addStretch(1);
    showPage(page);
}

// The pending claim belongs to the account that left and must not be offered to the next one. The
// reload then fetches the item for the current login state.
void YouthContentDetailContent::handleLogout()
{
    if (m_closing) return;
    m_pending.reset();
    load();
}

void YouthContentDetailContent::openRight(qint64 rightId)
{
    QPointer<YouthContentDetailContent> self(this);
    YouthRightDetailDialog right;
    right.rightId = rightId;
    // The content is already open beneath the right's dialog, so closing that dialog is enough and
    // the id is not needed.
    right.onOpenContent = [](qint64) {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(YouthRightDetailDialog::kTag)),
                            QStringLiteral("YouthContentDetailDialog.right"));
    };
    right.onOpenVenue = m_onOpenVenue;
    const DialogHandle handle = right.show();
    // Reload once that right's dialog has gone (not another one opened under the same tag).
    auto waiting = [](QPointer<YouthContentDetailContent> self, DialogHandle shown) -> QCoro::Task<> {
        QCoro::Task<> closing = shown.closed();
        co_await std::move(closing);
        // Not while the whole layer is being torn down (the window closing).
        if (self && !self->m_closing && youthDialogShows(YouthContentDetailDialog::kTag, self)) self->load();
    };
    // The lambda captures nothing and gets both values as parameters, which the coroutine frame
    // copies. Captures would live in the local closure, which is gone once openRight() returns
    // while the task still waits.
    core::spawnDetached(waiting(self, handle), QStringLiteral("YouthContentDetailDialog.rightClosed"));
}

// Listeners are told even while this dialog is closing; only its own reload is then left out.
void YouthContentDetailContent::notifyContentChanged()
{
    eventBus.fire(YouthContentChangedEvent{});
    if (!m_closing) load();
}
