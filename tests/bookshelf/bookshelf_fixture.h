#pragma once

// The bookshelf on a real guest database (a SQLite file in the test's folders), in a
// main window with the dialog layer on the offscreen platform, on virtual time. The
// account, the root navigation and the sync engine are an environment double that
// records what the pages asked of them.

#include "await.h"
#include "virtual_time.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/trash_util.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "platform/file_dialog_service.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/visibility/content_visibility_guard.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace bookshelftest {

// The page a router shows, looking through the visibility guard a group's page sits in.
template<typename P>
P *shownPage(QWidget *routePage)
{
    if (auto *page = dynamic_cast<P *>(routePage)) return page;
    if (auto *guard = dynamic_cast<ContentVisibilityGuard *>(routePage)) return dynamic_cast<P *>(guard->child());
    return nullptr;
}

class RecordingEnvironment final : public BookshelfEnvironment {
public:
    qint64 generation = 0;
    bool canOpen = true;
    QString route = QStringLiteral("/");
    QStringList openedBooks;
    int loginSyncs = 0;
    QMap<QString, QString> replaced; // "kind:id" → new id
    std::function<void(const SyncIdentityRepairResult &)> repairHandler;
    // While set, an opened editor stays open until released.
    bool holdEditor = false;
    std::shared_ptr<bool> editorReleased = std::make_shared<bool>(false);

    qint64 sessionGeneration() const override { return generation; }
    bool canOpenLocalContent() const override { return canOpen; }
    QString resolveIdentity(const QString &kind, const QString &id) const override
    {
        return replaced.value(kind + QLatin1Char(':') + id, id);
    }
    void startLoginSync() override { ++loginSyncs; }
    void registerIdentityRepair(QObject *, std::function<void(const SyncIdentityRepairResult &)> handler) override
    {
        repairHandler = std::move(handler);
    }
    void unregisterIdentityRepair(QObject *) override { repairHandler = nullptr; }
    QString currentRootRoute() const override { return route; }
    // A blank workspace: the desk's tests look at the switching, not at the notes.
    QWidget *createMemoPage(std::function<void()>) override { return new QWidget; }
    QCoro::Task<> openEditor(BookEntity book) override
    {
        openedBooks << book.id.value();
        route = QString::fromLatin1(kEditorRoute);
        const auto released = editorReleased;
        while (holdEditor && !*released) {
            QCoro::Task<> tick = core::Scheduler::instance().delay(16);
            co_await std::move(tick);
        }
        route = QStringLiteral("/");
    }
};

// Answers the open-file dialog with a prepared path (nothing: cancelled).
class AnsweringFileDialogs final : public FileDialogService {
public:
    std::optional<QString> answer;
    int openAsks = 0;
    QCoro::Task<std::optional<QString>> getSaveLocation(QString, QList<FileTypeGroup>, QString) override
    {
        std::optional<QString> copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override
    {
        ++openAsks;
        std::optional<QString> copy = answer;
        co_return copy;
    }
};

class BookshelfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        // The trash's automatic clean-up (started by its first use) is not what these
        // tests look at; left to run, it would outlive a test on virtual time.
        TrashUtil::setReadinessCheck([] { return false; });
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        environment = std::make_shared<RecordingEnvironment>();
        BookshelfEnvironment::setCurrent(environment);
        files = std::make_shared<AnsweringFileDialogs>();
        FileDialogService::setInstance(files);
    }

    void TearDown() override
    {
        pump();
        window.reset();
        vt->runPending();
    }

    static WriterSession session() { return WriterSession::unscoped(); }

    BookEntity seedBook(const QString &id, const QString &name, qint64 sort, const QString &groupId = {},
                        const QString &preset = QStringLiteral("book_cover_02"))
    {
        BookEntity book;
        book.id = id;
        book.name = name;
        book.sort = sort;
        book.groupId = groupId;
        book.coverPreset = preset;
        book.author = QStringLiteral("青衫");
        testenv::await(TBBook(session()).createBook(book));
        return book;
    }
    GroupEntity seedGroup(const QString &id, const QString &name, qint64 sort)
    {
        GroupEntity group;
        group.id = id;
        group.name = name;
        group.sort = sort;
        testenv::await(TBGroup(session()).createGroup(group));
        return group;
    }
    // Leaves the row as a sync would: clean, with the time it came with.
    void markClean(const QString &table, const QString &id)
    {
        testenv::await(TBBook(session()).rawUpdate(QStringLiteral("UPDATE %1 SET dirty=0, updatedAt=1 WHERE id=?").arg(table),
                                                   core::sqlArgs(id)));
    }
    void hide(const QString &type, const QString &id)
    {
        testenv::await(TBContentVisibility(session()).setHidden(type, id, true));
    }
    std::optional<BookEntity> storedBook(const QString &id)
    {
        return testenv::await(TBBook(session()).findBook(id, false));
    }
    std::optional<GroupEntity> storedGroup(const QString &id)
    {
        return testenv::await(TBGroup(session()).findGroup(id));
    }

    // Lets the database threads answer, Qt deliver what it posted and virtual time run
    // its frames, until `done` holds (or, without a condition, until nothing is left).
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        return testenv::pumpFrames(*vt, done, limitMs);
    }
    template<typename T>
    T run(QCoro::Task<T> &&task)
    {
        return testenv::await(std::move(task));
    }

    template<typename T>
    T *topDialog() const
    {
        const auto all = DialogLayer::dialogs();
        return all.isEmpty() ? nullptr : dynamic_cast<T *>(all.last().content());
    }
    static QString toastText()
    {
        const DialogHandle toast = DialogLayer::currentToast();
        if (auto *message = dynamic_cast<AppHudToast *>(toast.content())) return message->message();
        if (toast.content())
            if (auto *inner = toast.content()->findChild<AppHudToast *>()) return inner->message();
        return {};
    }
    // A plain picture of one colour in a file format ("PNG", "JPG").
    static QByteArray pictureBytes(QColor colour, const char *format, QSize size = QSize(74, 100))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    void settleTheme(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        pump();
    }
    // Saves the window into build/shots/<name>.png.
    void shoot(const QString &name)
    {
        pump();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    std::shared_ptr<RecordingEnvironment> environment;
    std::shared_ptr<AnsweringFileDialogs> files;
};

} // namespace bookshelftest
