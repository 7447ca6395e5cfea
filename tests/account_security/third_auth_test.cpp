// QQ and WeChat authorisation: the redirect test, the authorisation address, the window
// on virtual time against the fake challenge and provider pages, and the QQ and WeChat
// login of the login dialog.

#include "security_support.h"

#include "await.h"
#include "uikit/ui_fixture.h"

#include "data/account/login_session.h"
#include "data/account/third_auth_util.h"
#include "data/http/http_settings.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/login_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/logics/login_dialog_logic.h"
#include "utils/hive_util.h"
#include "widget/app_jump_util.h"

#include <QFileInfo>
#include <QUrlQuery>

using security::FakeAuthWindow;
using security::SecurityTest;

namespace {

const QString kThirdAuthLoginTag = QString::fromLatin1(LoginDialog::kAccountTag);
const QString kThirdAuthNotCompleted = QString::fromUtf8(ThirdAuthUtil::kNotCompleted);
const QString kThirdAuthAccountChanged = QString::fromUtf8(ThirdAuthUtil::kAccountChanged);

// One authorisation started in the background, and what it gave.
struct Running {
    // Set after the credential, so a test that has waited for it can read the result; the
    // credential stays empty when the authorisation ended without one.
    bool done = false;
    std::optional<nlohmann::ordered_json> credential;
};

// Returns while the authorisation is still under way, so the test can act on the window in the
// meantime. The record is shared between the test and the coroutine and lives as long as either
// needs it.
std::shared_ptr<Running> start(const QString &type, const QString &purpose)
{
    auto running = std::make_shared<Running>();
    // The lambda captures nothing and takes its state as parameters: these are copied into the
    // coroutine frame, whereas captures would stay in the closure object, which the frame does not
    // keep alive across a suspension.
    core::spawnDetached(
        [](std::shared_ptr<Running> r, QString type, QString purpose) -> QCoro::Task<> {
            QCoro::Task<std::optional<nlohmann::ordered_json>> authorizing = ThirdAuthUtil::authorize(type, purpose);
            r->credential = co_await authorizing;
            r->done = true;
        }(running, type, purpose),
        QStringLiteral("test.authorize"));
    return running;
}

// Binds both desktop clients to user 7, so a QQ and a WeChat login end in the same account.
class ThirdAuthTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        addUser(7, QStringLiteral("青山"));
        thirdAuth->bind(QStringLiteral("qq-desktop"), 7);
        thirdAuth->bind(QStringLiteral("wechat-desktop"), 7);
    }

    void consent()
    {
        testenv::await(HiveUtil().setBool(QString::fromLatin1(AccountFormSettings::kConfirmAgreementKey), true));
    }

    // The result of the wait is dropped on purpose: without the runtime the flag stays false, the
    // wait runs out and the panel is still returned. Callers check for null and for availability
    // themselves.
    LoginPanel *openLogin()
    {
        LoginDialog::show(kThirdAuthLoginTag);
        advance(300);
        auto *panel = dialogContent<LoginPanel>(kThirdAuthLoginTag);
        if (panel) pumpUntil([panel] { return panel->logic()->webviewAvailable(); }, 2000);
        return panel;
    }
};

} // namespace

// Three outcomes are told apart: the redirect address with good parameters gives a code, the same
// address with bad ones is invalid, and an address elsewhere is other, like a provider page that
// may load.
TEST(ThirdAuthRedirect, OnlyTheRedirectAddressWithItsStateAndCodeCounts)
{
    // This redirect address has a query pair of its own, mod=login, which the seen address must
    // repeat; the WeChat one has none, so only state and code matter there.
    const QUrl qq(QStringLiteral("https://www.sorvantine.com/lt/connect.php?mod=login"));
    const QUrl wechat(QStringLiteral("https://www.sorvantine.com/wechat"));
    using Kind = ThirdAuthRedirect::Kind;
    struct Case {
        const char *name;
        QUrl redirect;
        QString url;
        Kind kind;
    };
    // Addresses are compared by their parts and not as text: WWW and :443 still match, since host
    // names ignore case and 443 is the https default, and the order of the pairs is free. The path
    // must be equal, not just a prefix, so /wechat2 is other.
    const QList<Case> cases = {
        {"QQ with mod, state and code", qq, "https://www.sorvantine.com/lt/connect.php?mod=login&code=C1&state=S", Kind::code},
        {"the pairs in another order", qq, "https://WWW.sorvantine.com:443/lt/connect.php?state=S&code=C1&mod=login", Kind::code},
        {"QQ without mod", qq, "https://www.sorvantine.com/lt/connect.php?code=C1&state=S", Kind::invalid},
        {"QQ with another mod", qq, "https://www.sorvantine.com/lt/connect.php?mod=bind&code=C1&state=S", Kind::invalid},
        {"wrong state", wechat, "https://www.sorvantine.com/wechat?code=C1&state=T", Kind::invalid},
        {"no state", wechat, "https://www.sorvantine.com/wechat?code=C1", Kind::invalid},
        {"empty code", wechat, "https://www.sorvantine.com/wechat?code=&state=S", Kind::invalid},
        {"no code", wechat, "https://www.sorvantine.com/wechat?state=S", Kind::invalid},
        {"WeChat", wechat, "https://www.sorvantine.com/wechat?code=C1&state=S", Kind::code},
        {"another path", wechat, "https://www.sorvantine.com/wechat2?code=C1&state=S", Kind::other},
        {"another port", wechat, "https://www.sorvantine.com:8443/wechat?code=C1&state=S", Kind::other},
        {"another scheme", wechat, "http://www.sorvantine.com/wechat?code=C1&state=S", Kind::other},
        {"another host", wechat, "https://evil.example/wechat?code=C1&state=S", Kind::other},
        {"a provider page", wechat, "https://open.weixin.qq.com/connect/qrconnect?appid=x&state=S", Kind::other},
        {"not a URL", wechat, "::not a url", Kind::other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ThirdAuthRedirect seen = ThirdAuthRedirect::match(QUrl(c.url), c.redirect, QStringLiteral("S"));
        EXPECT_EQ(seen.kind, c.kind);
        // The code is handed out only with Kind::code. The wrong state case carries code=C1 too,
        // yet its code must come back empty.
        EXPECT_EQ(seen.code, c.kind == Kind::code ? QStringLiteral("C1") : QString());
    }
}

TEST_F(ThirdAuthTest, TheProvidersAndTheirAuthorisationAddresses)
{
    struct Case {
        ThirdAuthProvider provider;
        QString path;
        QStringList keys;
        QString scope;
        QString redirect;
        int width;
        QString title;
    };
    const QList<Case> cases = {
        {TencentUtil::instance().provider(), "/oauth2.0/authorize",
         {"client_id", "redirect_uri", "response_type", "scope", "state"}, "get_user_info",
         "https://www.sorvantine.com/lt/connect.php?mod=login", 500, "QQ登录"},
        {WechatUtil::instance().provider(), "/connect/qrconnect",
         {"appid", "redirect_uri", "response_type", "scope", "state"}, "snsapi_login",
         "https://www.sorvantine.com/wechat", 360, "微信登录"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The state holds & and = to prove that it is escaped. Left raw it would split into
        // state=ch1 and x=y, giving six keys instead of five and a shortened state.
        const QUrl url = ThirdAuthBrowser::authorizationUrl(c.provider, QStringLiteral("ch1&x=y"));
        EXPECT_EQ(url.path(), c.path);
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), service->baseUrl() + c.path);
        const QUrlQuery query(url);
        QStringList keys;
        for (const auto &item : query.queryItems()) keys << item.first;
        // Compares lists, so the order of the parameters is checked as well as their names.
        EXPECT_EQ(keys, c.keys);
        // Full decoding is needed to compare with the plain address, as the default form may leave
        // reserved characters percent-encoded.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), c.redirect);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        EXPECT_EQ(query.queryItemValue(QStringLiteral("scope")), c.scope);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), QStringLiteral("ch1&x=y"));
        EXPECT_EQ(c.provider.width, c.width);
        EXPECT_EQ(c.provider.height, 450);
    }
    // An origin setting that is neither https nor this machine is not taken.
    testenv::await(HiveUtil().setString(QString::fromLatin1(ThirdAuthSettings::kQqOriginKey),
                                        QStringLiteral("http://provider.example")));
    // A refused setting is no error for the caller: the read falls back to the provider's public
    // origin.
    EXPECT_EQ(ThirdAuthSettings::qqOrigin(), QUrl(QStringLiteral("https://graph.qq.com")));
}

TEST_F(ThirdAuthTest, AGoodRedirectGivesTheCredentialAndIsNeverLoaded)
{
    // The type is "1" for QQ and "2" for WeChat. The purpose travels with the attempt and comes
    // back in the credential.
    const auto running = start(QStringLiteral("1"), QStringLiteral("login"));
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->options.title, QStringLiteral("QQ登录"));
    EXPECT_EQ(window->options.width, 500);
    EXPECT_EQ(window->userAgents, QStringList{QStringLiteral("Webview/1.0.0")});
    // The profile folder is the app's own and private.
    EXPECT_EQ(QFileInfo(window->options.userDataFolder).fileName(), QString::fromLatin1(ThirdAuthBrowser::kUserDataFolderName));
    // Octal mode: the owner may read, write and enter the folder, the group and others nothing.
    EXPECT_EQ(accounttest::fileModeOf(window->options.userDataFolder), 0700);
    // Pages of the provider load.
    EXPECT_TRUE(window->navigate(QUrl(service->baseUrl() + QStringLiteral("/oauth2.0/show?which=login"))));
    EXPECT_FALSE(followProvider(window)); // the redirect is blocked
    // The blocked redirect only hands over the code; the authorisation finishes on later turns of
    // the event loop, so the window and the credential are read after this wait.
    ASSERT_TRUE(pumpUntil([&] { return running->done; }));
    EXPECT_FALSE(window->open);
    ASSERT_TRUE(running->credential.has_value());
    const nlohmann::ordered_json &credential = *running->credential;
    EXPECT_EQ(bodyText(credential, "client"), QStringLiteral("qq-desktop"));
    EXPECT_EQ(bodyText(credential, "purpose"), QStringLiteral("login"));
    // The credential must name the challenge issued for this very attempt, the same value that the
    // log check below looks for as the state.
    EXPECT_EQ(bodyText(credential, "challengeId"), thirdAuth->challenges.last());
    EXPECT_EQ(bodyText(credential, "code"), thirdAuth->codes.last());
    EXPECT_FALSE(bodyText(credential, "deviceUuid").isEmpty());
    EXPECT_TRUE(credential.contains("platform"));
    // A login's challenge goes without the token.
    EXPECT_EQ(thirdAuth->challengeHadToken, QList<bool>{false});
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_FALSE(ThirdAuthUtil::isRunning());
    // Neither the code nor the state reaches the log; provider and outcome do.
    for (const QString &line : log->rawLines()) {
        EXPECT_FALSE(line.contains(thirdAuth->codes.last())) << line.toStdString();
        EXPECT_FALSE(line.contains(thirdAuth->challenges.last())) << line.toStdString();
    }
    // Waits instead of reading the log once, since the entry may be written after the credential
    // has been delivered.
    EXPECT_TRUE(pumpUntil([&] { return log->contains(QStringLiteral("third-party authorization by qq ended: authorized")); }));
}

TEST_F(ThirdAuthTest, EveryWayOfEndingWithoutACodeSaysNotCompleted)
{
    struct Case {
        const char *name;
        // Alters the fake service before the attempt starts. The loop resets the options first, so
        // no case inherits the setting of the one before.
        std::function<void(fake::ThirdAuthService::Options &)> option;
        // What happens at the window: follow the provider, or another action.
        std::function<void(FakeAuthWindow *)> act;
        // False only for the challenge without a nonce, which fails before a window is made; its
        // act is null and must not be called.
        bool windowOpens = true;
    };
    // A redirect to the right address is blocked even when its parameters are bad, hence false in
    // each case that uses this.
    const auto follow = [this](FakeAuthWindow *w) { EXPECT_FALSE(followProvider(w)); };
    const QList<Case> cases = {
        {"wrong state", [](auto &o) { o.wrongState = true; }, follow},
        {"empty code", [](auto &o) { o.emptyCode = true; }, follow},
        {"QQ without mod", [](auto &o) { o.noMod = true; }, follow},
        {"the user closes the window", [](auto &) {}, [](FakeAuthWindow *w) { w->userClose(); }},
        {"180 s pass", [](auto &o) { o.neverRedirect = true; },
         [this](FakeAuthWindow *w) {
             // True here, unlike in the other cases: the page answers without a redirect, so the
             // window stays and only the time limit can end the attempt.
             EXPECT_TRUE(followProvider(w));
             // Checks both sides of the limit on virtual time: with 180 s the window is still open
             // after 179 s, and the last second ends the attempt.
             advance(ThirdAuthBrowser::kTimeLimitMs - 1000);
             EXPECT_TRUE(w->open);
             advance(1000);
         }},
        {"a challenge without nonce", [](auto &o) { o.noNonce = true; }, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        thirdAuth->options = {};
        c.option(thirdAuth->options);
        toasts.clear();
        // The platform's list keeps closed windows too and grows from case to case, so the count
        // is compared with the one before the attempt.
        const int windowsBefore = platform->windows.size();
        const auto running = start(QStringLiteral("1"), QStringLiteral("login"));
        if (c.windowOpens) {
            FakeAuthWindow *window = waitForWindow();
            ASSERT_NE(window, nullptr);
            // Copied before the action, because the window, and its own copy of the flag with it,
            // may be destroyed when the attempt ends.
            const std::shared_ptr<bool> alive = window->alive;
            c.act(window);
            // At once: no wait for the time limit.
            ASSERT_TRUE(pumpUntil([&] { return running->done; }));
            // The order matters: the window pointer may be read only while the flag says that the
            // window still exists.
            EXPECT_TRUE(!*alive || !window->open);
        } else {
            ASSERT_TRUE(pumpUntil([&] { return running->done; }));
            EXPECT_EQ(platform->windows.size(), windowsBefore);
        }
        EXPECT_FALSE(running->credential.has_value());
        EXPECT_TRUE(toastShown(kThirdAuthNotCompleted));
        EXPECT_FALSE(ThirdAuthUtil::isRunning());
    }
}

TEST_F(ThirdAuthTest, OneAuthorisationAtATimeAndARefusedChallengeSaysWhy)
{
    // Left running with its window open, so that the QQ attempt below meets an authorisation in
    // progress.
    const auto wechat = start(QStringLiteral("2"), QStringLiteral("login"));
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->options.title, QStringLiteral("微信登录"));
    // QQ while the WeChat window is open: nothing at all.
    const auto qq = start(QStringLiteral("1"), QStringLiteral("login"));
    ASSERT_TRUE(pumpUntil([&] { return qq->done; }));
    EXPECT_FALSE(qq->credential.has_value());
    EXPECT_EQ(platform->windows.size(), 1);
    // A single challenge shows that the second attempt ended before it asked the service for
    // anything, not just before its window.
    EXPECT_EQ(thirdAuth->challenges.size(), 1);
    EXPECT_TRUE(toasts.isEmpty());
    window->userClose();
    // The first attempt must be over before the next starts, or that one would be turned away in
    // silence and show no message.
    ASSERT_TRUE(pumpUntil([&] { return wechat->done; }));

    // An unknown type, and a refused challenge.
    toasts.clear();
    const auto other = start(QStringLiteral("3"), QStringLiteral("login"));
    ASSERT_TRUE(pumpUntil([&] { return other->done; }));
    EXPECT_TRUE(toastShown(kThirdAuthNotCompleted));
    thirdAuth->options.refuseChallenge = true;
    const auto refused = start(QStringLiteral("1"), QStringLiteral("login"));
    ASSERT_TRUE(pumpUntil([&] { return refused->done; }));
    // The service's own message is shown here, not the general one used when an authorisation is
    // not completed.
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::ThirdAuthService::kRefusedChallenge)));
    EXPECT_FALSE(refused->credential.has_value());
}

TEST_F(ThirdAuthTest, AnAccountChangeDropsTheAuthorisation)
{
    // The purposes in this test concern an existing account, so a user must be logged in for the
    // challenge to carry a token.
    login(7);
    // During the window: the user is told.
    const auto during = start(QStringLiteral("1"), QStringLiteral("mobile-change"));
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(thirdAuth->challengeHadToken, QList<bool>{true}); // the token for an account purpose
    // Clears the account between the challenge and the redirect. The redirect that follows is a
    // good one, so the missing credential is due to the account change alone.
    drive(account->clear());
    EXPECT_FALSE(followProvider(window));
    ASSERT_TRUE(pumpUntil([&] { return during->done; }));
    EXPECT_FALSE(during->credential.has_value());
    EXPECT_TRUE(toastShown(kThirdAuthAccountChanged));

    // During the challenge: silence, and no window.
    login(7);
    toasts.clear();
    // Holds the service's reply until the test releases it, which leaves time to clear the account
    // while the challenge is pending.
    thirdAuth->options.holdChallenge = true;
    const auto challenge = start(QStringLiteral("1"), QStringLiteral("delete"));
    ASSERT_TRUE(pumpUntil([&] { return !service->heldReplies().isEmpty(); }));
    drive(account->clear());
    // The late reply is complete, with an id and a nonce, so the attempt cannot be ending because
    // of a faulty challenge.
    service->heldReplies().last()->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), nlohmann::ordered_json{{"challengeId", "late"}, {"nonce", "n"}}));
    ASSERT_TRUE(pumpUntil([&] { return challenge->done; }));
    EXPECT_FALSE(challenge->credential.has_value());
    // The one window is that of the first half, still listed after closing; the second attempt
    // added none.
    EXPECT_EQ(platform->windows.size(), 1);
    // Gives a late message the chance to appear before its absence is checked.
    settle(5);
    EXPECT_FALSE(toasts.contains(kThirdAuthNotCompleted));
    EXPECT_FALSE(toasts.contains(kThirdAuthAccountChanged));
}

TEST_F(ThirdAuthTest, AQqLoginEndsLoggedInWithTheDialogClosed)
{
    consent();
    LoginPanel *panel = openLogin();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->logic()->webviewAvailable());
    click(panel->qqButton());
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(followProvider(window));
    // Waits for both conditions together, as the login and the closing of the dialog need not
    // happen on the same turn of the event loop.
    ASSERT_TRUE(pumpUntil([&] { return account->isLogin() && !DialogLayer::isShowing(kThirdAuthLoginTag); }));
    EXPECT_EQ(account->userId(), 7);
    const fake::Request login = requestsTo(QStringLiteral("/app/v2/auth/thirdLogin")).first();
    // Nobody is logged in yet, so the request has no token to send, but it is signed all the same.
    EXPECT_FALSE(login.hasHeader("Authorization"));
    EXPECT_TRUE(login.hasHeader("X-SIGNATURE"));
    EXPECT_EQ(bodyText(login.json(), "code"), thirdAuth->codes.last());
    EXPECT_TRUE(pumpUntil([] { return LoginSession::active() == nullptr; }));
}

TEST_F(ThirdAuthTest, ARefusedLoginKeepsTheDialogWithTheMessage)
{
    consent();
    thirdAuth->options.refuseLogin = true;
    LoginPanel *panel = openLogin();
    ASSERT_NE(panel, nullptr);
    click(panel->wechatButton());
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    // The authorisation itself succeeds and its redirect is blocked as usual; the refusal comes
    // from the login request that follows.
    EXPECT_FALSE(followProvider(window));
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::ThirdAuthService::kRefusedLogin)));
    EXPECT_TRUE(DialogLayer::isShowing(kThirdAuthLoginTag));
    EXPECT_FALSE(account->isLogin());
    // The refused attempt must not leave a session behind, as the same dialog is used for another
    // try below.
    EXPECT_EQ(LoginSession::active(), nullptr);

    // The next try works.
    thirdAuth->options.refuseLogin = false;
    advance(400);
    click(panel->wechatButton());
    // Each attempt gets a window of its own, so the pointer is fetched anew; the earlier window
    // may be gone by now.
    window = waitForWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(followProvider(window));
    ASSERT_TRUE(pumpUntil([&] { return account->isLogin(); }));
}

TEST_F(ThirdAuthTest, ARunningGuestMergeRefusesTheAttemptSilently)
{
    consent();
    LoginPanel *panel = openLogin();
    ASSERT_NE(panel, nullptr);
    // Holds the merge at its migrate step until the gate is completed, so it is sure to be running
    // when the button is clicked.
    const core::Completer<void> gate = hooks.hold(QStringLiteral("migrate"));
    const QString token = accounts->issueToken(7);
    ASSERT_TRUE(testenv::await(account->saveToken(token, account->beginLoginAttempt())).has_value());
    // Tracked and not awaited: the update cannot finish while the gate is held, so waiting for it
    // here would block the test.
    uitest::Tracked userInfo(account->updateUserInfo(true));
    ASSERT_TRUE(pumpUntil([&] { return account->guestMergeRunning(); }));
    toasts.clear();
    click(panel->qqButton());
    // There is no event to wait for when nothing should happen, so the loop is given some turns
    // before the absence of windows, challenges and messages is checked.
    settle(10);
    EXPECT_TRUE(platform->windows.isEmpty());
    EXPECT_TRUE(thirdAuth->challenges.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
    // The gate is const, so a copy is completed; it shares its state with the gate and lets the
    // held merge go on.
    core::Completer<void>(gate).complete();
    // Lets the released update finish before the test ends, so that it does not run on into the
    // teardown.
    ASSERT_TRUE(pumpUntil([&] { return userInfo.done(); }));
}

TEST_F(ThirdAuthTest, WithoutTheRuntimeTheMissingComponentAlertIsOffered)
{
    consent();
    // Set before the dialog opens, because availability is checked on opening and the click relies
    // on that result.
    platform->available = false;
    QList<QUrl> opened;
    AppJumpUtil::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const QString alertTag = QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag);
    for (bool dark : {false, true}) {
        setDark(dark);
        LoginPanel *panel = openLogin();
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->logic()->webviewAvailable());
        click(panel->qqButton());
        ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(alertTag); }));
        shoot(QStringLiteral("webview_required"));
        EXPECT_TRUE(platform->windows.isEmpty());
        // The missing runtime is noticed before the service is asked, so no challenge is spent on
        // an attempt that could not show a window.
        EXPECT_TRUE(thirdAuth->challenges.isEmpty());
        // The alert goes first, then the login dialog beneath it, so the dark round opens a new
        // dialog and makes its own availability check.
        drive(DialogLayer::dismiss(alertTag));
        drive(DialogLayer::dismiss(kThirdAuthLoginTag));
        advance(400);
    }
    // Two rounds give two checks; the click on the QQ button adds none.
    EXPECT_EQ(platform->checks, 2); // once per opening
    (void)opened;
}
