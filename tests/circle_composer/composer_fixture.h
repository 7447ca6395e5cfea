#pragma once

// The comment composer and the report evidence upload against the fake service: the
// community's account of user 7, the comment side of the community, the API's upload
// routes and the storage host on a second loopback server, a file dialog that answers
// for the user, toasts and log lines recorded, pictures written to the test's folder.

#include "../circle/circle_fixture.h"

#include "log_capture.h"
#include "test_env.h"

#include "fake_service/fake_circle_comments.h"
#include "fake_service/fake_qny.h"
#include "fake_service/fake_storage_host.h"

#include "core/async.h"
#include "data/http/object_storage_client.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "platform/file_dialog_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <memory>

namespace composertest {

// Answers the open dialogs with what the test put in; records what was asked.
class ComposerFileDialogs final : public FileDialogService {
public:
    QStringList nextFiles;
    std::optional<QString> nextFile;
    QList<QList<FileTypeGroup>> asked;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> groups, QString) override
    {
        asked << groups;
        co_return nextFile;
    }
    QCoro::Task<QStringList> openFiles(QList<FileTypeGroup> groups, QString) override
    {
        asked << groups;
        co_return nextFiles;
    }
};

class ComposerFixture : public circletest::CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        log = std::make_unique<testenv::LogCapture>();
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        qny = std::make_unique<fake::QnyService>(*service, *storage);
        comments = std::make_unique<fake::CircleCommentWorld>(*service, *accounts, storage.get());
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpObjectStorageClient::kUploadUrlKey),
                                            storageService->baseUrl()));
        dialogs = std::make_shared<ComposerFileDialogs>();
        FileDialogService::setInstance(dialogs);
    }

    void TearDown() override
    {
        if (composer) composer->dispose();
        composer.reset();
        settle();
        FileDialogService::setInstance(nullptr);
        // The service goes first: its routes call into the worlds below.
        CircleFixture::TearDown();
        comments.reset();
        qny.reset();
        storage.reset();
        storageService.reset();
        log.reset();
    }

    // A composer whose toasts are recorded, with its configuration loaded.
    std::shared_ptr<CircleCommentComposer> makeComposer(bool loaded = true)
    {
        auto made = CircleCommentComposer::create();
        made->setToastSink([this](const QString &text) { toasts << text; });
        if (loaded) finishVoid(made->loadConfig());
        return made;
    }

    // Lets replies on their way arrive and virtual work at this instant run.
    void settle()
    {
        for (int i = 0; i < 6; ++i) testenv::waitUntil([] { return false; }, 10), advance(0);
    }

    QString writePicture(const QString &name, const char *format, int width = 40, int height = 30)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) * 3 % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        const QString path = QDir(testenv::testRoot()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QStringList pictures(int count, const QString &stem = QStringLiteral("pick"))
    {
        QStringList out;
        for (int i = 0; i < count; ++i) out << writePicture(QStringLiteral("%1_%2.png").arg(stem).arg(i), "png");
        return out;
    }

    // A void task started now, as a task with a value.
    Started<bool> startVoid(QCoro::Task<> &&task)
    {
        auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        return start(wrap(std::move(task)));
    }

    // Picks `files` through the composer and waits until every upload ended.
    void pick(const QStringList &files, qint64 postId = 1)
    {
        dialogs->nextFiles = files;
        finishVoid(composer->pickImages(postId));
    }

    // Objects in the storage that neither a comment, nor an abandoned session (which the
    // service clears), nor the draft still being written owns: each stored key is traced
    // to the token request that named it.
    QStringList orphanedObjects() const
    {
        QStringList orphans;
        for (const QString &key : storage->keys()) {
            QString session;
            for (const auto &query : qny->tokenQueries()) {
                QString type, id, ext, business;
                for (const auto &[k, v] : query) {
                    if (k == QLatin1String("resourceType")) type = v;
                    else if (k == QLatin1String("resourceId")) id = v;
                    else if (k == QLatin1String("ext")) ext = v;
                    else if (k == QLatin1String("businessId")) business = v;
                }
                if (fake::QnyService::keyFor(type, id, ext) == key) session = business;
            }
            bool owned = composer && composer->uploadSessionId() == session;
            for (const auto &s : comments->sessions)
                if (s.id == session && (s.used || !s.open)) owned = true;
            if (!owned) orphans << key;
        }
        return orphans;
    }

    // The invariants every composer case ends with.
    void expectSound(const char *where)
    {
        SCOPED_TRACE(where);
        for (const auto &c : comments->comments)
            EXPECT_EQ(comments->commentsWithRequestId(c.clientRequestId), 1) << "one comment per client request id";
        EXPECT_TRUE(orphanedObjects().isEmpty()) << orphanedObjects().join(QLatin1Char(',')).toStdString();
    }

    std::unique_ptr<testenv::LogCapture> log;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::unique_ptr<fake::CircleCommentWorld> comments;
    std::shared_ptr<ComposerFileDialogs> dialogs;
    std::shared_ptr<CircleCommentComposer> composer;
    QStringList toasts;
};

} // namespace composertest
