// The memo page on the guest's real database file, offscreen: what it writes while the
// author types and switches notes, what it leaves alone, and how it is reached from the
// desk.

#include "await.h"
#include "virtual_time.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/memo/memo_page.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MemoPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1200, 800);
        PcScreenUtil::instance().setWindowSize(window->size());
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        // Every statement that rewrites a note leaves a row here.
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS memo_note_writes(id TEXT)"));
        exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS memo_note_written AFTER UPDATE ON memo_note "
                            "BEGIN INSERT INTO memo_note_writes VALUES(new.id); END"));
    }

    void TearDown() override
    {
        pump();
        window.reset();
        vt->runPending();
    }

    static void exec(const QString &sql, core::SqlArgs args = {})
    {
        testenv::await(TBBase(WriterSession::unscoped()).rawUpdate(sql, std::move(args)));
    }
    static core::SqlRows rows(const QString &sql, core::SqlArgs args = {})
    {
        return testenv::await(TBBase(WriterSession::unscoped()).rawQuery(sql, std::move(args)));
    }
    static qint64 writes(const QString &id)
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM memo_note_writes WHERE id=?"), core::sqlArgs(id))
            .front()
            .value(0)
            .toInt64();
    }
    static MemoNoteEntity stored(const QString &id)
    {
        return testenv::await(TBMemoNote(WriterSession::unscoped()).findMemoNote(id)).value();
    }
    static void seed(const QString &id, const QString &title, const QString &body, qint64 updatedAt)
    {
        exec(QStringLiteral("INSERT INTO memo_note(id, groupId, title, contentDelta, plainText, pinnedAt, usn, dirty, "
                            "expunged, createdAt, updatedAt, deletedAt) VALUES(?, '', ?, ?, '', 0, 5, 0, 0, 1, ?, 0)"),
             core::sqlArgs(id, title, body, updatedAt));
    }
    static QString textBody(const QString &text)
    {
        core::Json delta = core::Json::array();
        delta.push_back(core::Json{{"insert", (text + QLatin1Char('\n')).toStdString()}});
        return QString::fromStdString(delta.dump());
    }

    MemoPage *showPage()
    {
        page = new MemoPage([] {}, window.get());
        page->setGeometry(0, 0, 1200, 800);
        page->show();
        pump([&] { return page->noteList()->count() == int(rows(QStringLiteral("SELECT id FROM memo_note")).size()); });
        return page;
    }
    void open(const QString &id)
    {
        core::spawnDetached(page->selectNote(id), QStringLiteral("test"));
        pump([&] { return page->state().current && page->state().current->id == id; });
        pump();
    }
    void typeTitle(const QString &keys)
    {
        page->titleField()->setFocus();
        QTest::keyClicks(page->titleField(), keys);
    }

    // Runs the event loop on virtual time and notes every toast that showed.
    bool pump(const std::function<bool()> &done = {}, int limitMs = 10000)
    {
        QDeadlineTimer deadline(limitMs);
        int idle = 0;
        while (true) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            noteToasts();
            vt->advance(16);
            if (done && done()) return true;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
            if (!done && ++idle > 30) return true;
        }
    }
    void noteToasts()
    {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *toast = dynamic_cast<AppHudToast *>(widget); toast && !seenToasts.contains(toast)) {
                seenToasts.insert(toast);
                toasts << toast->message();
            }
        }
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    MemoPage *page = nullptr;
    QSet<const void *> seenToasts;
    QStringList toasts;
};

TEST_F(MemoPageTest, TypingWritesOnceAndTypingThenDeletingAtMostTwice)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();

    open(QStringLiteral("a"));
    typeTitle(QStringLiteral("x"));
    pump();
    EXPECT_EQ(writes(QStringLiteral("a")), 1);
    const MemoNoteEntity typed = stored(QStringLiteral("a"));
    EXPECT_EQ(typed.title, QStringLiteral("甲x"));
    EXPECT_EQ(typed.dirty, 1);
    EXPECT_EQ(typed.plainText, QStringLiteral("正文"));
    EXPECT_EQ(page->noteList()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("a"))
        << "the edited note is listed first";

    open(QStringLiteral("b"));
    typeTitle(QStringLiteral("y"));
    QTest::keyClick(page->titleField(), Qt::Key_Backspace);
    open(QStringLiteral("a"));
    EXPECT_LE(writes(QStringLiteral("b")), 2);
    EXPECT_EQ(stored(QStringLiteral("b")).title, QStringLiteral("乙"));
}

TEST_F(MemoPageTest, OpeningAndLeavingANoteWritesNothing)
{
    struct Case {
        QString name;
        QString body;
        bool readOnly;
    };
    const Case cases[] = {
        {QStringLiteral("plain"), textBody(QStringLiteral("一行字")), false},
        // Written by another client: keys in another order, spaces between them.
        {QStringLiteral("otherOrder"),
         QStringLiteral(R"([ {"attributes": {"bold": true}, "insert": "粗"}, {"insert": "\n"} ])"), false},
        {QStringLiteral("empty"), QString(), false},
        // Not a document at all: shown as text, read-only, never written.
        {QStringLiteral("unreadable"), QStringLiteral(R"({"ops": [ broken)"), true},
    };
    for (const Case &c : cases) seed(c.name, QStringLiteral("标题"), c.body, 500);
    seed(QStringLiteral("other"), QStringLiteral("别的"), textBody(QStringLiteral("x")), 10);
    showPage();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const MemoNoteEntity before = stored(c.name);
        open(c.name);
        EXPECT_EQ(page->controller()->isReadOnly(), c.readOnly);
        EXPECT_EQ(page->titleField()->isReadOnly(), c.readOnly);
        if (c.readOnly) {
            EXPECT_TRUE(page->controller()->plainText().contains(QStringLiteral("broken")));
            // Even keys reach nothing.
            page->editor()->setFocus();
            QTest::keyClicks(page->editor(), QStringLiteral("z"));
        }
        open(QStringLiteral("other"));
        const MemoNoteEntity after = stored(c.name);
        EXPECT_EQ(writes(c.name), 0);
        EXPECT_EQ(after.contentDelta.toUtf8(), before.contentDelta.toUtf8());
        EXPECT_EQ(after.updatedAt, before.updatedAt);
        EXPECT_EQ(after.dirty, before.dirty);
    }
    EXPECT_EQ(toasts.count(QStringLiteral("这条备忘录的内容无法识别，已以只读方式打开")), 1);
}

TEST_F(MemoPageTest, AFailedSaveKeepsTheNoteOpenAndToastsOnce)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    seed(QStringLiteral("c"), QStringLiteral("丙"), textBody(QStringLiteral("正文")), 80);
    showPage();
    open(QStringLiteral("a"));

    exec(QStringLiteral("CREATE TRIGGER memo_note_refused BEFORE UPDATE ON memo_note "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    typeTitle(QStringLiteral("x"));
    pump();
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    pump();
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    pump([&] { return toasts.contains(QStringLiteral("备忘录保存失败，请重试")); });
    pump();
    EXPECT_EQ(page->state().current->id, QStringLiteral("a"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲x")) << "nothing the author typed is dropped";
    EXPECT_EQ(toasts.count(QStringLiteral("备忘录保存失败，请重试")), 1);

    // The disk recovers: B then C clicked at once opens C only, after A is saved.
    exec(QStringLiteral("DROP TRIGGER memo_note_refused"));
    core::spawnDetached(page->selectNote(QStringLiteral("b")), QStringLiteral("test"));
    core::spawnDetached(page->selectNote(QStringLiteral("c")), QStringLiteral("test"));
    pump([&] { return page->state().current && page->state().current->id == QLatin1String("c"); });
    pump();
    EXPECT_EQ(page->state().current->id, QStringLiteral("c"));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("丙"));
    EXPECT_EQ(stored(QStringLiteral("a")).title, QStringLiteral("甲x"));
}

TEST_F(MemoPageTest, SyncAndAccountChangesReachTheOpenNote)
{
    seed(QStringLiteral("a"), QStringLiteral("甲"), textBody(QStringLiteral("正文")), 100);
    seed(QStringLiteral("b"), QStringLiteral("乙"), textBody(QStringLiteral("正文")), 90);
    showPage();
    open(QStringLiteral("a"));

    // Another client moved the open note to a group: the next save keeps that group.
    exec(QStringLiteral("UPDATE memo_note SET groupId='g2' WHERE id='a'"));
    eventBus.fire(MemoDataChangedEvent{});
    ASSERT_TRUE(pump([&] { return page->state().current->groupId == QLatin1String("g2"); }));
    typeTitle(QStringLiteral("x"));
    pump([&] { return writes(QStringLiteral("a")) == 1; });
    EXPECT_EQ(stored(QStringLiteral("a")).groupId, QStringLiteral("g2"));
    EXPECT_EQ(stored(QStringLiteral("a")).title, QStringLiteral("甲x"));

    // Another client rewrote the unedited open note: the editor shows its text.
    exec(QStringLiteral("UPDATE memo_note SET title='甲改' WHERE id='a'"));
    eventBus.fire(MemoDataChangedEvent{});
    pump([&] { return page->titleField()->text() == QStringLiteral("甲改"); });
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("甲改"));

    // Trashed elsewhere: the editor closes and the note leaves the list.
    exec(QStringLiteral("UPDATE memo_note SET deletedAt=5 WHERE id='a'"));
    eventBus.fire(MemoDataChangedEvent{});
    pump([&] { return !page->state().current && page->noteList()->count() == 1; });
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(page->noteList()->count(), 1);

    // Another account: the open note closes and the list is read again.
    open(QStringLiteral("b"));
    seed(QStringLiteral("c"), QStringLiteral("丙"), textBody(QStringLiteral("正文")), 80);
    eventBus.fire(AccountSessionChangedEvent{7});
    pump([&] { return !page->state().current && page->noteList()->count() == 2; });
    EXPECT_FALSE(page->state().current.has_value());
    EXPECT_EQ(page->noteList()->count(), 2);
}

TEST_F(MemoPageTest, AnImageOnlyNoteStoresTheImageText)
{
    seed(QStringLiteral("a"), QString(), QString(), 100);
    showPage();
    open(QStringLiteral("a"));
    DeltaEmbed image;
    image.type = QStringLiteral("image");
    image.value = core::Json(MemoImageReferenceUtil::imageValue(QStringLiteral("asset1")).toStdString());
    page->controller()->insertBlockEmbed(0, image);
    pump();
    testenv::await(page->flushMemoBeforeTransition());
    const MemoNoteEntity note = stored(QStringLiteral("a"));
    EXPECT_EQ(note.plainText, QStringLiteral("[图片]"));
    EXPECT_TRUE(note.contentDelta.contains(QStringLiteral("memo-image://asset1")));
}

TEST_F(MemoPageTest, ListWidthComesFromTheSettingOnlyWithinItsRange)
{
    struct Case {
        qint64 stored;
        int width;
    };
    const Case cases[] = {{150, 300}, {600, 300}, {0, 300}, {200, 200}, {420, 420}, {500, 500}};
    for (const Case &c : cases) EXPECT_EQ(MemoPageState::listWidthFrom(c.stored), c.width) << c.stored;

    testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoPageState::kListWidthKey), 150));
    showPage();
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("memoListPanel"))->width(), 300);
}

TEST_F(MemoPageTest, TheMemoTabShowsThePage)
{
    BookshelfEnvironment::setMemoPageFactory(
        [](std::function<void()> back) -> QWidget * { return new MemoPage(std::move(back)); });
    // The app's environment, with the account's session ready.
    struct ReadyEnvironment final : BookshelfEnvironment {
        bool canOpenLocalContent() const override { return true; }
    };
    auto *container = new BookshelfContainerPage(std::make_shared<ReadyEnvironment>());
    host->setPage(container);
    container->show();
    pump();
    container->workspace()->showMemo();
    pump();
    EXPECT_NE(dynamic_cast<MemoPage *>(container->workspace()->memoPage()), nullptr);
    EXPECT_TRUE(container->workspace()->memoPage()->isVisible());
    BookshelfEnvironment::setMemoPageFactory({});
}

// Screens for a person to look at, in both appearances: build/shots/memo_<screen>_<light|dark>.png.
TEST_F(MemoPageTest, Screens)
{
    core::Json withImage = core::Json::array();
    withImage.push_back(core::Json{{"insert", "周末去看海，带上相机。\n"}});
    withImage.push_back(core::Json{{"insert", core::Json{{"image", "memo-image://shot-asset"}}}});
    withImage.push_back(core::Json{{"insert", "\n记得买胶卷\n"}});
    seed(QStringLiteral("img"), QStringLiteral("周末计划"), QString::fromStdString(withImage.dump()), 300);
    seed(QStringLiteral("bad"), QStringLiteral("旧设备上的笔记"), QStringLiteral(R"({"ops": [ 第一段文字)"), 200);
    seed(QStringLiteral("plain"), QString(), textBody(QStringLiteral("没有标题的一条备忘录，用正文开头代替标题")), 100);
    for (bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
        delete page;
        showPage();
        const auto shoot = [&](const QString &name) {
            pump();
            const QString dir = QStringLiteral(SORV_SHOTS_DIR);
            QDir().mkpath(dir);
            window->grab().toImage().save(dir + QStringLiteral("/memo_") + name + QLatin1Char('_') + suffix +
                                          QStringLiteral(".png"));
        };
        shoot(QStringLiteral("no_note"));
        open(QStringLiteral("img"));
        shoot(QStringLiteral("image"));
        open(QStringLiteral("bad"));
        shoot(QStringLiteral("unreadable"));
    }
}

} // namespace
