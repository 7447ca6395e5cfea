// The edit journal of long chapters on a real writer database: the edits it keeps, the
// chains it refuses, and what opening the database makes of it.

#include "tables_test_support.h"

#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "utils/string_util.h"

using namespace tables;

namespace {

class ChapterEditJournalTable : public TablesTest {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        exec(QStringLiteral("DELETE FROM book_chapter"));
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(TBChapterEditJournal::kTable)));
    }

    static void seed(const QString &id, const QString &content)
    {
        ChapterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b");
        c.title = QStringLiteral("第一章");
        c.content = content;
        run(TBChapter(dbtest::unscoped()).createChapter(c));
    }

    // One entry in a transaction of its own, as the editor appends it.
    static bool append(const ChapterEditJournalAppend &entry)
    {
        ChapterEditJournalAppendResult result;
        auto step = [&entry, &result](WriterTransaction txn) -> QCoro::Task<bool> {
            result = co_await TBChapterEditJournal(txn).append(entry);
            co_return result.appended;
        };
        EXPECT_TRUE(run(TBBase::runTransaction(step, TBTransactionOptions{.session = dbtest::unscoped()})));
        return result.appended;
    }

    static ChapterEditJournalAppend entry(const QString &writer, bool first, const QString &base,
                                          const QString &previous, const QString &current)
    {
        ChapterEditJournalAppend e;
        e.chapterId = QStringLiteral("c");
        e.writer = writer;
        e.firstOfChain = first;
        e.base = base;
        e.previous = previous;
        e.current = current;
        e.title = QStringLiteral("第一章 新");
        e.lastInputPosition = current.size();
        return e;
    }

    // What opening the database does, on the current one.
    static int replay()
    {
        int restored = -1;
        std::function<void(core::SqliteConnection &)> job = [&restored](core::SqliteConnection &c) {
            restored = TBChapterEditJournal::replayAll(c, 42);
        };
        run(WriterDB::instance().useCurrentDatabase(
            [&job](WriterDB::Handle db) { return db->withConnection(job); }, dbtest::unscoped()));
        return restored;
    }

    static qint64 entries()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(TBChapterEditJournal::kTable)));
    }
};

TEST(ChapterEditJournalDelta, ChangesAreTheReplacedRangeWithWholeCharacters)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
        qsizetype offset;
        qsizetype removed;
        QString inserted;
    };
    const Case cases[] = {
        {"typed at the end", QStringLiteral("夜色"), QStringLiteral("夜色沉沉"), 2, 0, QStringLiteral("沉沉")},
        {"typed in the middle", QStringLiteral("夜沉"), QStringLiteral("夜色沉"), 1, 0, QStringLiteral("色")},
        {"deleted", QStringLiteral("夜色沉沉"), QStringLiteral("夜沉"), 1, 2, QString()},
        {"replaced", QStringLiteral("李四推门"), QStringLiteral("张三推门"), 0, 2, QStringLiteral("张三")},
        {"one emoji for another: the pair moves whole", QStringLiteral("笑😀了"), QStringLiteral("笑😁了"), 1, 2,
         QStringLiteral("😁")},
        {"an emoji after one with the same first half", QStringLiteral("😀"), QStringLiteral("😀😁"), 2, 0,
         QStringLiteral("😁")},
        {"a repeated character typed", QStringLiteral("啊啊"), QStringLiteral("啊啊啊"), 2, 0, QStringLiteral("啊")},
        {"nothing", QStringLiteral("同"), QStringLiteral("同"), 1, 0, QString()},
        {"everything", QStringLiteral("旧"), QString(), 0, 1, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ChapterEditJournalDelta d = TBChapterEditJournal::deltaBetween(c.before, c.after);
        EXPECT_EQ(d.offset, c.offset);
        EXPECT_EQ(d.removed, c.removed);
        EXPECT_EQ(d.inserted, c.inserted);
        EXPECT_EQ(TBChapterEditJournal::applied(c.before, {d}), c.after);
    }
    EXPECT_EQ(TBChapterEditJournal::applied(QStringLiteral("短"), {ChapterEditJournalDelta{1, 1, QString()}}),
              std::nullopt);
}

TEST_F(ChapterEditJournalTable, OpeningWritesTheLastTextOfEachChainAndEmptiesTheJournal)
{
    const QString base = QStringLiteral("\u3000\u3000夜色沉沉，李四推开客栈的木门。");
    seed(QStringLiteral("c"), base);
    seed(QStringLiteral("other"), QStringLiteral("不动的一章"));
    const QString texts[] = {
        base + QStringLiteral("他"),
        base + QStringLiteral("他说"),
        QStringLiteral("\u3000\u3000夜色沉沉，张三推开客栈的木门。他说"),
        QStringLiteral("\u3000\u3000夜色沉沉，张三推开客栈的木门。他说😀"),
        QStringLiteral("\u3000\u3000夜色，张三推开客栈的木门。他说😁"),
    };
    QString previous = base;
    bool first = true;
    for (const QString &text : texts) {
        ASSERT_TRUE(append(entry(QStringLiteral("w1"), first, base, previous, text)));
        previous = text;
        first = false;
    }
    EXPECT_EQ(entries(), 5);
    EXPECT_EQ(row(QStringLiteral("book_chapter"), QStringLiteral("c")).value(QStringLiteral("content")).toString(), base);

    time->advance(1000);
    EXPECT_EQ(replay(), 1);
    const core::SqlRow c = row(QStringLiteral("book_chapter"), QStringLiteral("c"));
    EXPECT_EQ(c.value(QStringLiteral("content")).toString(), texts[4]);
    EXPECT_EQ(c.value(QStringLiteral("title")).toString(), QStringLiteral("第一章 新"));
    EXPECT_EQ(c.value(QStringLiteral("lastInputPosition")).toInt64(), texts[4].size());
    EXPECT_EQ(c.value(QStringLiteral("wordCount")).toInt64(), StringUtil::getTextContentCount(texts[4]));
    EXPECT_EQ(c.value(QStringLiteral("dirty")).toInt64(), 1);
    EXPECT_EQ(c.value(QStringLiteral("updatedAt")).toInt64(), 42);
    EXPECT_EQ(row(QStringLiteral("book_chapter"), QStringLiteral("other")).value(QStringLiteral("content")).toString(),
              QStringLiteral("不动的一章"));
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(replay(), 0) << "nothing twice";
}

TEST_F(ChapterEditJournalTable, ChainsThatDoNotFitTheRowAreRefused)
{
    const QString base = QStringLiteral("原来的正文。");
    struct Case {
        const char *name;
        std::function<void()> before;   // what happened first
        ChapterEditJournalAppend entry; // then this entry
    };
    const QString typed = base + QStringLiteral("新");
    const Case cases[] = {
        {"a second chain while another's entries remain",
         [&] { ASSERT_TRUE(append(entry(QStringLiteral("w1"), true, base, base, typed))); },
         entry(QStringLiteral("w2"), true, base, base, base + QStringLiteral("别"))},
        {"a later entry of a chain that has none", [] {},
         entry(QStringLiteral("w1"), false, base, typed, typed + QStringLiteral("字"))},
        {"the row was written by someone else: a text of the same size",
         [&] { exec(QStringLiteral("UPDATE book_chapter SET content='同步来的正文' WHERE id='c'")); },
         entry(QStringLiteral("w1"), true, base, base, typed)},
        {"the row was written by someone else after the chain began",
         [&] {
             ASSERT_TRUE(append(entry(QStringLiteral("w1"), true, base, base, typed)));
             exec(QStringLiteral("UPDATE book_chapter SET content='同步来的另一段正文' WHERE id='c'"));
         },
         entry(QStringLiteral("w1"), false, base, typed, typed + QStringLiteral("字"))},
        {"the chapter went to the trash",
         [&] { exec(QStringLiteral("UPDATE book_chapter SET deletedAt=1 WHERE id='c'")); },
         entry(QStringLiteral("w1"), true, base, base, typed)},
        {"a lone surrogate typed", [] {}, entry(QStringLiteral("w1"), true, base, base, base + QChar(0xd800))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM book_chapter"));
        exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(TBChapterEditJournal::kTable)));
        seed(QStringLiteral("c"), base);
        c.before();
        const qint64 had = entries();
        EXPECT_FALSE(append(c.entry));
        EXPECT_EQ(entries(), had);
    }
}

TEST_F(ChapterEditJournalTable, AChainWhoseRowChangedIsDroppedAndTheRowKept)
{
    const QString base = QStringLiteral("原来的正文。");
    seed(QStringLiteral("c"), base);
    ASSERT_TRUE(append(entry(QStringLiteral("w1"), true, base, base, base + QStringLiteral("新"))));
    // Same length, other text: only the checksum tells.
    exec(QStringLiteral("UPDATE book_chapter SET content='别人的正文。' WHERE id='c'"));
    EXPECT_EQ(replay(), 0);
    EXPECT_EQ(row(QStringLiteral("book_chapter"), QStringLiteral("c")).value(QStringLiteral("content")).toString(),
              QStringLiteral("别人的正文。"));
    EXPECT_EQ(entries(), 0);
}

} // namespace
