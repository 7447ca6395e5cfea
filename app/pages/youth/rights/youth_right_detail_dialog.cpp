/*
 * Loads one right by its id, shows it as a page, and fetches its credential separately when the
 * user presses the button. Both requests are coroutines in YouthRightDetailRuns that write into
 * the content widget and then call rebuild(), which recreates the page from the current fields.
 * Two counters decide whether a reply still counts: m_generation for the detail and
 * m_credentialGeneration for the credential. Clearing the credential raises its counter, so a
 * request still under way can no longer put one on screen.
 */
#include "pages/youth/rights/youth_right_detail_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/rights/youth_qr_code.h"
#include "platform/window_state_source.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Serves both the credential on show and a reply that arrives too late. The texts have to be wiped
// before reset(), which would destroy them with their characters intact.
void youthWipeCredential(std::optional<YouthCredentialEntity> &credential)
{
    if (!credential) return;
    youthWipe(credential->qrPayload);
    youthWipe(credential->backupCode);
    credential.reset();
}

QLabel *youthCentredText(const QString &text, double px, const QColor &colour, QWidget *parent, int maxWidth = 0)
{
    QLabel *label = PlainTextLabel::create(text, youth_paint::font(px), colour, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (maxWidth > 0) label->setMaximumWidth(maxWidth);
    return label;
}

} // namespace

// ---- Requests -------------------------------------------------------------------------

struct YouthRightDetailRuns {
    // Fetches the detail for one generation. A silent run keeps the current page up: it shows no
    // loading state and, if it fails while the user is still logged in, reports nothing and leaves
    // the old detail in place.
    static QCoro::Task<> load(QPointer<YouthRightDetailContent> self, int generation, bool silent)
    {
        QCoro::Task<bool> admitting = YouthRightDetailContent::loginBeforeLoad(
            self.data(), generation, QString::fromLatin1(youth_login_tags::kRight), [self] { self->askForLogin(); });
        const bool admitted = co_await std::move(admitting);
        if (!admitted) co_return;
        if (!silent) self->showLoading();
        QCoro::Task<YouthFetched<YouthRightDetailEntity>> fetching =
            youthFetch(YouthHomeRepository::instance().getRight(self->m_rightId));
        YouthFetched<YouthRightDetailEntity> fetched = co_await std::move(fetching);
        // The widget may have been destroyed during the wait, or a later load() or a logout may
        // have raised m_generation; either way this reply must not touch the fields.
        if (!self || self->stale(generation)) co_return;
        if (fetched.value) {
            self->m_detail = std::move(fetched.value);
            // A refresh can find that the right no longer has a credential to offer, for instance
            // after it was used, so one still on screen goes too. No notification is needed
            // because rebuild() follows below.
            if (!self->m_detail->credentialAvailable) self->clearCredential(false);
        } else if (!Account::instance().isLogin()) {
            // A failure with no login left is treated as a logout and not as a load error, so the
            // old detail is dropped too.
            self->handleLogout();
            co_return;
        } else if (!silent) {
            const QString message = YouthApiException::describe(fetched.failure);
            // With a detail already on the page the failure is only a passing toast; without one
            // the message is kept in m_error.
            if (self->m_detail)
                core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("YouthRightDetail.load"));
            else
                self->m_error = message;
        }
        self->m_loading = false;
        self->rebuild();
    }

    // Runs in two stages, login if needed and then the fetch. The right's id is passed by value,
    // so it stays the same even if m_detail is replaced while the login is pending.
    static QCoro::Task<> loadCredential(QPointer<YouthRightDetailContent> self, qint64 rightId)
    {
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> asking = requireYouthLogin(QString::fromLatin1(youth_login_tags::kCredential));
            const bool loggedIn = co_await std::move(asking);
            if (!self || self->m_closing || !loggedIn) co_return;
        }
        // Checked again because the loading flag is not set while the login is pending: a second
        // press could have got through loadCredential() and started its own fetch in the meantime.
        if (self->m_credentialLoading) co_return;
        // Taken after the login, so a clear caused by the window losing focus during the login
        // does not cancel the fetch that follows. From here on a clear does: if this fetch holds 5
        // and the user leaves the window, the counter becomes 6 and the reply is dropped.
        const int generation = ++self->m_credentialGeneration;
        self->m_credentialLoading = true;
        self->m_credentialError.reset();
        self->rebuild();
        QCoro::Task<YouthFetched<YouthCredentialEntity>> fetching =
            youthFetch(YouthHomeRepository::instance().getCredential(rightId));
        YouthFetched<YouthCredentialEntity> fetched = co_await std::move(fetching);
        if (!self || self->m_closing || self->m_credentialGeneration != generation) {
            // Dropped unseen: overwrite what arrived.
            youthWipeCredential(fetched.value);
            // The loading flag is left alone here. clearCredential() has already reset it, and a
            // newer fetch may have set it again for itself.
            co_return;
        }
        if (fetched.value) {
            self->m_credential = std::move(fetched.value);
        } else {
            self->m_credentialError = YouthApiException::describe(fetched.failure);
        }
        self->m_credentialLoading = false;
        self->rebuild();
    }
};

// ---- Dialog ---------------------------------------------------------------------------

DialogHandle YouthRightDetailDialog::show() const
{
    // The callbacks are copied into the factory because this struct is often a temporary that is
    // gone once show() returns.
    return showYouthBodyDialog<YouthRightDetailContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), YouthRightDetailContent::titleFor(std::nullopt), kWidth,
        {560, 760},
        [rightId = rightId, onOpenContent = onOpenContent, onOpenVenue = onOpenVenue] {
            return new YouthRightDetailContent(rightId, onOpenContent, onOpenVenue);
        },
        [](YouthRightDetailContent *content, YouthDialogFrame::Params &frame) {
            // The frame holds this handler on its own account, so it reaches the content through a
            // guarded pointer and does nothing once the content is destroyed.
            frame.onClose = [guarded = QPointer<YouthRightDetailContent>(content)] {
                if (guarded) guarded->close();
            };
        });
}

// ---- Content ------------------------------------------------------------------------

YouthRightDetailContent::YouthRightDetailContent(qint64 rightId, std::function<void(qint64)> onOpenContent,
                                                 std::function<void(qint64)> onOpenVenue, QWidget *parent)
    : YouthDetailBody(parent), m_rightId(rightId), m_onOpenContent(std::move(onOpenContent)),
      m_onOpenVenue(std::move(onOpenVenue))
{
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) { load(); }));
    followLogoutAndTheme();
    connect(&WindowStateSource::app(), &WindowStateSource::changed, this, [this] { windowStateChanged(); });
    // Shows the initial state at once; load() only starts the request and its result arrives
    // later.
    rebuild();
    load();
}

YouthRightDetailContent::~YouthRightDetailContent()
{
    // Replies still under way become stale first, then the credential is wiped without a rebuild.
    // The child widgets are still alive at this point, since QWidget's own destructor deletes them
    // afterwards, so their copies can be wiped as well.
    ++m_generation;
    m_closing = true;
    clearCredential(false);
}

void YouthRightDetailContent::attachTitle(QLabel *title)
{
    m_title = title;
    // The label may arrive after the detail has loaded, so it is set here too and not only in
    // rebuild().
    if (m_title) m_title->setText(titleFor(m_detail));
}

QString YouthRightDetailContent::titleFor(const std::optional<YouthRightDetailEntity> &detail)
{
    if (detail && !detail->contentTypeText.isEmpty()) return detail->contentTypeText + QStringLiteral("凭证");
    return QStringLiteral("权益详情");
}

void YouthRightDetailContent::load(bool silent)
{
    if (m_closing) return;
    // Raising the counter makes any earlier load stale, so of two overlapping loads only the later
    // one can fill the page.
    const int generation = ++m_generation;
    core::spawnDetached(YouthRightDetailRuns::load(this, generation, silent), QStringLiteral("YouthRightDetail.load"));
}

void YouthRightDetailContent::loadCredential()
{
    if (m_closing || !m_detail || m_credentialLoading) return;
    // The id reported by the loaded detail is preferred; the id the dialog was opened with stands
    // in when the detail has none.
    const std::optional<qint64> rightId = m_detail->rightId ? m_detail->rightId : std::optional<qint64>(m_rightId);
    if (!rightId) return;
    core::spawnDetached(YouthRightDetailRuns::loadCredential(this, *rightId),
                        QStringLiteral("YouthRightDetail.loadCredential"));
}

// Forgets the credential, its error and any fetch under way. Pass false for notify when the caller
// rebuilds the page itself or is closing; otherwise the page is rebuilt, but only if there was
// something to forget, so repeated focus losses cost nothing.
void YouthRightDetailContent::clearCredential(bool notify)
{
    ++m_credentialGeneration;
    // Has to be read before the fields below are reset, or it would come out false.
    const bool had = m_credential.has_value() || m_credentialLoading || m_credentialError.has_value();
    youthWipeCredential(m_credential);
    m_credentialLoading = false;
    m_credentialError.reset();
    // The widgets keep their own copies of the texts, so wiping m_credential is not enough.
    if (m_qr) m_qr->clear();
    if (m_code) m_code->clear();
    if (notify && had && !m_closing) rebuild();
}

void YouthRightDetailContent::close()
{
    clearCredential(false);
    // From here on load() and loadCredential() return at once, and a credential reply is dropped.
    m_closing = true;
    const DialogCloser closer = closeOnceThen(QString::fromLatin1(YouthRightDetailDialog::kTag),
                                              QStringLiteral("YouthRightDetailDialog.close"));
    closer([] {});
}

// Raises the counter first so that a detail requested under the old login cannot come back. The
// credential is wiped even when the dialog is already closing; only the change to the login state
// is skipped then.
void YouthRightDetailContent::handleLogout()
{
    ++m_generation;
    clearCredential(false);
    if (m_closing) return;
    m_detail.reset();
    askForLogin();
}

void YouthRightDetailContent::windowStateChanged()
{
    WindowState state;
    try {
        state = WindowStateSource::app().read();
    } catch (...) {
        // Unknown counts as away.
    }
    // One window: losing its focus is leaving the application on this desktop, so a
    // blur and a lifecycle change away are handled alike.
    const bool resumed = state.foreground();
    // Runs on every notice that the window is away, not just the first. clearCredential() makes
    // the repeats harmless, as nothing is left to rebuild for.
    if (!resumed) clearCredential();
    // Only the step from away to back reloads, silently. Losing focus sets m_resumed to false; the
    // next focus reloads and sets it to true; another notice while still focused does nothing. The
    // flag starts true, so opening the dialog does not load twice.
    if (resumed && !m_resumed && m_detail) load(true);
    m_resumed = resumed;
}

// Recreates the page from m_detail and the credential fields. Widget pointers do not survive a
// call, so the accessors have to be read again afterwards.
void YouthRightDetailContent::rebuild()
{
    if (m_title) m_title->setText(titleFor(m_detail));
    // The credential widgets go first: their texts are overwritten as they go.
    if (m_qr) m_qr->clear();
    if (m_code) m_code->clear();
    // Set to null before the old page is dropped and before the gate can return early, so that no
    // accessor hands out a widget of the discarded page.
    m_qr = nullptr;
    m_code = nullptr;
    m_credentialButton = nullptr;
    m_hide = nullptr;
    m_notice = nullptr;
    m_info = nullptr;
    m_description = nullptr;
    m_openContent = nullptr;
    dropShown();
    // When this returns true, a loading, login, error or empty state has taken the place of the
    // page. Everything below dereferences m_detail and relies on that return.
    if (showGate(QStringLiteral("正在加载权益详情"), QStringLiteral("登录后可查看权益与核销凭证"),
                 QStringLiteral("未找到相关权益"), m_detail.has_value(), [this] { load(); }))
        return;

    const YouthRightDetailEntity &d = *m_detail;
    QWidget *page = newPage();
    page->setAutoFillBackground(false);
    auto *column = youthColumn(page, {24, 20, 24, 28}, 14);
    column->addWidget(credentialPanel(page));

    m_info = new YouthInfoSection(QStringLiteral("权益信息"), page);
    m_info->addRow(QStringLiteral("权益编号"), d.businessNo);
    m_info->addRow(QStringLiteral("绑定账号"), d.boundAccount);
    // Copied out because the action runs later, when a refresh may have replaced the detail that d
    // refers to.
    const qint64 venueId = d.venueId;
    auto *venue = new YouthTextAction(YouthTextAction::Params{QStringLiteral("场所详情"), [this, venueId] {
                                                                  if (m_onOpenVenue) m_onOpenVenue(venueId);
                                                              },
                                                              false, false, true});
    m_info->addRow(QStringLiteral("适用场所"), d.venueName, venue);
    if (!d.venueAddress.isEmpty()) m_info->addRow(QStringLiteral("场所地址"), d.venueAddress);
    m_info->addRow(d.contentType == QLatin1String("activity") ? QStringLiteral("活动时间") : QStringLiteral("可用时间"),
                   youthDateRangeText(d.currentStartAt, d.currentEndAt));
    if (d.acquisitionType == QLatin1String("points"))
        m_info->addRow(QStringLiteral("获取方式"), youthPointsCostText(d.acquisitionType, d.pointsCost).value_or(QString()));
    m_info->addRow(QStringLiteral("使用限制"), d.nonTransferable ? QStringLiteral("仅限当前账号使用，不可转赠")
                                                                 : QStringLiteral("以权益说明为准"));
    if (d.usedAt) m_info->addRow(QStringLiteral("核销时间"), youthDateTimeText(d.usedAt));
    if (!d.reason.isEmpty()) m_info->addRow(QStringLiteral("处理说明"), d.reason);
    if (d.pointsRefunded) m_info->addRow(QStringLiteral("积分处理"), QStringLiteral("已退回"));
    column->addWidget(m_info);

    if (!d.benefit.isEmpty() || !d.notice.isEmpty()) {
        m_description = new YouthInfoSection(QStringLiteral("权益说明"), page);
        if (!d.benefit.isEmpty()) m_description->addRow(QStringLiteral("权益内容"), d.benefit);
        if (!d.notice.isEmpty()) m_description->addRow(QStringLiteral("注意事项"), d.notice);
        column->addWidget(m_description);
    }
    const qint64 contentId = d.contentId;
    m_openContent = new YouthTextAction(YouthTextAction::Params{QStringLiteral("查看原内容"), [this, contentId] {
                                                                    if (m_onOpenContent) m_onOpenContent(contentId);
                                                                }},
                                        page);
    column->addWidget(m_openContent, 0, Qt::AlignRight);
    column->addStretch(1);
    showPage(page, true);
}

// Called from rebuild() once a detail is known to exist. It shows one of three states, tested in
// this order: a fetch under way, no credential held, or the credential itself. Each branch sets
// only the widget pointers it creates; the others stay null.
QWidget *YouthRightDetailContent::credentialPanel(QWidget *parent)
{
    const YouthRightDetailEntity &d = *m_detail;
    auto *panel = new YouthPanelBox(parent);
    auto *column = youthColumn(panel, {20, 20, 20, 18});
    QLabel *title = youthCentredText(d.contentTitle, 19, ThemeUtil::titleColor(), panel);
    title->setFont(youth_paint::font(19, QFont::DemiBold));
    column->addWidget(title);
    column->addSpacing(9);
    column->addWidget(new YouthTag(youthRightStatusText(d.status, d.statusText), youthRightStatusTone(d.status), panel), 0,
                      Qt::AlignHCenter);
    column->addSpacing(18);

    if (m_credentialLoading) {
        column->addSpacing(64);
        column->addWidget(new YouthStateView(YouthStateView::Params{QStringLiteral("正在获取一次性核销凭证"), {}, {}, true},
                                             panel));
        column->addSpacing(64);
    } else if (!m_credential) {
        QString text;
        // The first text that applies wins: the last fetch error, the notice that the credential
        // is hidden, the service's reason, then the general fallback.
        if (m_credentialError) text = *m_credentialError;
        else if (d.credentialAvailable) text = QString::fromUtf8(kHiddenNotice);
        else if (!d.unavailableReason.isEmpty()) text = d.unavailableReason;
        else text = QString::fromUtf8(kNoCredentialNotice);
        m_notice = youthCentredText(text, 13, ThemeUtil::mutedTextColor(), panel);
        // Without an alignment the layout gives the wrapped text the height it needs.
        column->addWidget(m_notice);
        // Independent of the text above: a failed fetch offers a retry only while the right still
        // has a credential to give.
        if (d.credentialAvailable) {
            column->addSpacing(14);
            m_credentialButton = new YouthPrimaryButton(
                YouthPrimaryButton::Params{m_credentialError ? QStringLiteral("重新获取") : QStringLiteral("显示核销凭证"),
                                           [this] { loadCredential(); }},
                panel);
            column->addWidget(m_credentialButton, 0, Qt::AlignHCenter);
        }
    } else {
        m_qr = new YouthQrCode(m_credential->qrPayload, 220, Qt::black, Qt::white, panel);
        // An empty payload yields no code. The widget then stays out of the layout, along with its
        // spacing, and the backup code is shown alone.
        if (m_qr->hasCode()) {
            column->addWidget(m_qr, 0, Qt::AlignHCenter);
            column->addSpacing(15);
        }
        m_code = new YouthBackupCode(m_credential->backupCode, panel);
        column->addWidget(m_code);
        column->addSpacing(7);
        column->addWidget(youthCentredText(QStringLiteral("备用核销码（8 位）"), 12, ThemeUtil::mutedTextColor(), panel));
        column->addSpacing(12);
        m_hide = new YouthTextAction(YouthTextAction::Params{QStringLiteral("隐藏凭证"), [this] { clearCredential(); }},
                                     panel);
        column->addWidget(m_hide, 0, Qt::AlignHCenter);
    }
    column->addSpacing(12);
    column->addWidget(youthCentredText(QStringLiteral("仅向现场工作人员出示，请勿截屏或转发。"), 11.5,
                                       ThemeUtil::mutedTextColor(), panel));
    return panel;
}
