/*
 * Joins the fake service, a real window with a dialog layer and recorders for what the dialogs ask
 * of their surroundings. A test fills the fake worlds, opens a dialog with openMessages() or
 * openCheckIn(), acts on the returned content and settles it before checking. Replies can be held
 * on the service, counted with pendingHeld() and answered with releaseAll(), which makes the
 * in-flight states visible. The callbacks of the dialogs write into the fixture's lists and
 * counter, so dialogs have to be gone before the fixture is.
 */
#pragma once

// The community inbox and the daily check-in against the fake service: user 7 signed
// in, the inbox and check-in routes with the unread counts a ReminderService answers,
// a window with a dialog layer (toasts, the dialogs), and helpers to find the dialogs.

#include "../circle/circle_fixture.h"

#include "fake_service/fake_circle_inbox.h"
#include "fake_service/fake_reminders.h"

#include "data/reminder/personal_reminder_controller.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/messages/circle_check_in_dialog.h"
#include "pages/circle/messages/circle_message_dialog.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace circletest {

// Notes the login and profile calls and opens nothing for them. The other openers keep the
// behaviour of the base class.
class InboxRecordingDialogs : public CircleCommunityDialogOpeners {
public:
    QStringList opened;
    std::function<void()> profileChanged;
    void openLogin() override { opened << QStringLiteral("login"); }
    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback) override
    {
        opened << QStringLiteral("profile:%1").arg(userId);
        // Just the newest callback is kept, so a second profile replaces the first one's.
        profileChanged = std::move(onChanged);
    }
};

// The base fixture is set up first and torn down last, because the objects made here use its
// service, accounts and world.
class CircleInboxFixture : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
        // The inbox world gets a plain pointer to the reminder service, which therefore has to be
        // created before it and live longer.
        inbox = std::make_unique<fake::CircleInboxWorld>(*service, *accounts, *world, reminders.get());
        window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        // The window is the parent and deletes the layer, so the member is a plain pointer that
        // must not be used after window.reset().
        layer = new DialogLayerHost(window.get());
        layer->setPage(new QWidget);
        HUDUtil::init();
        dialogs = std::make_shared<InboxRecordingDialogs>();
        window->show();
        QApplication::setActiveWindow(window.get());
        advance(0);
    }
    // Dialogs are closed while the window and the callbacks still exist. The window goes next, and
    // the inbox before the reminders it points to.
    void TearDown() override
    {
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
        window.reset();
        inbox.reset();
        reminders.reset();
        CircleFixture::TearDown();
    }

    PersonalReminderController &reminder() { return PersonalReminderController::instance(); }

    // Opens the messages dialog on `tab` and waits for its first page and the counts.
    CircleMessageContent *openMessages(int tab = 0)
    {
        CircleMessageDialog dialog(dialogs, tab, [this] { ++refreshes; }, [this](const CircleTopicEntity &t) {
            handedTopics << t.id.value_or(0);
        });
        // Set before show(), so that a tapped message is recorded with its options and no post
        // dialog opens.
        dialog.openPost = [this](const CirclePostDetailOptions &options) { openedPosts << options; };
        dialog.show();
        advance(300);
        // Null when no inbox is open after the wait, so callers assert the result. The local
        // dialog object ends with this method, while the shown content lives on in the layer.
        auto *content = messages();
        if (content) settleMessages(content);
        return content;
    }
    static CircleMessageContent *messages()
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CircleMessageDialog::kTag));
        return handle.isOpen() ? dynamic_cast<CircleMessageContent *>(handle.content()) : nullptr;
    }
    void settleMessages(CircleMessageContent *content)
    {
        // The content may be deleted while this waits, for example when the dialog closes. The
        // guard then turns null and counts as settled. The reminder is included because reads are
        // still pending there after the list is idle.
        const QPointer<CircleMessageContent> guard(content);
        EXPECT_TRUE(until([&] {
            return !guard || (!guard->loading() && !guard->loadingMore() && !guard->markingAll() && !reminder().isLoading()
                              && reminder().pendingReads() == 0);
        }));
        quiet();
    }

    // Without a status the dialog gets none from its opener. The result is null if no check-in
    // opened, as for a guest.
    CircleCheckInContent *openCheckIn(std::optional<CircleCheckInStatusEntity> status = std::nullopt)
    {
        CircleCheckInDialog dialog(dialogs, status, [this] { ++refreshes; });
        dialog.show();
        advance(300);
        auto *content = checkIn();
        if (content) settleCheckIn(content);
        return content;
    }
    static CircleCheckInContent *checkIn()
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CircleCheckInDialog::kTag));
        return handle.isOpen() ? dynamic_cast<CircleCheckInContent *>(handle.content()) : nullptr;
    }
    void settleCheckIn(CircleCheckInContent *content)
    {
        const QPointer<CircleCheckInContent> guard(content);
        // Status, ranking, check-in and make-up have separate flags. A submission can start
        // reloads, so all four must be idle together.
        EXPECT_TRUE(until([&] {
            return !guard || (!guard->statusLoading() && !guard->rankLoading() && !guard->checkingIn()
                              && !guard->makeupDateInFlight());
        }));
        quiet();
    }

    void quiet()
    {
        // The condition is always false, so the full wait of 20 is used five times. This gives
        // late requests and replies a chance to arrive before a test claims that nothing more
        // happened.
        for (int i = 0; i < 5; ++i) testenv::waitUntil([] { return false; }, 20), advance(0);
    }
    // Gives an empty string when no toast is shown. Time moves on by 1, so the call is not free of
    // effects.
    QString toast()
    {
        advance(1);
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
    int pendingHeld() const
    {
        int n = 0;
        // The service's list also holds replies that were already released, so they are filtered
        // out by isPending().
        for (const auto &held : service->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }
    void releaseAll()
    {
        // The answer is worked out at the release and not when the request came in, so it reflects
        // the fake world as it is now.
        for (const auto &held : service->heldReplies())
            if (held->isPending()) held->release(inbox->answerNow(held->request()));
    }

    static void setDark(bool dark)
    {
        // The call toggles the theme, so it is made only when the current one differs. Otherwise
        // it would switch to the wrong one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    void shoot(const QString &name)
    {
        // Opening animations and late replies get time to end, so the picture shows a finished
        // state.
        advance(400);
        quiet();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Members are destroyed in reverse order, so the inbox goes before the reminders here as well.
    // Keep the two declarations in this order.
    std::unique_ptr<fake::ReminderService> reminders;
    std::unique_ptr<fake::CircleInboxWorld> inbox;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    std::shared_ptr<InboxRecordingDialogs> dialogs;
    QList<CirclePostDetailOptions> openedPosts;
    QList<qint64> handedTopics;
    // Both dialogs add to this one counter, and the records above also grow over a whole test.
    // Reset them before checking a single step.
    int refreshes = 0;
};

} // namespace circletest
