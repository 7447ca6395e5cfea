/*
 * Builds a window whose dialog layer hosts the search, backs it with fake worlds that share one
 * service, and drives the dialog from the tests. open() shows the dialog and waits through
 * settle() until no search or paging runs, so assertions read finished results. What the results
 * hand outwards lands in recorders: the dialog double keeps the names it was asked to open and the
 * latest callbacks, while the fixture collects applied keywords, topic ids and refresh calls.
 * Tests invoke those stored callbacks themselves, playing the part of a detail or profile dialog.
 */
#pragma once

// The community search on the fake service: the feed's posts (searched by keyword under
// list sessions), topics, users with the profile and relation worlds, a window with a
// dialog layer, and a recording double of the dialogs the results open.

#include "../circle/circle_fixture.h"

#include "fake_service/fake_circle_profiles.h"
#include "fake_service/fake_circle_social.h"
#include "fake_service/fake_circle_topics.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/search/circle_search_logic.h"
#include "pages/circle/search/circle_search_dialog.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace circletest {

class SearchRecordingDialogs : public CircleCommunityDialogOpeners {
public:
    QStringList opened;
    // Empty until the matching open call stores it, and overwritten by the next one; topic is
    // filled by both the detail and the profile.
    PostChanged detailChanged;
    TopicCallback topic;
    std::function<void()> profileChanged;
    void openLogin() override { opened << QStringLiteral("login"); }
    void openPostDetail(qint64 postId, const CirclePostEntity &, PostChanged onChanged, std::function<void()>,
                        TopicCallback onTopic, bool) override
    {
        opened << QStringLiteral("detail:%1").arg(postId);
        detailChanged = std::move(onChanged);
        topic = std::move(onTopic);
    }
    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback onTopic) override
    {
        opened << QStringLiteral("profile:%1").arg(userId);
        profileChanged = std::move(onChanged);
        topic = std::move(onTopic);
    }
};

class CircleSearchFixture : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        profiles = std::make_unique<fake::CircleProfileWorld>(*service, *accounts, *world);
        social = std::make_unique<fake::CircleSocialWorld>(*service, *accounts, *profiles);
        topics = std::make_unique<fake::CircleTopicWorld>(*service, *accounts);
        window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        layer = new DialogLayerHost(window.get());
        layer->setPage(new QWidget);
        HUDUtil::init();
        dialogs = std::make_shared<SearchRecordingDialogs>();
        window->show();
        QApplication::setActiveWindow(window.get());
        advance(0);
    }
    void TearDown() override
    {
        // Dialogs go while their window and worlds still exist. The worlds then go in reverse
        // order of creation, since social was built on profiles.
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
        window.reset();
        topics.reset();
        social.reset();
        profiles.reset();
        CircleFixture::TearDown();
    }

    // `count` posts titled "<word> n" with ids from `firstId` on.
    void addPostsAbout(const QString &word, int count, qint64 firstId)
    {
        // A word, 3 and 101 give ids 101 to 103 with titles ending in 1 to 3, so a search for the
        // word finds them all and "word 2" narrows it.
        for (int i = 0; i < count; ++i)
            world->addPost(fake::CircleWorld::post(firstId + i, word + QStringLiteral(" %1").arg(i + 1)));
    }

    CircleSearchContent *open(const QString &keyword = {})
    {
        // This object ends with the function; the content is looked up in the layer by tag
        // afterwards and is null when no search is open. A topic without an id is recorded as 0.
        CircleSearchDialog dialog(
            dialogs, keyword, [this](const QString &k) { applied << k; },
            [this](const CircleTopicEntity &t) { handedTopics << t.id.value_or(0); }, [this] { ++refreshAll; });
        dialog.show();
        advance(300);
        auto *content = current();
        if (content) settle(content);
        return content;
    }
    static CircleSearchContent *current()
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CircleSearchLogic::kDialogTag));
        return handle.isOpen() ? dynamic_cast<CircleSearchContent *>(handle.content()) : nullptr;
    }
    void settle(CircleSearchContent *content)
    {
        // The content may be destroyed during the wait; the guard then turns null and the wait
        // ends instead of reading a dead object.
        const QPointer<CircleSearchContent> guard(content);
        EXPECT_TRUE(until([&] {
            return !guard || (!guard->logic().loading() && !guard->logic().loadingMore()
                              && !guard->logic().postLoader().loading() && !guard->logic().userLoader().loading());
        }));
        quiet();
    }
    void type(CircleSearchContent *content, const QString &text)
    {
        // insert() adds at the cursor, so the old text has to go first.
        content->field()->lineEdit()->clear();
        content->field()->lineEdit()->insert(text);
        advance(0);
    }
    void submit(CircleSearchContent *content, const QString &text)
    {
        type(content, text);
        // Submits without waiting, so a test can overlap two searches; call settle() for the
        // results.
        content->logic()._submitSearch();
    }
    QList<qint64> postIds(CircleSearchContent *content) const
    {
        QList<qint64> ids;
        for (const auto &p : content->logic().posts()) ids << p->id.value_or(0);
        return ids;
    }
    qsizetype postSearches() const { return world->listRequestCount(QStringLiteral("posts")); }

    void quiet()
    {
        // The condition is never true, so each round runs its full time. That gives an unwanted
        // extra request the chance to show up before a test counts.
        for (int i = 0; i < 5; ++i) testenv::waitUntil([] { return false; }, 20), advance(0);
    }
    QString toast()
    {
        advance(1);
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
    int pendingHeld() const
    {
        int n = 0;
        for (const auto &held : service->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }
    static void setDark(bool dark)
    {
        // The switch toggles, so it may run only when the mode differs from the wanted one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    void shoot(const QString &name)
    {
        advance(400);
        quiet();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<fake::CircleProfileWorld> profiles;
    std::unique_ptr<fake::CircleSocialWorld> social;
    std::unique_ptr<fake::CircleTopicWorld> topics;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    std::shared_ptr<SearchRecordingDialogs> dialogs;
    QStringList applied;
    QList<qint64> handedTopics;
    int refreshAll = 0;
};

} // namespace circletest
