/*
 * Stands in for the dialogs the community home opens by noting each request, and gives tests a
 * page state bound to a host widget. SetUp builds the host and the recorder on top of the base
 * fixture's fake service, startPage makes the logic from both, and TearDown disposes it before the
 * host and the base go. Tests read the recorder's list and call the callbacks it kept to play a
 * dialog's answer. The waiting helpers let the feed's flags clear and then linger, so that a late
 * request still shows in the counts.
 */
#pragma once

// The community home's state on the fake service: a host widget for its account
// binding, a recording double of the dialogs it opens.

#include "circle_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QStringList>
#include <QWidget>

namespace circletest {

class RecordingDialogs : public CircleCommunityDialogOpeners {
public:
    // One text per call, in call order, with the user id, post id or list title where there is
    // one.
    QStringList opened;
    std::optional<CircleCheckInStatusEntity> checkInResult;
    // Empty until openPostEditor has run; calling it before that throws.
    std::function<void(const CirclePostEditorSubmitResult &)> submitted;
    PostChanged detailChanged;

    void openLogin() override { opened << QStringLiteral("login"); }
    void openPostEditor(std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted) override
    {
        opened << QStringLiteral("editor");
        submitted = std::move(onSubmitted);
    }
    void openMessages(int, std::function<void()>, TopicCallback) override { opened << QStringLiteral("messages"); }
    void openCheckIn(const std::optional<CircleCheckInStatusEntity> &, std::function<void()>, TopicCallback) override
    {
        opened << QStringLiteral("checkIn");
    }
    QCoro::Task<std::optional<CircleCheckInStatusEntity>> submitCheckIn() override
    {
        opened << QStringLiteral("submitCheckIn");
        co_return checkInResult;
    }
    void openUserProfile(qint64 userId, std::function<void()>, TopicCallback) override
    {
        opened << QStringLiteral("profile:%1").arg(userId);
    }
    void openUserList(const QString &title, const API &, const QString &, bool, std::function<void()>,
                      TopicCallback) override
    {
        opened << QStringLiteral("users:") + title;
    }
    void openPostDetail(qint64 postId, const CirclePostEntity &, PostChanged onChanged, std::function<void()>,
                        TopicCallback, bool) override
    {
        opened << QStringLiteral("detail:%1").arg(postId);
        detailChanged = std::move(onChanged);
    }
};

class CirclePageFixture : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1200, 800);
        HUDUtil::init();
        dialogs = std::make_shared<RecordingDialogs>();
    }
    void TearDown() override
    {
        // logic is null in tests that never call startPage. It is disposed while host still lives,
        // because it was created with a raw pointer to it.
        if (logic) logic->dispose();
        logic.reset();
        host.reset();
        CircleFixture::TearDown();
    }

    // Makes and starts the state; waits until the first feed reply when `settle`.
    void startPage(bool settle = true)
    {
        logic = CirclePageLogic::create(host.get(), dialogs);
        // Set before start, so that rebuilds counts from the first change on.
        logic->onChanged = [this] { ++rebuilds; };
        logic->start();
        advance(0);
        if (settle) settleFeed();
    }
    void settleFeed()
    {
        EXPECT_TRUE(until([&] { return !logic->refreshing() && !logic->loadingMore() && !logic->listLoader().loading(); }));
        quiet();
    }
    // Lets replies already on their way arrive.
    void quiet()
    {
        // The condition is never true, so each round waits its full 20; the comma keeps advance(0)
        // inside the loop.
        for (int i = 0; i < 5; ++i) testenv::waitUntil([] { return false; }, 20), advance(0);
    }
    qsizetype feedRequests() const { return world->listRequestCount(QStringLiteral("posts")); }
    QList<qint64> feedIds() const
    {
        QList<qint64> ids;
        // A post without an id is listed as 0, so the length still equals the number of posts.
        for (const auto &p : logic->posts()) ids << p->id.value_or(0);
        return ids;
    }
    CirclePageLogic::PostPtr post(qint64 id) const
    {
        // A post without an id matches nothing, as an empty optional differs from any number.
        for (const auto &p : logic->posts())
            if (p->id == id) return p;
        return nullptr;
    }

    std::unique_ptr<QWidget> host;
    std::shared_ptr<RecordingDialogs> dialogs;
    std::shared_ptr<CirclePageLogic> logic;
    int rebuilds = 0;
};

} // namespace circletest
