/*
 * Runs the courtyard dialog from opening to closing in one coroutine, PetDialog::show(). It checks
 * the account, notes session, route and editor, takes focus and hot keys away and flushes pending
 * saves, then shows the dialog only if session and route are still the same. It waits until the
 * dialog has closed and gives back what it took, each part under its own condition. The opening
 * flag and the current PetDialogSession turn away further calls meanwhile.
 */
#include "pages/pet/pet_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/router.h"
#include "data/account/account.h"
#include "data/analytics/behavior_record.h"
#include "event/event_bus.h"
#include "pages/account/login_dialog.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/floating/pet_window_state.h"
#include "platform/hot_key_util.h"
#include "utils/pending_save_util.h"
#include "widget/analytics/behavior_scope.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

namespace {

bool &petDialogOpening()
{
    // One flag for the process. It stays true until show() is finishing, so opening() also answers
    // true while the dialog is on screen.
    static bool opening = false;
    return opening;
}

QString petCurrentRouteName()
{
    const core::Router *router = petRouteObserver().router();
    return router ? router->currentRoute() : QString();
}

// Clears the opening flag however the opening ends.
struct PetOpeningGuard {
    ~PetOpeningGuard() { petDialogOpening() = false; }
};

void petDialogToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetDialog.toast"));
}

} // namespace

bool PetDialog::opening()
{
    return petDialogOpening();
}

void PetDialog::open(std::shared_ptr<PetEditorFocus> restoreFocus)
{
    core::spawnDetached(show(std::move(restoreFocus)), QStringLiteral("PetDialog.show"));
}

QCoro::Task<> PetDialog::show(std::shared_ptr<PetEditorFocus> restoreFocus)
{
    // No wait lies between this test and the line that sets the flag, so two calls in a row cannot
    // both get through.
    if (petDialogOpening() || PetDialogSession::current()) co_return;
    Account &account = Account::instance();
    if (!account.isLogin()) {
        LoginDialog::show(QString::fromLatin1(LoginDialog::kAccountTag));
        petDialogToast(QString::fromUtf8(kLoginFirst));
        co_return;
    }
    if (!account.sessionReady() || !account.accountDataReady()) {
        petDialogToast(QString::fromUtf8(kNotReady));
        co_return;
    }
    petDialogOpening() = true;
    const PetOpeningGuard guard;
    const qint64 generation = account.sessionGeneration();
    const std::shared_ptr<PetEditorFocus> focus = restoreFocus ? restoreFocus : std::make_shared<PetEditorFocus>();
    const QString routeName = petCurrentRouteName();
    // Kept beside the name because the same route name can belong to another visit to that page.
    const int routeRevision = petRouteObserver().revision();

    std::shared_ptr<BookEditorLogic> editor;
    std::function<void()> resumeWriting;
    if (routeName == QLatin1String(PetEditorFocus::kEditorRoute) && core::Get::isRegistered<BookEditorLogic>()) {
        editor = core::Get::find<BookEditorLogic>();
        // pauseWritingTime() hands back the function that resumes; it stays empty without a
        // registered top bar and is called once after closing.
        if (core::Get::isRegistered<EditorTopBarLogic>()) resumeWriting = core::Get::find<EditorTopBarLogic>()->pauseWritingTime();
    }
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::create();
    bool shown = false;
    try {
        focus->release();
        if (editor) {
            QCoro::Task<> unregistering = HotKeyUtil::instance().unregisterEditor();
            co_await std::move(unregistering);
        }
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await std::move(flushing);
        // The waits above leave time to log out, switch account or change page. If the generation
        // was 3 at the start and is 4 now, nothing is shown and control goes straight to the
        // closing part.
        const bool unchanged = Account::instance().sessionGeneration() == generation
                               && Account::instance().sessionReady() && Account::instance().accountDataReady()
                               && petCurrentRouteName() == routeName && petRouteObserver().revision() == routeRevision;
        if (unchanged) {
            PetDialogSession::setCurrent(session);
            const bool openedOnMain = routeName == QLatin1String("/");
            // The handlers hold the session weakly, so one that runs late finds nothing to close
            // instead of keeping the session alive.
            const std::weak_ptr<PetDialogSession> weak = session;
            std::function<void()> onWrite = [weak, generation, openedOnMain] {
                // The coroutine gets its values as parameters, which are copied into its frame.
                // Captures would live in the local lambda object, which is gone once the handler
                // returns.
                auto go = [](std::weak_ptr<PetDialogSession> w, qint64 gen, bool onMain) -> QCoro::Task<> {
                    if (const auto s = w.lock()) {
                        QCoro::Task<> closing = s->close();
                        co_await std::move(closing);
                    }
                    // Only after the closing, and only for a courtyard opened on "/"; opened
                    // elsewhere, writing just closes the dialog.
                    if (Account::instance().sessionGeneration() == gen && onMain) eventBus.fire(MainPageTabSwitchEvent(0));
                };
                core::spawnDetached(go(weak, generation, openedOnMain), QStringLiteral("PetDialog.write"));
            };
            DialogOptions options;
            options.tag = QString::fromLatin1(PetDialogSession::kRootTag);
            options.alignment = Qt::AlignCenter;
            options.maskColor = QColor(0, 0, 0, 64);
            options.clickMaskDismiss = false;
            options.onBackRequest = [weak] {
                auto back = [](std::weak_ptr<PetDialogSession> w) -> QCoro::Task<> {
                    const auto s = w.lock();
                    if (!s) co_return;
                    QCoro::Task<bool> stepping = s->back();
                    const bool handled = co_await std::move(stepping);
                    // Nothing left to step back from: the courtyard closes.
                    if (!handled) {
                        QCoro::Task<> closing = s->close();
                        co_await std::move(closing);
                    }
                };
                core::spawnDetached(back(weak), QStringLiteral("PetDialog.back"));
            };
            options.builder = [session, onWrite](const DialogHandle &) -> QWidget * {
                auto *host = new PetDialogHost(session, onWrite);
                return new BehaviorPanel(BehaviorFeature::pet, new EditorReminderPauseScope(EditorWorkSurface::dialog, host));
            };
            const DialogHandle handle = DialogLayer::show(std::move(options));
            shown = true;
            QCoro::Task<> closed = handle.closed();
            // The coroutine rests here for as long as the dialog is open; everything below is the
            // way back.
            co_await std::move(closed);
        }
    } catch (...) {
        if (Account::instance().sessionGeneration() == generation) petDialogToast(QString::fromUtf8(kOpenFailed));
    }

    // Closing, whatever happened above.
    try {
        // Outside the catch block above because co_await is not allowed in one. A failure is
        // swallowed so that flag, writing time, hot keys and focus are still given back.
        QCoro::Task<> closing = session->close();
        co_await std::move(closing);
    } catch (...) {
    }
    if (PetDialogSession::current() == session) PetDialogSession::setCurrent(nullptr);
    // Cleared before the callbacks below, so they already see opening() as false; the guard would
    // do it only at the end of the coroutine.
    petDialogOpening() = false;
    if (resumeWriting) resumeWriting();
    if (editor) {
        const bool sameEditor = core::Get::isRegistered<BookEditorLogic>() && core::Get::find<BookEditorLogic>() == editor;
        const std::optional<PetRoute> top = petRouteObserver().route();
        // If the focus snapshot has a route, that same route must be on top again; if it has none,
        // there must be none now.
        const bool sameTop = focus->route() ? (top && *top == *focus->route()) : !top;
        if (PetWindowState::instance().foreground() && Account::instance().sessionGeneration() == generation
            && petCurrentRouteName() == routeName && sameTop && sameEditor)
            editor->registerEditorHotKey();
    }
    // When no dialog was shown, a changed route means the user has moved on, and the focus is left
    // where it is.
    if (shown || petRouteObserver().revision() == routeRevision) focus->restore();
}
