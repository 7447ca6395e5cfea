/*
 * Gives a test one editor logic that runs against the fake service while its outward effects end
 * up in plain lists. makeEditor() fills each opener with a lambda that notes the call and, where
 * the user would answer, keeps the callback; the test then plays the user by calling it.
 * holdUploads() and releaseUploads() stop uploads between token and storage, drain() waits for
 * deletes nobody awaits, and orphans() compares the storage with what the posts and the open
 * editor still use. SetUp() must have run before an editor is made.
 */
#pragma once

// The post editor against the fake service: the community account of user 7 (500
// points), drafts, submit and edit with their review scripts, the upload routes and the
// storage host, a file dialog that answers for the user, and every dialog the editor
// opens recorded instead of shown.

#include "../circle_composer/composer_view_fixture.h"

#include "fake_service/fake_circle_posts.h"

#include "pages/circle/post_editor/circle_post_editor_logic.h"
#include "utils/file_util.h"

#include <QDir>

namespace editortest {

// The storage put, held until the test opens the gate.
inline QCoro::Task<std::optional<QString>> editorHeldPut(core::Completer<void> gate, QString file, QString token,
                                                         std::optional<QString> key,
                                                         std::shared_ptr<ObjectStoragePutController> controller)
{
    // The arguments are taken by value, so they live in the coroutine's frame while it waits here;
    // references could be gone by the time the gate opens.
    co_await gate;
    QCoro::Task<std::optional<QString>> putting = QnyUtil::upload(file, token, key, controller);
    std::optional<QString> stored = co_await std::move(putting);
    co_return stored;
}

class EditorFixture : public composertest::ComposerViewFixture {
protected:
    void SetUp() override
    {
        ComposerViewFixture::SetUp();
        posts = std::make_unique<fake::CirclePostWorld>(*service, *accounts, *world);
        // The account's record with its points, as a start-up loads it.
        finish(account->updateUserInfo());
    }

    // Every upload of `logic` waits at the storage until releaseUploads().
    void holdUploads(CirclePostEditorLogic &logic)
    {
        logic.setUploadStep([gate = gate](QString file, QString token, std::optional<QString> key,
                                          std::shared_ptr<ObjectStoragePutController> controller) {
            // Counted before the wait, so a test can tell how many uploads have reached the gate.
            uploadsWaiting() += 1;
            return editorHeldPut(gate, std::move(file), std::move(token), std::move(key), std::move(controller));
        });
    }
    void releaseUploads() { gate.complete(); }
    static int &uploadsWaiting()
    {
        // One counter per process, not per test: no code here sets it back, but the returned
        // reference lets a test do so.
        static int waiting = 0;
        return waiting;
    }
    core::Completer<void> gate;

    void TearDown() override
    {
        // The editor goes while the service still stands, and settle() lets what it started come
        // to an end.
        editor.reset();
        settle();
        ComposerViewFixture::TearDown();
        posts.reset();
    }

    // An editor whose dialogs, toasts, loading indicator and closing are recorded.
    std::shared_ptr<CirclePostEditorLogic> makeEditor(std::optional<CirclePostEntity> post = std::nullopt)
    {
        editor = CirclePostEditorLogic::create(std::move(post),
                                               [this](const CirclePostEditorSubmitResult &r) { results << r; });
        CirclePostEditorLogic::Openers o;
        o.toast = [this](const QString &text) { toasts << text; };
        o.loading = [this](std::optional<QString> text) {
            // An empty optional means the indicator closes; the marker keeps that in the list, so
            // a test can check the order of texts and closing.
            loadingTexts << text.value_or(QStringLiteral("<closed>"));
        };
        o.closeTag = [this](const QString &tag) { closedTags << tag; };
        o.poll = [this](std::optional<core::Json> initial, std::function<void(core::Json)> onSave) {
            pollOpened << initial.value_or(core::Json());
            // Empty until the editor has opened the poll dialog; calling it before that throws
            // std::bad_function_call. The same goes for the callbacks kept below.
            savePoll = std::move(onSave);
        };
        o.redPacket = [this](std::optional<core::Json> initial, std::function<void(core::Json)> onSave) {
            redPacketOpened << initial.value_or(core::Json());
            saveRedPacket = std::move(onSave);
        };
        o.topic = [this](QString initial, std::function<void(const QString &)> onSelected) {
            topicOpened << initial;
            selectTopic = std::move(onSelected);
        };
        o.mentionFriend = [this](QSet<qint64> selected, std::function<void(const CircleAuthorEntity &)> onSelected) {
            mentionOpened << selected;
            selectFriend = std::move(onSelected);
        };
        o.markup = [this](std::optional<QString> file, QString key) -> QCoro::Task<std::optional<QString>> {
            markupAsked << qMakePair(file, key);
            // Read when the opener runs, so a test sets markupResult first; left alone it is empty
            // and no file comes back.
            co_return markupResult;
        };
        o.preview = [this](QList<CirclePostImageEntity> images, int index) { previews << qMakePair(images, index); };
        o.discardConfirm = [this](bool changing, std::function<void()> onDiscard) {
            discardAsked << changing;
            confirmDiscard = std::move(onDiscard);
        };
        editor->setOpeners(std::move(o));
        return editor;
    }

    void pickFiles(const QStringList &files)
    {
        // The dialog answers from nextFiles, so the list has to be there before _pickImages()
        // runs.
        dialogs->nextFiles = files;
        finishVoid(editor->_pickImages());
    }

    // Waits for the unawaited flushes and their replies.
    void drain()
    {
        // Also holds once the editor is gone. The result of until() is not looked at, so a flush
        // that never ends does not fail the test here.
        until([&] { return !editor || !editor->flushingDeletes(); });
        settle();
    }

    static CircleAuthorEntity friendUser(qint64 id, const QString &nick)
    {
        CircleAuthorEntity user;
        user.id = id;
        user.nick = nick;
        return user;
    }

    // A post of user 7 as the service would hand it to the editor.
    CirclePostEntity ownPost(qint64 id, const char *status, int images = 2)
    {
        fake::CircleWorld::Json json = fake::CircleWorld::post(id, QStringLiteral("旧标题"), 7);
        json["status"] = status;
        json["content"] = "旧正文";
        fake::CircleWorld::Json list = fake::CircleWorld::Json::array();
        for (int i = 0; i < images; ++i) {
            // Ids are post id times ten plus index: post 5 gives 50 and 51. More than ten images
            // would run into the ids of the next post.
            fake::CircleWorld::Json image = fake::CircleWorld::image(id * 10 + i, id, 800, 600);
            // The key sent has blanks around it and the stored object has none, so only a trimmed
            // key finds the object.
            image["qiniuKey"] = QStringLiteral(" circle_image/old_%1_%2.jpg ").arg(id).arg(i).toStdString();
            list.push_back(image);
            storage->putObjectForTest(QStringLiteral("circle_image/old_%1_%2.jpg").arg(id).arg(i), "old");
        }
        json["imageList"] = list;
        world->addPost(json);
        posts->allowEdit(id);
        return CirclePostEntity::fromJson(json);
    }

    QStringList tempCopies() const
    {
        return QDir(FileUtil::directoryPath(DirectoryType::temporary) + QStringLiteral("/circle_images"))
            .entryList(QDir::Files);
    }

    QStringList keysOf(const QList<CircleEditorImage> &images) const
    {
        QStringList keys;
        for (const CircleEditorImage &image : images) keys << image.qiniuKey;
        return keys;
    }

    // Stored objects that no post of the world, no image of the open editor and no
    // queued delete owns.
    QStringList orphans() const
    {
        QSet<QString> owned;
        // value() with a default lets a body without images or an image without a key pass instead
        // of throwing.
        for (const auto &body : posts->submissions)
            for (const auto &image : body.value("images", fake::CircleWorld::Json::array()))
                owned.insert(QString::fromStdString(image.value("qiniuKey", std::string())));
        for (const auto &[id, body] : posts->edits)
            for (const auto &image : body.value("images", fake::CircleWorld::Json::array()))
                owned.insert(QString::fromStdString(image.value("qiniuKey", std::string())));
        if (editor) {
            for (const QString &key : keysOf(editor->images())) owned.insert(key);
            for (const QString &key : keysOf(editor->pendingDeleteImages())) owned.insert(key);
        }
        QStringList out;
        // Objects put there by ownPost() are left out by their old_ prefix, since they belong to
        // posts added straight to the world and not to a submission. Keys are compared exactly as
        // stored.
        for (const QString &key : storage->keys())
            if (!owned.contains(key) && !key.startsWith(QLatin1String("circle_image/old_"))) out << key;
        return out;
    }

    std::unique_ptr<fake::CirclePostWorld> posts;
    std::shared_ptr<CirclePostEditorLogic> editor;
    QList<CirclePostEditorSubmitResult> results;
    QStringList loadingTexts;
    QStringList closedTags;
    QList<core::Json> pollOpened;
    QList<core::Json> redPacketOpened;
    QStringList topicOpened;
    QList<QSet<qint64>> mentionOpened;
    QList<QPair<std::optional<QString>, QString>> markupAsked;
    std::optional<QString> markupResult;
    QList<QPair<QList<CirclePostImageEntity>, int>> previews;
    QList<bool> discardAsked;
    std::function<void(core::Json)> savePoll;
    std::function<void(core::Json)> saveRedPacket;
    std::function<void(const QString &)> selectTopic;
    std::function<void(const CircleAuthorEntity &)> selectFriend;
    std::function<void()> confirmDiscard;
};

} // namespace editortest
