/*
 * Opens the real post detail dialog against a fake community and records where it wanted to lead
 * the user. addPost() stores and serves a post, open() shows its dialog with the two recording
 * doubles and finds the content again by a tag made from the post id, and loaded() waits for the
 * load before a test reads the state. Replies arrive in real time while timers run on virtual
 * time, so the helpers mix settle() with advance(). Teardown closes the dialogs first, then drops
 * the window and the worlds built on the base fixture.
 */
#pragma once

// The post detail on the fake service: user 7 signed in, the community world with its
// detail routes, a window with a dialog layer, recording doubles of the neighbouring
// screens, the toasts shown, and helpers to open the dialog and wait for it.

#include "circle/circle_fixture.h"

#include "fake_service/fake_circle_detail.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace circletest {

// Writes one line of text per call and opens nothing, so a test can compare a whole sequence of
// openings at once. The kept callbacks let a test act as the neighbouring screen and report back.
class DetailRecordingDialogs : public CircleCommunityDialogOpeners {
public:
    QStringList opened;
    // Holds the callback of the latest profile; opening another profile replaces it.
    std::function<void()> profileChanged;
    TopicCallback userListTopic;

    void openLogin() override { opened << QStringLiteral("login"); }
    void openUserProfile(qint64 userId, std::function<void()> onChanged, TopicCallback) override
    {
        opened << QStringLiteral("profile:%1").arg(userId);
        profileChanged = std::move(onChanged);
    }
    void openUserList(const QString &title, const API &api, const QString &emptyText, bool blockList,
                      std::function<void()>, TopicCallback onTopic) override
    {
        // Keeps the path of the address, so the test server's host and port don't matter. The flag
        // prints as 0 or 1, giving for example "users:点赞用户|/app/circle/post/950/likes|暂无点赞|0".
        opened << QStringLiteral("users:%1|%2|%3|%4").arg(title, QUrl(api.url).path(), emptyText).arg(blockList);
        userListTopic = std::move(onTopic);
    }
    void previewImages(const QList<CirclePostImageEntity> &images, int index) override
    {
        opened << QStringLiteral("preview:%1@%2").arg(images.size()).arg(index);
    }
};

class DetailRecordingActions : public CirclePostDetailActions {
public:
    QStringList calls;
    // Calling this plays a finished edit back to the detail.
    std::function<void(const CirclePostEditorSubmitResult &)> submitted;

    void editPost(const CirclePostEntity &post, std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted) override
    {
        // A post without an id is noted as "edit:0".
        calls << QStringLiteral("edit:%1").arg(post.id.value_or(0));
        submitted = std::move(onSubmitted);
    }
    void sharePost(const CirclePostEntity &post, std::function<void()>) override
    {
        calls << QStringLiteral("share:%1").arg(post.id.value_or(0));
    }
};

class CircleDetailFixture : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        // Built on the base fixture's `world`, so it is made after the base SetUp and must be gone
        // before the base TearDown.
        detailWorld = std::make_unique<fake::CircleDetailWorld>(*service, *accounts, *world);
        window = std::make_unique<QWidget>();
        window->resize(1200, 860);
        layer = new DialogLayerHost(window.get());
        layer->resize(window->size());
        layer->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        DialogLayerDefaults defaults = DialogLayer::defaults();
        // Kept because the replacement below still needs it to build the toast's widget.
        const auto toastBuilder = defaults.toastBuilder;
        defaults.toastBuilder = [this, toastBuilder](const QString &message) {
            toasts << message;
            return toastBuilder(message);
        };
        DialogLayer::setDefaults(std::move(defaults));
        // Fresh for each test and shared with the dialog, so a test can read the calls while the
        // dialog is still using the doubles.
        dialogs = std::make_shared<DetailRecordingDialogs>();
        actions = std::make_shared<DetailRecordingActions>();
    }
    void TearDown() override
    {
        testenv::await(DialogLayer::dismissAll(false));
        // Lets work that closing left due at this instant run while the window is still there.
        advance(0);
        window.reset();
        detailWorld.reset();
        CircleFixture::TearDown();
    }

    // Lets replies on their way arrive and virtual work at this instant run.
    void settle()
    {
        // The condition is never true, so each round uses its whole wait. Six rounds give a reply
        // time to cause another request and have that answered too.
        for (int i = 0; i < 6; ++i) testenv::waitUntil([] { return false; }, 15), advance(0);
    }
    // Adds post `id` (changed by `edit`) to the world and serves its detail.
    fake::CircleWorld::Json &addPost(qint64 id, const std::function<void(fake::CircleWorld::Json &)> &edit = {})
    {
        fake::CircleWorld::Json post = fake::CircleWorld::post(id);
        if (edit) edit(post);
        world->addPost(post);
        detailWorld->serve(id);
        return world->postById(id);
    }
    static CirclePostEntity entity(const fake::CircleWorld::Json &json) { return CirclePostEntity::fromJson(json); }

    // Opens the detail of `options` with the doubles; the content once shown.
    CirclePostDetailDialogContent *open(CirclePostDetailOptions options)
    {
        CirclePostDetailDialog dialog;
        // Assigns the options part of the dialog and leaves the rest as constructed. Since
        // `options` is moved from here, the id is read from `dialog` afterwards.
        static_cast<CirclePostDetailOptions &>(dialog) = std::move(options);
        dialog.show(dialogs, actions);
        advance(0);
        return content(dialog.postId);
    }
    CirclePostDetailDialogContent *open(qint64 postId)
    {
        CirclePostDetailOptions options;
        options.postId = postId;
        return open(std::move(options));
    }
    static CirclePostDetailDialogContent *content(qint64 postId)
    {
        // Gives null when the content is of another type.
        return dynamic_cast<CirclePostDetailDialogContent *>(
            DialogLayer::find(QStringLiteral("circle_post_detail_dialog_%1").arg(postId)).content());
    }
    // Waits until the detail's load ended.
    bool loaded(CirclePostDetailDialogContent *detail)
    {
        // True means the load ended in time, not that it succeeded.
        const bool ok = until([&] { return !detail->logic().state().loadingDetail; });
        settle();
        return ok;
    }
    // Waits until every toast so far has shown.
    QStringList shownToasts()
    {
        // Time moves on again after settle(), because a reply arriving there can bring up a
        // further toast.
        advance(3000);
        settle();
        advance(3000);
        return toasts;
    }
    // Signs user 7 in with community role `role` (none: no role).
    void setRole(const std::optional<QString> &role)
    {
        // No role is written as a JSON null. The refresh afterwards is what brings the changed
        // field into the signed-in account.
        accounts->setUserField(7, "communityRole", role ? fake::CircleWorld::Json(role->toStdString()) : fake::CircleWorld::Json());
        finishVoid(account->refreshUserInfo());
        advance(0);
    }
    static void setDark(bool dark)
    {
        // The switch is a toggle, so it runs just when the current mode differs.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    void shoot(const QString &name)
    {
        advance(400);
        settle();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Finds the widgets of type T below `root` that aren't hidden inside it; `root` itself is not
    // included. A null root gives an empty list, so a failed findChild() can be passed straight
    // in.
    template<typename T>
    static QList<T *> all(QWidget *root)
    {
        QList<T *> found;
        if (!root) return found;
        // Goes through QWidget and dynamic_cast, so T needs no Q_OBJECT of its own.
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *t = dynamic_cast<T *>(w); t && w->isVisibleTo(root)) found.append(t);
        return found;
    }

    std::unique_ptr<fake::CircleDetailWorld> detailWorld;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    std::shared_ptr<DetailRecordingDialogs> dialogs;
    std::shared_ptr<DetailRecordingActions> actions;
    QStringList toasts;
};

} // namespace circletest
