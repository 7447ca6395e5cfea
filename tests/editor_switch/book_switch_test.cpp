// Switching the open book inside a locked editor (real SQLite, virtual time): which
// chapter the new book opens at, that the old book stays exactly as it was whenever the
// switch does not happen (changed in between, overtaken by a login, refused, failed),
// and what the editor looks like after a switch.

#include "switch_fixture.h"

#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/switching/book_switch_loader.h"

using namespace switchtest;

namespace {

class BookSwitchTest : public SwitchTest {
protected:
    void SetUp() override
    {
        SwitchTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("旧书的正文。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("旧书第二章。"), -1, 2));
        // The second book: a recent chapter that is gone, a volume, a loose chapter and
        // an outline.
        seedBook(QStringLiteral("b2"), QStringLiteral("新书"), QStringLiteral("gone"));
        seedVolume(QStringLiteral("v2"), QStringLiteral("b2"), QStringLiteral("第一卷"), 1);
        ChapterEntity first = chapterRecord(QStringLiteral("d1"), QStringLiteral("b2"), QStringLiteral("卷一第一章"),
                                            QStringLiteral("新书的开头。"), 3, 5);
        first.volumeId = QStringLiteral("v2");
        seedChapter(first);
        ChapterEntity second = chapterRecord(QStringLiteral("d2"), QStringLiteral("b2"), QStringLiteral("卷一第二章"),
                                             QStringLiteral("新书第二章。"), -1, 6);
        second.volumeId = QStringLiteral("v2");
        seedChapter(second);
        seedChapter(chapterRecord(QStringLiteral("d0"), QStringLiteral("b2"), QStringLiteral("散章"),
                                  QStringLiteral("不在卷里。"), -1, 1));
        ChapterEntity outline = chapterRecord(QStringLiteral("o1"), QStringLiteral("b2"), QStringLiteral("大纲"),
                                              QStringLiteral("提纲"), -1, 1);
        outline.type = 1;
        seedChapter(outline);
        seedBook(QStringLiteral("b3"), QStringLiteral("空书"));

        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
        lock();
    }

    // Typed just now, inside the save throttle: not stored unless someone flushes.
    QString typeUnsaved()
    {
        tab()->bodyController().setText(QStringLiteral("旧书的正文。刚"), 7);
        pump();
        tab()->bodyController().setText(QStringLiteral("旧书的正文。刚写的"), 9);
        pump();
        return tab()->bodyController().text();
    }

    bool switchTo(const QString &bookId, std::function<bool()> stillValid = {})
    {
        return run(editor()->switchBook(bookId, std::move(stillValid)));
    }
    bool toastSoon(const QString &text)
    {
        return pump([&] {
            advance(50);
            return toastText() == text;
        });
    }
};

} // namespace

TEST_F(BookSwitchTest, TheOpenBookIsAnsweredAtOnceWithoutSavingAnything)
{
    const QString typed = typeUnsaved();
    EXPECT_TRUE(switchTo(QStringLiteral("b1")));
    EXPECT_NE(storedChapter(QStringLiteral("c1"))->content, typed) << "nothing was flushed";
    EXPECT_EQ(registeredPanes(), QStringList{QStringLiteral("pane_1")});
    EXPECT_EQ(editor()->bookSwitchSerial(), 0);
}

TEST_F(BookSwitchTest, ASwitchSavesTheOldPanesAndLeavesOnePaneOnTheNewBooksFirstChapter)
{
    // Two panes, the side bar open on a panel, the search box up.
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    const QString typed = typeUnsaved();
    Get::find<RightSidebarLogic>()->togglePanel(FeaturePanelType::settingFont);
    Get::find<EditorSearchBoxLogic>()->openSearchBox();
    pump();
    ASSERT_EQ(manager()->panes().size(), 2);

    EXPECT_TRUE(switchTo(QStringLiteral("b2")));
    pump();
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, typed) << "the old pane's text was saved first";
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b2"));
    // No live recent chapter: the first volume's first chapter.
    ASSERT_EQ(manager()->panes().size(), 1);
    const EditorPaneSession pane = manager()->panes().first();
    EXPECT_EQ(pane.id, QStringLiteral("pane_3"));
    EXPECT_EQ(pane.widthShare, 1.0);
    EXPECT_EQ(manager()->activePaneId(), pane.id);
    EXPECT_TRUE(showsChapter(QStringLiteral("d1"), pane.id));
    EXPECT_EQ(tab(pane.id)->bodyController().text(), QStringLiteral("新书的开头。"));
    EXPECT_FALSE(tab(pane.id)->isPreparingBookSwitch());
    EXPECT_TRUE(tab(pane.id)->isHistoryTimerActive());
    EXPECT_EQ(registeredPanes(), QStringList{pane.id}) << "the old panes' controllers are gone";
    EXPECT_EQ(Get::find<RightSidebarLogic>()->currentPanel(), FeaturePanelType::none);
    EXPECT_FALSE(Get::find<EditorSearchBoxLogic>()->isShown());
    EXPECT_EQ(Get::find<BookMenuLogic>()->activeChapterId(), std::optional<QString>(QStringLiteral("d1")));
    EXPECT_FALSE(editor()->isSwitchingBook());
    EXPECT_FALSE(manager()->isSwitchingBook());
    // The new pane works as any pane: typing in it is saved.
    tab(pane.id)->bodyController().setText(QStringLiteral("新书的开头。接着写"), 9);
    pump();
    advance(600);
    EXPECT_TRUE(pump([&] { return storedChapter(QStringLiteral("d1"))->content == QStringLiteral("新书的开头。接着写"); }));
}

// Keys typed into the old pane while the new book loads (after the switch's first
// save) are saved before the old pane goes.
TEST_F(BookSwitchTest, TextTypedWhileTheNewBookLoadsIsSavedBeforeTheOldPaneGoes)
{
    const QString typed = QStringLiteral("旧书的正文。切书时又写了一句");
    duringLoad = [this, typed]() -> QCoro::Task<> {
        tab(QStringLiteral("pane_1"))->bodyController().setText(typed, typed.size());
        co_return;
    };
    EXPECT_TRUE(switchTo(QStringLiteral("b2")));
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b2"));
    EXPECT_EQ(registeredPanes(), QStringList{QStringLiteral("pane_2")});
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, typed);
}

TEST_F(BookSwitchTest, AnEmptyBookOpensOneEmptyPaneWithImmersiveModeOff)
{
    editor()->onEditorHotKey(HotKeyType::immersiveMode, std::nullopt);
    ASSERT_TRUE(editor()->isImmersiveMode());
    EXPECT_TRUE(switchTo(QStringLiteral("b3")));
    ASSERT_EQ(manager()->panes().size(), 1);
    EXPECT_FALSE(manager()->getActiveTabLogic()->currentChapter().has_value());
    EXPECT_FALSE(editor()->isImmersiveMode());
    EXPECT_EQ(editor()->book().name.value(), QStringLiteral("空书"));
}

TEST_F(BookSwitchTest, ABookChangedBetweenTheTwoReadsIsNotSwitchedTo)
{
    const QString typed = typeUnsaved();
    // Between the reads another writer (a sync, say) changes the chapter to be opened.
    duringLoad = []() -> QCoro::Task<> {
        writeFromOutside(QStringLiteral("UPDATE book_chapter SET content='同步改过的' WHERE id='d1'"));
        co_return;
    };
    EXPECT_FALSE(switchTo(QStringLiteral("b2")));
    EXPECT_TRUE(toastSoon(QStringLiteral("书籍内容已更新，请重新选择")));
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b1"));
    EXPECT_EQ(manager()->panes().size(), 1);
    EXPECT_TRUE(showsChapter(QStringLiteral("c1")));
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_EQ(registeredPanes(), QStringList{QStringLiteral("pane_1")}) << "the prepared pane is gone";
    EXPECT_FALSE(editor()->isSwitchingBook());
    EXPECT_FALSE(manager()->isSwitchingBook());
}

TEST_F(BookSwitchTest, ALoginDuringTheSwitchEndsItQuietly)
{
    duringLoad = [this]() -> QCoro::Task<> {
        QCoro::Task<std::optional<qint64>> saving = account->saveToken(QStringLiteral("token-7"), account->beginLoginAttempt());
        co_await std::move(saving);
    };
    EXPECT_FALSE(switchTo(QStringLiteral("b2")));
    advance(3000);
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b1"));
    EXPECT_EQ(registeredPanes(), QStringList{QStringLiteral("pane_1")}) << "no prepared pane left registered";
    EXPECT_FALSE(logs.contains(QStringLiteral("小黑屋切书失败：")));
}

TEST_F(BookSwitchTest, RefusalsAndFailuresKeepTheOldBook)
{
    // A chapter being opened in a new pane: the switch waits for nobody.
    QCoro::Task<bool> opening = manager()->openChapterInNewPane(QStringLiteral("c2"));
    EXPECT_FALSE(switchTo(QStringLiteral("b2")));
    EXPECT_TRUE(toastSoon(QStringLiteral("章节正在加载或保存，请稍后切换书籍")));
    EXPECT_TRUE(run(std::move(opening)));
    advance(3000);

    // Hidden or gone: nothing to switch to.
    EXPECT_FALSE(switchTo(QStringLiteral("nope")));
    EXPECT_TRUE(toastSoon(QStringLiteral("该书籍已隐藏或删除，请重新选择")));
    advance(3000);

    // The caller's request no longer stands, or the lock is off: no switch, no word.
    EXPECT_FALSE(switchTo(QStringLiteral("b2"), [] { return false; }));

    // A save that fails: the old book stays, and the author is told.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "CREATE TRIGGER refuse_c2 BEFORE UPDATE ON book_chapter WHEN NEW.id='c2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    tab(QStringLiteral("pane_2"))->bodyController().setText(QStringLiteral("旧书第二章。没存上"), 9);
    pump();
    EXPECT_FALSE(switchTo(QStringLiteral("b2")));
    EXPECT_TRUE(toastSoon(QStringLiteral("保存或切换书籍失败，当前书籍已保留，请重试")));
    EXPECT_TRUE(logs.contains(QStringLiteral("小黑屋切书失败：")));
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b1"));
    EXPECT_EQ(manager()->panes().size(), 2);
    EXPECT_EQ(tab(QStringLiteral("pane_2"))->bodyController().text(), QStringLiteral("旧书第二章。没存上"));
    EXPECT_FALSE(manager()->isSwitchingBook());

    run(topBar()->releaseLock(QStringLiteral("test")));
    EXPECT_FALSE(switchTo(QStringLiteral("b3")));
    EXPECT_EQ(editor()->book().id.value(), QStringLiteral("b1"));
}

TEST_F(BookSwitchTest, TheLoaderPicksTheChapterAndItsSnapshotSeesEveryChange)
{
    struct Case {
        const char *recent;
        const char *expected;
    };
    // The recent chapter when it is live, else the first candidate in catalogue order.
    const QList<Case> cases = {{"d2", "d2"}, {"o1", "o1"}, {"gone", "d1"}, {"", "d1"}};
    for (const Case &c : cases) {
        writeFromOutside(QStringLiteral("UPDATE book SET recentChapterId='%1' WHERE id='b2'").arg(QString::fromLatin1(c.recent)));
        const auto record = run(BookSwitchLoader::loadFromCurrentDatabase(QStringLiteral("b2"), {}, ContentVisibilityScope()));
        ASSERT_TRUE(record.has_value()) << c.recent;
        ASSERT_TRUE(record->chapter.has_value());
        EXPECT_EQ(record->chapter->id.value(), QString::fromLatin1(c.expected)) << c.recent;
        EXPECT_FALSE(record->chapter->content.isEmpty()) << "the chosen chapter comes with its text";
    }
    const auto before = run(BookSwitchLoader::loadFromCurrentDatabase(QStringLiteral("b2"), {}, ContentVisibilityScope()));
    ASSERT_TRUE(before);
    EXPECT_TRUE(run(BookSwitchLoader::validateInCurrentDatabase(*before, {}, ContentVisibilityScope())));
    const QStringList changes = {
        QStringLiteral("UPDATE book SET name='改名' WHERE id='b2'"),
        QStringLiteral("UPDATE book_volume SET title='改卷' WHERE id='v2'"),
        QStringLiteral("UPDATE book_chapter SET title='改大纲' WHERE id='o1'"),
        QStringLiteral("UPDATE book_chapter SET content='改正文' WHERE id='d1'"),
        // A chapter of the catalogue that is not the one opened.
        QStringLiteral("UPDATE book_chapter SET title='改第二章', wordCount=999 WHERE id='d2'"),
    };
    for (const QString &change : changes) {
        const auto record = run(BookSwitchLoader::loadFromCurrentDatabase(QStringLiteral("b2"), {}, ContentVisibilityScope()));
        ASSERT_TRUE(record);
        writeFromOutside(change);
        EXPECT_FALSE(run(BookSwitchLoader::validateInCurrentDatabase(*record, {}, ContentVisibilityScope()))) << change.toStdString();
    }
    // A book in the trash, or a chosen chapter in the trash, is gone.
    writeFromOutside(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id='d1'"));
    writeFromOutside(QStringLiteral("UPDATE book SET recentChapterId='d1' WHERE id='b2'"));
    auto trashed = run(BookSwitchLoader::loadFromCurrentDatabase(QStringLiteral("b2"), {}, ContentVisibilityScope()));
    ASSERT_TRUE(trashed) << "a trashed recent chapter is no candidate";
    EXPECT_EQ(trashed->chapter->id.value(), QStringLiteral("d2"));
    writeFromOutside(QStringLiteral("UPDATE book SET deletedAt=5 WHERE id='b2'"));
    EXPECT_FALSE(run(BookSwitchLoader::loadFromCurrentDatabase(QStringLiteral("b2"), {}, ContentVisibilityScope())));
}
