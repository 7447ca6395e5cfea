/*
 * Fetches one registration, draws it as a card and keeps fetching while its status is pending.
 * Visible and silent loads both take a token from m_guard and run detached in
 * YouthRegistrationResultRuns::load, which stores the reply in m_registration and ends in
 * rebuild(), where the old page is dropped and a new one built. A finished load arms the one-shot
 * timer of scheduleRefresh(), and that timer starts the next silent load. Losing the foreground
 * stops the timer; logout and destruction also make the running token stale, so its reply is not
 * stored.
 */
#include "pages/youth/registration/youth_registration_result_dialog.h"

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
#include "platform/window_state_source.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// The coroutine is static and holds the widget by QPointer because the widget can be destroyed
// while a login or a fetch is awaited. After each co_await, self has to be tested before any
// member is touched.
struct YouthRegistrationResultRuns {
    static QCoro::Task<> load(QPointer<YouthRegistrationResultContent> self, int token, bool silent)
    {
        if (!Account::instance().isLogin()) {
            QCoro::Task<bool> asking =
                requireYouthLogin(QString::fromLatin1(youth_login_tags::kRegistrationResult));
            const bool loggedIn = co_await std::move(asking);
            // A logout while the login request is open cancels the guard, so a live widget alone
            // is not enough to go on: the token must still be current.
            if (!self || self->m_closing || !self->m_guard.isCurrent(token)) co_return;
            if (!loggedIn) {
                // The guard is released before rebuild(), so that a later load() can get a token
                // again.
                if (self->m_guard.complete(token)) self->m_loading = false;
                self->m_loginRequired = true;
                self->rebuild();
                co_return;
            }
        }
        if (!self || self->m_closing || !self->m_guard.isCurrent(token)) co_return;
        if (!silent) self->showLoading();
        QCoro::Task<YouthFetched<YouthRegistrationResultEntity>> fetching =
            youthFetch(YouthHomeRepository::instance().getRegistration(self->m_registrationId));
        YouthFetched<YouthRegistrationResultEntity> fetched = co_await std::move(fetching);
        const bool answered = fetched.value.has_value();
        if (!self || self->m_closing) co_return;
        // Only a current token may store its reply. If the user logs out during the fetch, the
        // registration that arrives afterwards is ignored.
        if (self->m_guard.isCurrent(token)) {
            if (fetched.value) {
                self->m_registration = std::move(fetched.value);
                // A reply that carries a points balance also starts a refresh of the user info. It
                // runs detached, so the card does not wait for it.
                if (self->m_registration->pointsBalance)
                    core::spawnDetached(refreshYouthUserInfo(), QStringLiteral("YouthRegistrationResult.userInfo"));
            } else if (!silent) {
                // A failed visible load records its error only when no registration is held;
                // otherwise the earlier one stays. A failed silent load records nothing.
                if (!self->m_registration) self->m_error = YouthApiException::describe(fetched.failure);
            }
        }
        // complete() has to come before rebuild(), because the refresh button reads
        // m_guard.inFlight() to decide whether it is busy.
        if (self->m_guard.complete(token)) {
            self->m_loading = false;
            // The next refresh is armed only once this load has ended (a reply, or a
            // failed background refresh that tries again).
            if (answered || silent) self->scheduleRefresh();
            self->rebuild();
        }
    }
};

// ---- Dialog ----------------------------------------------------------------------------

DialogHandle YouthRegistrationResultDialog::show() const
{
    // The lambda captures copies, so the content can be built without the dialog struct still
    // existing.
    return showYouthBodyDialog<YouthRegistrationResultContent>(
        youthDialogOptions(QString::fromLatin1(kTag)), QStringLiteral("报名进度"), kWidth, {500, 700},
        [registrationId = registrationId, onOpenRight = onOpenRight, onOpenRights = onOpenRights] {
            return new YouthRegistrationResultContent(registrationId, onOpenRight, onOpenRights);
        });
}

// ---- Content -----------------------------------------------------------------------------

YouthRegistrationResultContent::YouthRegistrationResultContent(qint64 registrationId,
                                                               std::function<void(qint64)> onOpenRight,
                                                               std::function<void()> onOpenRights, QWidget *parent)
    : YouthDetailBody(parent), m_registrationId(registrationId), m_onOpenRight(std::move(onOpenRight)),
      m_onOpenRights(std::move(onOpenRights))
{
    followLogoutAndTheme();
    connect(&WindowStateSource::app(), &WindowStateSource::changed, this, [this] { windowStateChanged(); });
    rebuild();
    load();
}

YouthRegistrationResultContent::~YouthRegistrationResultContent()
{
    // The QPointer in a running load is not yet null while this body executes, so m_closing and
    // the cancelled guard are what mark the widget as finished.
    m_closing = true;
    m_guard.cancel();
    m_refresh.cancel();
}

// A status other than the three tested here reads as waiting for review, while the timer and the
// refresh button require exactly "pending".
QString YouthRegistrationResultContent::statusTitle(const YouthRegistrationResultEntity &r)
{
    if (r.status == QLatin1String("approved")) return QStringLiteral("报名成功");
    if (r.status == QLatin1String("rejected")) return QStringLiteral("报名未通过");
    if (r.status == QLatin1String("cancelled")) return QStringLiteral("报名已终止");
    return QStringLiteral("等待审核");
}

QString YouthRegistrationResultContent::statusMessage(const YouthRegistrationResultEntity &r)
{
    if (r.status == QLatin1String("approved")) return QStringLiteral("活动凭证已生成，请在参加活动时出示。");
    if (r.status == QLatin1String("rejected")) {
        // The cost is tested together with the refund flag, so a free registration never mentions
        // a refund. With cost 0 and pointsRefunded true the next line answers; with cost 50 and no
        // refund yet, the last one does.
        if (r.pointsCost > 0 && r.pointsRefunded) return QStringLiteral("本次报名未通过，报名积分已退回。");
        if (r.pointsCost <= 0) return QStringLiteral("本次报名未通过，可关注其他青年之家活动。");
        return QStringLiteral("本次报名未通过，报名积分正在处理。");
    }
    if (r.status == QLatin1String("cancelled")) {
        if (r.pointsCost <= 0) return QStringLiteral("本次报名已终止，已占名额将释放。");
        return QStringLiteral("本次报名已终止，已占名额将释放；已扣积分将退回原账户。");
    }
    return QStringLiteral("报名信息已提交，活动发布方处理后会同步最新结果。");
}

void YouthRegistrationResultContent::load(bool silent)
{
    if (m_closing) return;
    // A call during a running load is dropped, not queued. A tap on refresh while a silent load
    // runs therefore has no effect.
    const std::optional<int> token = m_guard.tryBegin();
    if (!token) return;
    // A silent load leaves the present card untouched until its reply is in.
    if (!silent) {
        m_loading = true;
        rebuild();
    }
    core::spawnDetached(YouthRegistrationResultRuns::load(this, *token, silent),
                        QStringLiteral("YouthRegistrationResult.load"));
}

void YouthRegistrationResultContent::scheduleRefresh()
{
    // Cancelling first keeps at most one timer armed, and when the conditions below fail none is
    // left. The timer fires once; the load it starts arms the next one.
    m_refresh.cancel();
    if (m_closing || !m_active || !m_registration || m_registration->status != QLatin1String("pending")) return;
    m_refresh = core::Scheduler::instance().after(kRefreshMs, [this] { load(true); }, this);
}

void YouthRegistrationResultContent::setActive(bool active)
{
    m_active = active;
    // Coming back fetches a pending registration at once instead of waiting another 15 s. If a
    // load is still running, this call is dropped, and that load arms the timer at its end because
    // m_active is already true again.
    if (active) {
        if (m_registration && m_registration->status == QLatin1String("pending")) load(true);
    } else {
        m_refresh.cancel();
    }
}

void YouthRegistrationResultContent::windowStateChanged()
{
    // If read() throws, the default-constructed state is used. Acting only on a change keeps
    // repeated window events from starting extra fetches.
    WindowState state;
    try {
        state = WindowStateSource::app().read();
    } catch (...) {
    }
    const bool active = state.foreground();
    if (active != m_active) setActive(active);
}

void YouthRegistrationResultContent::handleLogout()
{
    // The guard is cancelled before the data is cleared, so a reply still on its way cannot put
    // the previous user's registration back.
    m_guard.cancel();
    m_refresh.cancel();
    if (m_closing) return;
    m_registration.reset();
    askForLogin();
}

void YouthRegistrationResultContent::rebuild()
{
    // These pointers refer to widgets inside the page that dropShown() removes, so they are
    // cleared first and stay null when the gate is shown instead of the card.
    m_title = nullptr;
    m_message = nullptr;
    m_rows = nullptr;
    m_button = nullptr;
    dropShown();
    if (showGate(QStringLiteral("正在加载报名进度"), QStringLiteral("登录后可查看报名进度"),
                 QStringLiteral("未找到报名信息"), m_registration.has_value(), [this] { load(); }))
        return;

    // The dereference relies on showGate() having returned true when no registration is held.
    const YouthRegistrationResultEntity &r = *m_registration;
    auto *page = new QWidget(this);
    auto *column = youthColumn(page, {24, 20, 24, 24});
    auto *card = new YouthPanelBox(page);
    auto *cardColumn = youthColumn(card, {20, 20, 20, 12});
    m_title = PlainTextLabel::create(statusTitle(r), youth_paint::font(21, QFont::DemiBold), ThemeUtil::titleColor(), card);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAccessibleDescription(QStringLiteral("状态"));
    cardColumn->addWidget(m_title);
    cardColumn->addSpacing(8);
    m_message = PlainTextLabel::create(statusMessage(r), youth_paint::font(13), ThemeUtil::mutedTextColor(), card);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    cardColumn->addWidget(m_message);
    cardColumn->addSpacing(14);
    cardColumn->addWidget(new YouthDivider(card));

    m_rows = new YouthInfoSection(QString(), card, false);
    const bool rejected = r.status == QLatin1String("rejected");
    m_rows->addRow(QStringLiteral("报名编号"), r.registrationNo);
    if (!r.businessNo.isEmpty()) m_rows->addRow(QStringLiteral("权益编号"), r.businessNo);
    if (r.submittedAt) m_rows->addRow(QStringLiteral("提交时间"), youthDateTimeText(r.submittedAt));
    if (r.reviewedAt) m_rows->addRow(QStringLiteral("处理时间"), youthDateTimeText(r.reviewedAt));
    if (rejected && !r.reviewReason.isEmpty()) m_rows->addRow(QStringLiteral("未通过原因"), r.reviewReason);
    // Quota handling is listed for every rejected registration, points handling only for one that
    // cost points. Rejected with cost 30 and no refund yet gives "处理中" for the points, followed by
    // "30 积分" as the cost.
    if (rejected) m_rows->addRow(QStringLiteral("名额处理"), r.quotaRestored ? QStringLiteral("已释放") : QStringLiteral("处理中"));
    if (rejected && r.pointsCost > 0)
        m_rows->addRow(QStringLiteral("积分处理"), r.pointsRefunded ? QStringLiteral("已退回") : QStringLiteral("处理中"));
    if (r.pointsCost > 0) m_rows->addRow(QStringLiteral("报名积分"), QString::number(r.pointsCost) + QStringLiteral(" 积分"));
    // The test is for the presence of a balance, not its value, so a balance of 0 is still shown.
    if (r.pointsCost > 0 && r.pointsBalance)
        m_rows->addRow(QStringLiteral("剩余积分"), QString::number(*r.pointsBalance) + QStringLiteral(" 积分"));
    cardColumn->addWidget(m_rows);
    column->addWidget(card);
    column->addSpacing(16);

    YouthPrimaryButton::Params button;
    if (r.rightId) {
        // A right takes precedence over the status. Its id is copied because r refers to
        // m_registration, which a later load may replace while the button still exists.
        const qint64 rightId = *r.rightId;
        button.label = QStringLiteral("查看活动凭证");
        button.onTap = [this, rightId] {
            if (m_onOpenRight) m_onOpenRight(rightId);
        };
    } else if (r.status == QLatin1String("pending")) {
        button.label = QStringLiteral("刷新审核结果");
        button.busy = m_guard.inFlight();
        // While a load is in flight the button is built busy and without a tap handler; the
        // rebuild at the end of the load restores it.
        if (!button.busy) button.onTap = [this] { load(); };
    } else {
        button.label = QStringLiteral("查看我的权益");
        if (m_onOpenRights) button.onTap = m_onOpenRights;
    }
    m_button = new YouthPrimaryButton(std::move(button), page);
    column->addWidget(m_button, 0, Qt::AlignRight);
    column->addStretch(1);
    m_shown = page;
    m_column->addWidget(m_shown);
    // Each build of the card reports the new title to assistive technology, also after a silent
    // refresh that left the status unchanged.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(m_title, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}
