// Restoring a chapter version through the editor's panes (real SQLite, the real history
// request of a pane): the version goes into every pane on the chapter, nothing typed is
// ever replaced by it, and only text chapters are scanned for character mentions.

#include "switch_fixture.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "pages/book/history/chapter_history_request.h"
#include "utils/state_error.h"

using namespace switchtest;

namespace {

class RestoreVersionTest : public SwitchTest {
protected:
    void SetUp() override
    {
        SwitchTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("现在的正文。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("第二章正文。"), -1, 2));
        ChapterEntity outline = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("人物大纲"),
                                              QStringLiteral("大纲现在。"), -1, 1);
        outline.type = 1;
        seedChapter(outline);
        BookCharacterEntity character;
        character.id = QStringLiteral("ch1");
        character.bookId = QStringLiteral("b1");
        character.name = QStringLiteral("李四");
        run(TBBookCharacter(session()).createCharacter(character));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
    }

    static ReplayFrame version(const QString &content, qint64 caret, const QString &title = QStringLiteral("第一章"))
    {
        ReplayFrame frame;
        frame.title = title;
        frame.content = content;
        frame.caretOffset = caret;
        return frame;
    }
    // The restore as the history dialog asks it of the active pane; the refusal's text
    // or "" once it restored.
    QString restore(const ReplayFrame &frame, const QString &paneId = QStringLiteral("pane_1"))
    {
        auto request = chapterHistoryRequestFor(tab(paneId));
        if (!request) return QStringLiteral("no request");
        try {
            run(request->restore(frame));
        } catch (const StateError &error) {
            return error.message();
        }
        return QString();
    }
    qint64 mentionRows(const QString &chapterId)
    {
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT COUNT(*) FROM book_character_mention WHERE chapterId=?"), core::sqlArgs(chapterId)));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }
    // Another connection holds the database's write lock until `release`: a write of the
    // editor waits for it.
    struct OutsideWriteLock {
        sqlite3 *db = nullptr;
        OutsideWriteLock()
        {
            sqlite3_open(QFile::encodeName(WriterDB::databasePath(0)).constData(), &db);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
        void release()
        {
            if (!db) return;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
        ~OutsideWriteLock() { release(); }
    };
    QString newestVersion(const QString &chapterId)
    {
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT content FROM book_chapter_history WHERE chapterId=? ORDER BY createdAt DESC, id DESC LIMIT 1"),
            core::sqlArgs(chapterId)));
        return rows.empty() ? QString() : rows.front().value(0).toString();
    }
};

} // namespace

TEST_F(RestoreVersionTest, UnsavedTextIsKeptAsAVersionAndBothPanesOnTheChapterShowTheRestoredOne)
{
    // The chapter in two panes, and text typed that is not stored yet.
    ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
    run(tab(QStringLiteral("pane_2"))->updateEditChapterInfo(QStringLiteral("c1")));
    ASSERT_TRUE(showsChapter(QStringLiteral("c1"), QStringLiteral("pane_2")));
    tab()->bodyController().setText(QStringLiteral("现在的正文。"), 3);
    tab()->bodyController().setText(QStringLiteral("现在的正文。没存的"), 9);
    pump();

    EXPECT_EQ(restore(version(QStringLiteral("旧版本的正文，李四来了。"), 99)), QString());
    const auto stored = storedChapter(QStringLiteral("c1"));
    EXPECT_EQ(stored->content, QStringLiteral("旧版本的正文，李四来了。"));
    for (const QString &paneId : {QStringLiteral("pane_1"), QStringLiteral("pane_2")}) {
        EXPECT_EQ(tab(paneId)->bodyController().text(), QStringLiteral("旧版本的正文，李四来了。")) << paneId.toStdString();
        EXPECT_FALSE(tab(paneId)->hasUnsavedText());
    }
    // The caret at the version's input position, clamped to the text.
    EXPECT_EQ(tab()->bodyController().value().selectionExtent, 12);
    EXPECT_EQ(stored->lastInputPosition, 12);
    // The typed text is the newest version.
    EXPECT_EQ(newestVersion(QStringLiteral("c1")), QStringLiteral("现在的正文。没存的"));
    // A text chapter is scanned at once.
    EXPECT_EQ(mentionRows(QStringLiteral("c1")), 1);
    EXPECT_EQ(editor()->book().getChapterEntity(QStringLiteral("c1"))->content, QStringLiteral("旧版本的正文，李四来了。"));
}

TEST_F(RestoreVersionTest, TypingWhileTheVersionIsWrittenIsNeverReplaced)
{
    // The write waits for the database; meanwhile the author types.
    auto request = chapterHistoryRequestFor(tab());
    ASSERT_TRUE(request);
    auto outcome = std::make_shared<QString>(QStringLiteral("running"));
    {
        OutsideWriteLock held;
        auto restoring = [](ChapterHistoryRequest asked, std::shared_ptr<QString> result) -> QCoro::Task<> {
            try {
                QCoro::Task<ChapterEntity> writing = asked.restore(version(QStringLiteral("旧版本。"), 0));
                co_await std::move(writing);
                *result = QString();
            } catch (const StateError &error) {
                *result = error.message();
            }
        };
        core::spawnDetached(restoring(*request, outcome), QStringLiteral("test"));
        ASSERT_TRUE(pump([&] { return WriterDB::instance().offlineDatabase()->isBusy(); }));
        tab()->bodyController().setText(QStringLiteral("现在的正文。正在打字"), 10);
        pump();
        held.release();
        ASSERT_TRUE(pump([&] { return *outcome != QStringLiteral("running"); }));
    }
    EXPECT_TRUE(*outcome == QStringLiteral("编辑状态已变化，请重新打开章节历史")
                || *outcome == QStringLiteral("恢复已保存，但编辑器状态已变化，请重新打开章节历史"))
        << outcome->toStdString();
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("现在的正文。正在打字"));
    advance(1000);
    EXPECT_TRUE(pump([&] { return storedChapter(QStringLiteral("c1"))->content == QStringLiteral("现在的正文。正在打字"); }));
}

TEST_F(RestoreVersionTest, RefusalsAndAnOutlineWithoutAScan)
{
    // The dialog asked for a chapter the pane no longer shows.
    auto request = chapterHistoryRequestFor(tab());
    ASSERT_TRUE(request);
    ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c2"))));
    try {
        run(request->restore(version(QStringLiteral("旧版本。"), 0)));
        ADD_FAILURE() << "restored into another chapter";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("编辑器已切换章节，请重新打开章节历史"));
    }
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, QStringLiteral("现在的正文。"));

    // An outline: restored, and its mention rows are left alone (no scan ran).
    ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("o1"))));
    run(TBBookCharacterMention(session()).saveMention(QStringLiteral("b1"), QStringLiteral("o1"), QStringLiteral("ch1"), 1,
                                               QStringLiteral("[0]"), QStringLiteral("h"), 1));
    EXPECT_EQ(restore(version(QStringLiteral("大纲旧版，李四。"), 0, QStringLiteral("人物大纲"))), QString());
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("大纲旧版，李四。"));
    EXPECT_EQ(mentionRows(QStringLiteral("o1")), 1);
}
