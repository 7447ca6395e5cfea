/*
 * Shows real profile and list dialogs in the test window and reads them back through DialogLayer
 * by their tag. SetUp builds the base worlds first, then the relation world on top of them, then
 * the dialog double that the open helpers hand to their dialogs. Those helpers return a dialog's
 * content only after its loading has ended, and the settle helpers give the same wait after a
 * later tab change, tap or scroll. TearDown goes the other way round: dialogs, relation world,
 * base.
 */
#pragma once

// The profile dialog and the user lists on screen against the fake service: the
// profile fixture's worlds plus the relation lists, a larger window, and a double of
// the dialogs that records what the screens open and can still open the real ones.

#include "circle_profile_fixture.h"

#include "fake_service/fake_circle_social.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/profile/circle_user_profile_logic.h"
#include "pages/circle/profile/circle_user_list_dialog.h"
#include "pages/circle/profile/circle_user_profile_dialog.h"
#include "utils/theme_util.h"

#include <QDir>

namespace circletest {

// Each call adds one line to opened, such as "profile:12". The callbacks are kept so that a test
// can fire them itself, as the opened dialog would.
class ScreenRecordingDialogs : public ProfileRecordingDialogs {
public:
    // Open the real dialogs as well (lists, nested profiles).
    bool passThrough = false;
    // These four hold what the latest open call passed in; each new call overwrites them, and one
    // may be empty if the caller gave none.
    std::function<void()> profileChanged;
    TopicCallback profileTopic;
    std::function<void()> listChanged;
    TopicCallback listTopic;

    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic) override
    {
        opened << QStringLiteral("profile:%1").arg(userId);
        // Copied before the real opener below takes the parameters by move; in the other order the
        // recorded callbacks could be left empty.
        profileChanged = onChanged;
        profileTopic = onTopic;
        if (passThrough) CircleCommunityDialogOpeners::openUserProfile(userId, std::move(onChanged), std::move(onTopic));
    }
    void openUserList(const QString &title, const API &endpoint, const QString &emptyText, bool blockList,
                      std::function<void()> onChanged, TopicCallback onTopic) override
    {
        opened << QStringLiteral("list:") + title;
        listChanged = onChanged;
        listTopic = onTopic;
        if (passThrough)
            CircleCommunityDialogOpeners::openUserList(title, endpoint, emptyText, blockList, std::move(onChanged),
                                                 std::move(onTopic));
    }
    // Badge lists and reports are recorded only, even with passThrough on.
    void openBadgeList(qint64 userId) override { opened << QStringLiteral("badges:%1").arg(userId); }
    void openReport(const QString &type, qint64 id, std::optional<qint64> = std::nullopt) override
    {
        opened << QStringLiteral("report:%1:%2").arg(type).arg(id);
    }
};

class CircleProfileScreenFixture : public CircleProfileFixture {
protected:
    void SetUp() override
    {
        CircleProfileFixture::SetUp();
        window->resize(1280, 820);
        // Built on the service, accounts and profiles of the base fixture, so the base SetUp has
        // to run first.
        social = std::make_unique<fake::CircleSocialWorld>(*service, *accounts, *profiles);
        social->addUser(7, QStringLiteral("青山"), {}, {}, false);
        social->addUser(9, QStringLiteral("远山"), {}, {}, false);
        screens = std::make_shared<ScreenRecordingDialogs>();
    }
    void TearDown() override
    {
        // The dialogs are closed while the worlds they load from still exist. The relation world
        // then goes before the base objects it was built on.
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
        social.reset();
        CircleProfileFixture::TearDown();
    }
    void showWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        advance(0);
    }

    // Returns null if no profile for this user is open after the wait. Changes reported by the
    // dialog are counted in changedCalls.
    CircleUserProfileContent *openProfile(qint64 userId, bool withTopics = false)
    {
        CircleUserProfileDialog dialog(screens, userId, [this] { ++changedCalls; });
        if (withTopics)
            dialog.onTopicSelected = [this, userId](const CircleTopicEntity &t) {
                handedTopics << t.id.value_or(0);
                // Noted at the moment the topic is handed over. The field starts as true, so a
                // test that finds it false knows the dialog had closed before the handler ran.
                profileOpenAtHandOff = DialogLayer::find(CircleUserProfileDialog::tagFor(userId)).isOpen();
            };
        // The dialog object is local and ends with this method; its content lives on in the layer
        // and is found there by tag.
        dialog.show();
        advance(300);
        auto *content = profileContent(userId);
        if (content) settleProfile(content);
        return content;
    }
    static CircleUserProfileContent *profileContent(qint64 userId)
    {
        const DialogHandle handle = DialogLayer::find(CircleUserProfileDialog::tagFor(userId));
        return handle.isOpen() ? dynamic_cast<CircleUserProfileContent *>(handle.content()) : nullptr;
    }
    void settleProfile(CircleUserProfileContent *content)
    {
        // The content may be destroyed while waiting, for instance when the dialog closes. The
        // guard then turns null, which ends the wait instead of reading a dead object.
        const QPointer<CircleUserProfileContent> guard(content);
        EXPECT_TRUE(until([&] {
            return !guard || (!guard->logic().profileLoading() && !guard->logic().listLoading()
                              && !guard->logic().loadingMore() && !guard->logic().listLoader().loading());
        }));
        quiet();
    }

    // Takes the dialog by value, so setting dialogs leaves the caller's object as it was. It also
    // replaces whatever openers the dialog was constructed with.
    CircleUserListContent *openList(CircleUserListDialog dialog)
    {
        dialog.dialogs = screens;
        const QString tag = dialog.tag();
        dialog.show();
        advance(300);
        const DialogHandle handle = DialogLayer::find(tag);
        auto *content = handle.isOpen() ? dynamic_cast<CircleUserListContent *>(handle.content()) : nullptr;
        if (content) settleList(content);
        return content;
    }
    void settleList(CircleUserListContent *content)
    {
        const QPointer<CircleUserListContent> guard(content);
        EXPECT_TRUE(until([&] { return !guard || (!guard->loading() && !guard->loadingMore()); }));
        quiet();
    }
    // Returns null when the user is not in the list, so callers can test for absence.
    static CircleUserListRow *rowOf(CircleUserListContent *content, qint64 userId)
    {
        for (CircleUserListRow *row : content->rows())
            if (row->user().id == userId) return row;
        return nullptr;
    }

    static void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    void shoot(const QString &name)
    {
        // Time for opening and theme changes to finish, so the picture shows the final state.
        advance(400);
        quiet();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<fake::CircleSocialWorld> social;
    std::shared_ptr<ScreenRecordingDialogs> screens;
    bool profileOpenAtHandOff = true;
};

} // namespace circletest
