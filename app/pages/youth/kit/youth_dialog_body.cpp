/*
 * Drives what a dialog body shows while its data loads: a loading, failed or login state, or the
 * page itself. startLoad(), endLoad(), showLoading() and askForLogin() set the flags and call
 * rebuild(). From those flags showLoadState() and showGate() put up a state view, or return false,
 * which leaves the place to newPage() and showPage(). Waits for a login hold the body by QPointer,
 * as it may be gone when they resume.
 */
#include "pages/youth/kit/youth_dialog_body.h"

#include "core/async.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/youth/data/youth_home_repository.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QScrollArea>

QString youthFailureText(const std::exception_ptr &failure)
{
    return YouthApiException::describe(failure);
}

void youthToastAs(const QString &text, const QString &taskName)
{
    core::spawnDetached(HUDUtil::showToast(text), taskName);
}

// Call once per body; a second call would handle each logout and theme change twice.
void YouthDialogBody::followLogoutAndTheme()
{
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([this](const LogoutSuccessEvent &) { handleLogout(); }));
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { rebuild(); });
}

QCoro::Task<bool> YouthDialogBody::loginBeforeLoad(QPointer<YouthDialogBody> body, int generation, QString loginTag,
                                                  std::function<void()> refused)
{
    if (!Account::instance().isLogin()) {
        QCoro::Task<bool> asking = requireYouthLogin(loginTag);
        const bool loggedIn = co_await std::move(asking);
        // Checked before the answer is used: a load that is out of date ends without calling
        // refused().
        if (!body || body->stale(generation)) co_return false;
        if (!loggedIn) {
            refused();
            co_return false;
        }
    }
    co_return body && !body->stale(generation);
}

// Raising the generation outdates earlier loads: if it was 4, this load gets 5 and one still
// holding 4 can be recognised as stale.
int YouthDetailBody::startLoad()
{
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();
    return generation;
}

// A null failure means success; the error was already cleared by startLoad().
void YouthDetailBody::endLoad(const std::exception_ptr &failure)
{
    if (failure) m_error = YouthApiException::describe(failure);
    m_loading = false;
    rebuild();
}

// Unlike startLoad(), this leaves the generation unchanged.
void YouthDetailBody::showLoading()
{
    m_loading = true;
    m_loginRequired = false;
    m_error.reset();
    rebuild();
}

void YouthDetailBody::askForLogin()
{
    m_loading = false;
    m_loginRequired = true;
    m_error.reset();
    rebuild();
}

void YouthDetailBody::dropShown()
{
    // Both may point into what is about to be dropped, so they are cleared first.
    m_state = nullptr;
    m_scroll = nullptr;
    youthDropShown(m_column, m_shown);
}

bool YouthDetailBody::showLoadState(const QString &loadingText, bool hasDetail, std::function<void()> retry)
{
    // Loading or an error hides a detail that is already there.
    if (!m_loading && !m_error && hasDetail) return false;
    m_state = youthShowState(m_column, m_shown,
                             YouthStateView::loadingOrFailed(loadingText, m_loading, m_error, std::move(retry)));
    return true;
}

bool YouthDetailBody::showGate(const QString &loadingText, const QString &loginText, const QString &emptyText,
                               bool hasDetail, const std::function<void()> &retry)
{
    std::optional<YouthStateView::Params> state = YouthGate{.loadingText = loadingText,
                                                            .loginText = loginText,
                                                            .emptyText = emptyText,
                                                            .hasContent = hasDetail,
                                                            .loading = m_loading,
                                                            .loginRequired = m_loginRequired,
                                                            .error = m_error,
                                                            .onLogin = retry,
                                                            .onRetry = retry}
                                                      .state();
    if (!state) return false;
    m_state = youthShowState(m_column, m_shown, std::move(*state));
    return true;
}

// The page has no parent until showPage() gives it to the scroll area made here, so the two belong
// together in this order.
QWidget *YouthDetailBody::newPage()
{
    m_scroll = youthScrollArea(this);
    return new QWidget;
}

void YouthDetailBody::showPage(QWidget *page, bool seeThrough)
{
    m_scroll->setWidget(page);
    // Must follow setWidget(), which turns the background fill on.
    if (seeThrough) page->setAutoFillBackground(false);
    m_shown = m_scroll;
    m_column->addWidget(m_scroll);
}

QCoro::Task<bool> YouthDetailBody::loginAndReload(QPointer<YouthDetailBody> body, QString loginTag,
                                                  std::function<QCoro::Task<>()> reload)
{
    QCoro::Task<bool> asking = requireYouthLogin(loginTag);
    const bool loggedIn = co_await std::move(asking);
    if (!loggedIn || !body || body->m_closing) co_return false;
    // Read after the login and just before the reload: if it is 3 here and still 3 afterwards, the
    // answer is false.
    const int revision = body->m_revision;
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
    co_return body && !body->m_closing && body->m_revision != revision;
}
