// Whole runs of the shipped steps that meet what they cannot move: a book the service
// refuses, conflicts the client cannot settle, an image row that cannot be read. What is
// stuck stays dirty and is counted in the run's ending; every other book and every
// later kind still reaches the service, run after run.

#include "sync_run_support.h"

#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/mapper/tb_memo_note.h"
#include "entity/book/book_entity.h"
#include "entity/book/chapter_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_relation_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "entity/mind_map/book_mind_map_entity.h"
#include "entity/statistic/code_word_plan_entity.h"

using namespace runtest;

namespace {

const QString kLeftBehind = QStringLiteral("有 %1 条内容未能上传，已保留在本机，其余内容已同步");

class RunGoesOn : public SyncRunTest {
protected:
    void SetUp() override
    {
        SyncRunTest::SetUp();
        SyncUtil::installRunSteps(SyncRunSteps::production());
        login();
    }

    WriterSession session() const { return WriterSession::capture(); }

    void createBook(const QString &id, const QString &name)
    {
        BookEntity book;
        book.id = id;
        book.name = name;
        testenv::await(TBBook(session()).createBook(book));
    }
    void createChapter(const QString &id, const QString &bookId, const QString &text)
    {
        ChapterEntity chapter;
        chapter.id = id;
        chapter.bookId = bookId;
        chapter.title = QStringLiteral("第一章");
        chapter.content = text;
        testenv::await(TBChapter(session()).createChapter(chapter));
    }
    void createCharacter(const QString &id, const QString &bookId, const QString &name)
    {
        BookCharacterEntity character;
        character.id = id;
        character.bookId = bookId;
        character.name = name;
        testenv::await(TBBookCharacter(session()).createCharacter(character));
    }
    void createForeshadow(const QString &id, const QString &bookId)
    {
        BookForeshadowEntity foreshadow;
        foreshadow.id = id;
        foreshadow.bookId = bookId;
        foreshadow.title = QStringLiteral("玉佩的来历");
        testenv::await(TBBookForeshadow(session()).createForeshadow(foreshadow));
    }
    void createMindMap(const QString &id, const QString &bookId)
    {
        BookMindMapEntity map;
        map.id = id;
        map.bookId = bookId;
        map.title = QStringLiteral("人物关系");
        map.documentJson = QStringLiteral(R"({"root":{"data":{"text":"主角"},"children":[]}})");
        testenv::await(TBBookMindMap(session()).createMindMap(map));
    }
    void createNote(const QString &id)
    {
        MemoNoteEntity note;
        note.id = id;
        note.title = QStringLiteral("灵感");
        note.plainText = QStringLiteral("一句话\n");
        note.contentDelta = QStringLiteral(R"([{"insert":"一句话\n"}])");
        testenv::await(TBMemoNote(session()).createMemoNote(note));
    }

    bool onService(const QString &kind, const QString &id) const
    {
        return records->record(kUser, kind, id).has_value();
    }
    // The run's ending: its error text, or its finishing text.
    QString ending(const EventLog &events) const
    {
        if (const auto failure = events.last(SyncStatus::error)) return failure->message;
        if (const auto finished = events.last(SyncStatus::finished)) return finished->message;
        return QStringLiteral("<none>");
    }
};

} // namespace

// The service refuses a book: it stays dirty, its chapters wait with it and are counted,
// and the other book's chapters and every later kind go up, in this run and the next.
TEST_F(RunGoesOn, ABookTheServiceRefusesHoldsBackOnlyItsOwnChapters)
{
    createBook(QStringLiteral("b-ok"), QStringLiteral("星河"));
    createBook(QStringLiteral("b-no"), QStringLiteral("被拒的书"));
    createChapter(QStringLiteral("c-ok"), QStringLiteral("b-ok"), QStringLiteral("能上传的正文。"));
    createChapter(QStringLiteral("c-no1"), QStringLiteral("b-no"), QStringLiteral("等书的正文一。"));
    createChapter(QStringLiteral("c-no2"), QStringLiteral("b-no"), QStringLiteral("等书的正文二。"));
    records->faults.refusedIds = {QStringLiteral("b-no")};

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Later kinds, new in each run.
        const QString n = QString::number(run);
        createNote(QStringLiteral("n") + n);
        createForeshadow(QStringLiteral("f") + n, QStringLiteral("b-ok"));
        createMindMap(QStringLiteral("m") + n, QStringLiteral("b-ok"));
        EventLog events;
        sync();
        EXPECT_EQ(ending(events), kLeftBehind.arg(3)) << "the book and its two chapters";
        EXPECT_TRUE(onService(QStringLiteral("chapter"), QStringLiteral("c-ok")));
        EXPECT_TRUE(onService(QStringLiteral("memoNote"), QStringLiteral("n") + n));
        EXPECT_TRUE(onService(QStringLiteral("foreshadow"), QStringLiteral("f") + n));
        EXPECT_TRUE(onService(QStringLiteral("mindMap"), QStringLiteral("m") + n));
        EXPECT_FALSE(onService(QStringLiteral("chapter"), QStringLiteral("c-no1")));
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE bookId='b-no' AND dirty=1 "
                                          "AND expunged=0")),
                  2);
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM book WHERE id='b-no'")), 1);
    }

    // Once the service takes the book, its chapters follow.
    records->faults.refusedIds.clear();
    EventLog events;
    sync();
    EXPECT_EQ(ending(events), QStringLiteral("同步结束"));
    EXPECT_TRUE(onService(QStringLiteral("chapter"), QStringLiteral("c-no1")));
    EXPECT_TRUE(onService(QStringLiteral("chapter"), QStringLiteral("c-no2")));
}

// A conflict the client cannot settle leaves its row behind (dirty, counted) and the
// push goes on to the later kinds; once the service lets it be, the row goes up.
TEST_F(RunGoesOn, AConflictTheClientCannotSettleLeavesItsRowBehindAndThePushGoesOn)
{
    createBook(QStringLiteral("b1"), QStringLiteral("星河"));
    createCharacter(QStringLiteral("x"), QStringLiteral("b1"), QStringLiteral("甲"));
    createCharacter(QStringLiteral("y"), QStringLiteral("b1"), QStringLiteral("乙"));
    {
        EventLog events;
        sync();
        ASSERT_EQ(ending(events), QStringLiteral("同步结束"));
    }

    struct Case {
        const char *name;
        // Makes the stuck row(s) and arms the fault; gives how many rows stay behind.
        std::function<int()> arrange;
        // The table and id of a row that must stay dirty.
        QString table;
        QString stuckId;
    };
    const auto editCharacter = [this](const QString &id, const QString &summary) {
        BookCharacterEntity character = *testenv::await(TBBookCharacter(session()).findCharacter(id));
        character.summary = summary;
        testenv::await(TBBookCharacter(session()).updateCharacter(character));
    };
    const Case cases[] = {
        {"a character conflict that comes back",
         [&] {
             editCharacter(QStringLiteral("x"), QStringLiteral("本机写的简介"));
             records->conflictFaults.alwaysConflicting = {QStringLiteral("x")};
             return 1;
         },
         QStringLiteral("book_character"), QStringLiteral("x")},
        {"a character conflict naming no row: the whole upload waits",
         [&] {
             editCharacter(QStringLiteral("x"), QStringLiteral("又改的简介"));
             editCharacter(QStringLiteral("y"), QStringLiteral("乙的简介"));
             records->conflictFaults.alwaysConflicting = {QStringLiteral("y")};
             records->conflictFaults.withoutConflictId = true;
             return 2;
         },
         QStringLiteral("book_character"), QStringLiteral("y")},
        {"a plan conflict without the service's plan",
         [&] {
             CodeWordPlanEntity plan;
             plan.id = QStringLiteral("p1");
             plan.seriesId = QStringLiteral("s1");
             plan.effectiveDate = QStringLiteral("2026-01-01");
             testenv::await(TBCodeWordPlan(session()).createPlan(plan));
             records->conflictFaults.alwaysConflicting = {QStringLiteral("p1")};
             return 1;
         },
         QStringLiteral("code_word_plan"), QStringLiteral("p1")},
        {"a relation reconciliation that fails",
         [&] {
             // The service joins the pair already, saying something else; keeping the
             // local relation's texts cannot be written.
             records->put(kUser, QStringLiteral("characterRelation"),
                          {{"id", "r-cloud"}, {"bookId", "b1"}, {"characterAId", "x"}, {"characterBId", "y"},
                           {"aToBLabel", "师父"}, {"bToALabel", "徒弟"}, {"expunged", 0}});
             BookCharacterRelationEntity relation;
             relation.id = QStringLiteral("r-local");
             relation.bookId = QStringLiteral("b1");
             relation.characterAId = QStringLiteral("x");
             relation.characterBId = QStringLiteral("y");
             relation.aToBLabel = QStringLiteral("兄长");
             testenv::await(TBBookCharacterRelation(session()).createRelation(relation));
             exec(QStringLiteral("CREATE TRIGGER refuse_backup BEFORE INSERT ON memo_note WHEN "
                                 "NEW.title='角色关系冲突备份' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
             return 1;
         },
         QStringLiteral("book_character_relation"), QStringLiteral("r-local")},
        {"a mind map conflict that comes back",
         [&] {
             // Uploaded once, edited here, and the service meets it in conflict every time.
             createMindMap(QStringLiteral("stuck-map"), QStringLiteral("b1"));
             sync();
             exec(QStringLiteral("UPDATE book_mind_map SET title='本机改的标题', dirty=1 WHERE id='stuck-map'"));
             records->conflictFaults.alwaysConflicting = {QStringLiteral("stuck-map")};
             return 1;
         },
         QStringLiteral("book_mind_map"), QStringLiteral("stuck-map")},
    };

    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString n = QString::number(++serial);
        records->conflictFaults = {};
        const int stuck = c.arrange();
        // Later kinds, and a second map beside a stuck one.
        createForeshadow(QStringLiteral("f") + n, QStringLiteral("b1"));
        createNote(QStringLiteral("n") + n);
        createMindMap(QStringLiteral("m") + n, QStringLiteral("b1"));
        EventLog events;
        sync();
        EXPECT_EQ(ending(events), kLeftBehind.arg(stuck));
        EXPECT_TRUE(onService(QStringLiteral("foreshadow"), QStringLiteral("f") + n));
        EXPECT_TRUE(onService(QStringLiteral("memoNote"), QStringLiteral("n") + n));
        EXPECT_TRUE(onService(QStringLiteral("mindMap"), QStringLiteral("m") + n));
        EXPECT_EQ(queryInt(QStringLiteral("SELECT dirty FROM %1 WHERE id='%2'").arg(c.table, c.stuckId)), 1);

        // The service lets it be: the row goes up and the run ends well.
        records->conflictFaults = {};
        exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_backup"));
        EventLog clean;
        sync();
        EXPECT_EQ(ending(clean), QStringLiteral("同步结束"));
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id='%2' AND dirty=1").arg(c.table, c.stuckId)), 0);
    }
}
