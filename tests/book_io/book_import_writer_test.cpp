// The import writer on a real guest database: references turned into the new ids, the
// foreshadow and sort rules, all or nothing when a statement fails or the account
// changes, and archives of the export and of the daily backup imported back.

#include "backup/backup_test_support.h"
#include "book_export_fixture.h"
#include "book_io_test_support.h"

#include "data/book_io/book_export_content_loader.h"
#include "data/book_io/book_import_writer.h"
#include "data/local/bak_util.h"
#include "data/local/writer_db.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_archive_import_parser.h"
#include "utils/mind_map/mind_map_node_marker_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <tuple>

using namespace backuptest;

namespace {

// The order matters to the tests: mid(1) skips book_group, to which an import adds nothing, and
// mid(2) also skips book, leaving the tables whose rows point to their book through a bookId
// column.
const QStringList kImportTables = {
    QStringLiteral("book_group"),          QStringLiteral("book"),           QStringLiteral("book_volume"),
    QStringLiteral("book_chapter"),        QStringLiteral("book_character_group"),
    QStringLiteral("book_character"),      QStringLiteral("book_character_relation"),
    QStringLiteral("book_foreshadow"),     QStringLiteral("book_mind_map"),
};

// Every row of the tables an import writes, in storage order.
QString importTablesDump()
{
    // Tests take this text before and after a write and compare the two, so a changed column, an
    // added row or a lost row in these tables shows up as a difference. The table name starts each
    // section, which keeps equal rows of different tables apart.
    QString dump;
    for (const QString &table : kImportTables) {
        dump += table + QLatin1Char('\n');
        for (const core::SqlRow &row : query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
            dump += QString::fromStdString(row.toJson().dump()) + QLatin1Char('\n');
    }
    return dump;
}

QString archiveText(const BookArchiveData &payload)
{
    // The codec's output begins after the magic line, so that line is put in front here to give
    // the text the import parser reads.
    return bookiotest::withMagic(BookArchiveCodec::encode(payload));
}

BookImportData parsed(const QString &text)
{
    // New ids are made while parsing, not while saving: two calls on one text give data that can
    // be stored side by side. A failed parse is recorded without stopping the test, and the empty
    // data returned then lets the save report its own status.
    std::optional<BookImportData> data = BookArchiveImportParser::parse(text);
    EXPECT_TRUE(data);
    return data.value_or(BookImportData());
}

BookImportWriteResult save(BookImportData data)
{
    // The data is taken by value, so a test can keep its own copy and compare the ids in it with
    // the stored rows afterwards. Chapters and volumes sit behind shared pointers, so that copy
    // still refers to the same objects.
    return run(BookImportWriter::save(std::move(data)));
}

// The archive of a stored book, as the export writes it.
BookArchiveData exported(const QString &bookId)
{
    // The session is captured at the moment of the call, so the book is read from the database of
    // the account that is current then. Going through the real export text and decoding it lets
    // two stored books be compared by content: an archive holds references such as c0 instead of
    // row ids.
    const BookExportContentResult result =
        run(BookExportContentLoader::loadBook(bookId, true, BookExportScope::all, WriterSession::capture()));
    EXPECT_FALSE(result.errorMessage) << result.errorMessage.value_or(QString()).toStdString();
    const std::optional<BookArchiveData> data = BookArchiveCodec::decode(result.content.value_or(QString()));
    EXPECT_TRUE(data);
    return data.value_or(BookArchiveData());
}

// The same payload under another name: a copy of a book on the shelf is named apart.
BookArchiveData namedAs(BookArchiveData data, const QString &name)
{
    data.name = name;
    return data;
}

// An archive as a book imported from it exports again: a foreshadow keeps only the
// anchors its status allows (as every stored foreshadow does), and the foreshadows come
// in the order the book lists them (status first; the archive carries no order of its own).
BookArchiveData asImportedBack(BookArchiveData data)
{
    // The marker configuration comes back in its one written form.
    data.mindMapMarkerJson = MindMapNodeMarkerConfig::decode(data.mindMapMarkerJson).encode();
    // Both sides of a comparison have to pass through this function, since it changes values as
    // well as order. Status 2 keeps its payoff fields; other statuses get the stored defaults,
    // which are empty texts, -1 for the offset and 0 for the completion time.
    QList<BookArchiveForeshadowItemData> &items = data.foreshadowData.items;
    for (BookArchiveForeshadowItemData &item : items) {
        if (item.status == 2) continue;
        item.payoffChapterRef.clear();
        item.payoffText.clear();
        item.payoffPrefix.clear();
        item.payoffSuffix.clear();
        item.payoffOffsetHint = -1;
        item.completedAt = 0;
    }
    // A status of 0 sorts before 1 whatever the titles are, and the title decides within one
    // status. Two items equal in both have no fixed order under std::sort, so the compared books
    // need distinct pairs.
    const auto byStatusThenTitle = [](const BookArchiveForeshadowItemData &a, const BookArchiveForeshadowItemData &b) {
        return std::tie(a.status, a.title) < std::tie(b.status, b.title);
    };
    std::sort(items.begin(), items.end(), byStatusThenTitle);
    return data;
}

// One column of the rows of a table that belong to the book, keyed by the row's `key`.
QHash<QString, QString> columnOf(const QString &table, const QString &bookId, const QString &key, const QString &column)
{
    // The key has to be unique within the book, because a later row with the same key replaces the
    // earlier one. Looking up a key that is absent gives an empty string, the same as a stored
    // empty column. Table and column names are put into the SQL text since they cannot be bound;
    // the book id is bound.
    QHash<QString, QString> values;
    const QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE bookId=?").arg(key, column, table);
    for (const core::SqlRow &row : query(sql, core::sqlArgs(bookId)))
        values.insert(row.value(0).toString(), row.value(1).toString());
    return values;
}

qint64 countOf(const QString &sql, core::SqlArgs args = {})
{
    // Without a row the result is -1, which no COUNT(*) can return, so a query that found nothing
    // is not mistaken for a count of zero.
    const core::SqlRows rows = query(sql, std::move(args));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

class ImportWriter : public BackupTest {};

// ---- the account switch in the middle of a write --------------------------------------

std::atomic<SimpleAccountSessionSource *> gImportSwitchAccount{nullptr};

// Called by a statement of the write on the database thread: the account changes on the
// UI thread while the write goes on, before its result arrives there.
void importSwitchAccountFunction(sqlite3_context *context, int, sqlite3_value **)
{
    // The exchange makes this a single shot: the first call takes the pointer and later inserts
    // find null. The test also reads that null as proof that the trigger fired. The queued
    // connection only posts the login to the application's thread, so this call returns at once
    // and the statement goes on without waiting for it.
    if (SimpleAccountSessionSource *account = gImportSwitchAccount.exchange(nullptr)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [account] { account->login(7, QStringLiteral("token-7")); },
            Qt::QueuedConnection);
    }
    // The trigger's SELECT throws the value away; the function is called for its side effect
    // alone.
    sqlite3_result_null(context);
}

// Makes the write itself set off the account change, so the moment is fixed by a statement and not
// by timing. This only installs the hook: until gImportSwitchAccount is set, the trigger fires
// without effect.
void switchAccountOnFirstMindMapInsert()
{
    auto install = [](WriterDB::Handle db) -> QCoro::Task<void> {
        QCoro::Task<void> installing = db->withConnection([](core::SqliteConnection &c) {
            // A function made this way belongs to one SQLite connection, so it is registered on
            // the writer's own connection, the one that runs the inserts. It has to exist there by
            // the time the trigger fires, or the insert would fail for an unknown function.
            sqlite3_create_function_v2(c.handle(), "import_test_switch_account", 0, SQLITE_UTF8, nullptr,
                                       &importSwitchAccountFunction, nullptr, nullptr, nullptr);
            // A TEMP trigger lives in the connection's temporary schema, so the database file
            // keeps its own schema and the hook goes away with the connection. The table is
            // written as main.book_mind_map because the trigger stands in another schema than its
            // table.
            c.execute(QStringLiteral("CREATE TEMP TRIGGER import_test_switch BEFORE INSERT ON main.book_mind_map "
                                     "BEGIN SELECT import_test_switch_account(); END"));
        });
        co_await std::move(installing);
    };
    run(WriterDB::instance().useCurrentDatabase(install, WriterSession::capture()));
}

} // namespace

TEST_F(ImportWriter, WritesEveryRecordWithTheNewIds)
{
    BookArchiveData payload = bookiotest::sampleArchive();
    // References count from zero: o0 is the first outline and v0c1 the second chapter of the first
    // volume. The child names targetRef before type, the root the other way round, so both key
    // orders go through the conversion.
    payload.mindMapData.items[0].documentJson = QStringLiteral(
        R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线","binding":{"type":"outline","targetRef":"o0"},)"
        R"("children":[{"id":"n1","topic":"支","binding":{"targetRef":"v0c1","type":"chapter"},"tags":["x"]}]}}})");
    const BookImportData data = parsed(archiveText(payload));
    const BookImportWriteResult result = save(data);
    ASSERT_EQ(result.status, BookImportWriteStatus::success);
    EXPECT_EQ(result.movedTitleCount, 0);
    EXPECT_EQ(result.bookId, data.book.id.value());
    EXPECT_EQ(result.bookName, QStringLiteral("长夜将明"));
    const QString bookId = result.bookId;

    // The table was empty before, so the book gets sort 1, and its group id is empty because an
    // import goes to the top level.
    const core::SqlRows books = query(QStringLiteral("SELECT * FROM book WHERE id=?"), core::sqlArgs(bookId));
    ASSERT_EQ(books.size(), 1u);
    const core::SqlRow &book = books.front();
    EXPECT_EQ(book.value(QStringLiteral("groupId")).toString(), QString());
    EXPECT_EQ(book.value(QStringLiteral("sort")).toInt64(), 1);
    EXPECT_EQ(book.value(QStringLiteral("coverPreset")).toString(), QStringLiteral("book_cover_03"));
    EXPECT_EQ(book.value(QStringLiteral("quickInput")).toString(), QStringLiteral("他说;她说"));

    // Every row: dirty, created and changed now, never synced.
    for (const QString &table : kImportTables.mid(1)) {
        // The query counts the rows that break the rule, so 0 means that none does. The book table
        // is matched by its own id, the other tables by bookId. The one start time is bound twice,
        // for createdAt and updatedAt, which must both equal it.
        const QString sql = table == QLatin1String("book")
                                ? QStringLiteral("SELECT COUNT(*) FROM book WHERE id=? AND (dirty<>1 OR createdAt<>? OR updatedAt<>? OR usn<>0)")
                                : QStringLiteral("SELECT COUNT(*) FROM %1 WHERE bookId=? AND (dirty<>1 OR createdAt<>? OR updatedAt<>? OR usn<>0)").arg(table);
        EXPECT_EQ(countOf(sql, core::sqlArgs(bookId, kStartMs, kStartMs)), 0) << table.toStdString();
    }

    // Chapters: the parser's ids, the volume's id, the word count of the content.
    const QHash<QString, QString> chapterIds = columnOf("book_chapter", bookId, "title", "id");
    // Outlines are rows of book_chapter too, so one lookup by title covers outlines, loose
    // chapters and volume chapters. Only those inside a volume carry a volumeId.
    const QHash<QString, QString> volumeOf = columnOf("book_chapter", bookId, "title", "volumeId");
    const QHash<QString, QString> words = columnOf("book_chapter", bookId, "title", "wordCount");
    const QHash<QString, QString> volumeIds = columnOf("book_volume", bookId, "title", "id");
    EXPECT_EQ(chapterIds.value("人物设定"), data.book.outlineList[0]->id.value());
    EXPECT_EQ(volumeIds.value("第一卷"), data.book.volumeList[0]->id.value());
    EXPECT_EQ(volumeIds.value("空卷"), data.book.volumeList[1]->id.value());
    EXPECT_EQ(volumeOf.value("第一章"), volumeIds.value("第一卷"));
    EXPECT_EQ(volumeOf.value("楔子"), QString());
    EXPECT_EQ(volumeOf.value("人物设定"), QString());
    // The content is two paragraphs of three characters with two line breaks between them: 3 + 3 =
    // 6, so the breaks are not counted.
    EXPECT_EQ(words.value("楔子"), QStringLiteral("6"));
    // Traced: two characters, then 2 + 1 + 2 code units for the emoji pair and its joiner, then
    // the colon and one more character, 2 + 5 + 2 = 9.
    EXPECT_EQ(words.value("人物设定"), QStringLiteral("9")); // the emoji counts its code units, the joiner too

    // Characters: group, outline and relation ends by their new ids.
    const QHash<QString, QString> groups = columnOf("book_character_group", bookId, "name", "id");
    const QHash<QString, QString> characters = columnOf("book_character", bookId, "name", "id");
    EXPECT_EQ(columnOf("book_character", bookId, "name", "groupId").value("林"), groups.value("主角团"));
    EXPECT_EQ(columnOf("book_character", bookId, "name", "groupId").value("苏"), QString());
    // An outline index of 0 becomes the id of the first outline. The other character has -1, which
    // stands for no outline and is stored as an empty id.
    EXPECT_EQ(columnOf("book_character", bookId, "name", "outlineChapterId").value("林"), chapterIds.value("人物设定"));
    EXPECT_EQ(columnOf("book_character", bookId, "name", "outlineChapterId").value("苏"), QString());
    EXPECT_EQ(columnOf("book_character", bookId, "name", "aliasesJson").value("林"),
              QStringLiteral(R"([{"id":"a1","name":"小林","enableMatch":true}])"));
    EXPECT_EQ(columnOf("book_character", bookId, "name", "tagsJson").value("林"), QStringLiteral(R"(["主角","剑客"])"));
    // The sample's only relation is looked up by its label. Side A must be the character with ref
    // c0 and side B the one with c1, since swapping them would turn the two labels round.
    EXPECT_EQ(columnOf("book_character_relation", bookId, "aToBLabel", "characterAId").value("师妹"), characters.value("林"));
    EXPECT_EQ(columnOf("book_character_relation", bookId, "aToBLabel", "characterBId").value("师妹"), characters.value("苏"));
    EXPECT_EQ(columnOf("book_foreshadow", bookId, "title", "plantChapterId").value("玉佩"), chapterIds.value("第一章"));

    // Mind maps: each binding's reference became the target's id; the rest as it was.
    const core::Json document = core::Json::parse(columnOf("book_mind_map", bookId, "title", "documentJson").value("主线").toStdString());
    const core::Json &root = document["data"]["nodeData"];
    // The whole binding is compared as text, so a leftover targetRef would fail here. The type
    // comes first in both bindings, although the child's source had it second.
    EXPECT_EQ(root["binding"].dump(), R"({"type":"outline","targetId":")" + chapterIds.value("人物设定").toStdString() + "\"}");
    EXPECT_EQ(root["children"][0]["binding"].dump(), R"({"type":"chapter","targetId":")" + chapterIds.value("第二章").toStdString() + "\"}");
    EXPECT_EQ(root["children"][0]["tags"].dump(), R"(["x"])");
}

TEST_F(ImportWriter, ForeshadowAnchorsFollowTheStatus)
{
    BookArchiveData payload = bookiotest::sampleArchive();
    // Three items share one plant anchor and differ in status: 1 and 2 both carry a full payoff,
    // while 0 has its payoff texts cleared but keeps the plant anchor and the completion time 55.
    // What is missing from the stored rows is therefore what the status rules removed.
    BookArchiveForeshadowItemData planted = payload.foreshadowData.items[0];
    planted.title = QStringLiteral("埋下");
    planted.payoffChapterRef = QStringLiteral("c0");
    planted.payoffText = QStringLiteral("第二段");
    planted.payoffOffsetHint = 4;
    planted.payoffPrefix = QStringLiteral("\n\n");
    planted.completedAt = 55;
    BookArchiveForeshadowItemData done = planted;
    done.title = QStringLiteral("回收");
    done.status = 2;
    BookArchiveForeshadowItemData idea = planted;
    idea.title = QStringLiteral("构思");
    idea.status = 0;
    idea.payoffChapterRef.clear();
    idea.payoffText.clear();
    idea.payoffPrefix.clear();
    idea.payoffOffsetHint = -1;
    payload.foreshadowData.items = {planted, done, idea};
    const BookImportWriteResult result = save(parsed(archiveText(payload)));
    ASSERT_EQ(result.status, BookImportWriteStatus::success);

    const QString chapter = columnOf("book_chapter", result.bookId, "title", "id").value("楔子");
    // The plant chapter is read as a yes or no value because its id is new in each run; the payoff
    // chapter is read in full so that it can be matched to its chapter.
    const QString sql = QStringLiteral(
        "SELECT title, status, plantChapterId<>'', plantText, plantOffsetHint, payoffChapterId, payoffText, "
        "payoffOffsetHint, payoffPrefix, completedAt FROM book_foreshadow WHERE bookId=? ORDER BY title");
    QStringList rows;
    for (const core::SqlRow &row : query(sql, core::sqlArgs(result.bookId))) {
        QStringList values;
        for (int i = 0; i < row.size(); ++i) values << row.value(i).toString();
        // The generated id is swapped for a fixed marker, which lets the expected rows be plain
        // literals.
        rows << values.join(u'|').replace(chapter, QStringLiteral("<楔子>"));
    }
    // Status 2 keeps everything, including 55. Status 1 keeps the plant (1, text, offset 1) but
    // loses the payoff: empty texts, -1 and 0. Status 0 loses the plant as well, hence its 0,
    // empty text and -1. The rows follow the titles' code points, U+56DE, U+57CB and U+6784.
    EXPECT_EQ(rows, (QStringList{"回收|2|1|乙|1|<楔子>|第二段|4|\n\n|55", "埋下|1|1|乙|1|||-1||0",
                                 "构思|0|0||-1|||-1||0"}));
}

TEST_F(ImportWriter, TheSameArchiveTwiceGivesTwoIndependentBooks)
{
    // The text is parsed once per save on purpose. Saving one parsed result twice would bring the
    // same ids again and fail as a clash.
    const QString text = archiveText(bookiotest::sampleArchive());
    const BookImportWriteResult first = save(parsed(text));
    const BookImportWriteResult second = save(parsed(text));
    ASSERT_EQ(first.status, BookImportWriteStatus::success);
    ASSERT_EQ(second.status, BookImportWriteStatus::success);
    EXPECT_NE(first.bookId, second.bookId);
    EXPECT_EQ(countOf("SELECT sort FROM book WHERE id=?", core::sqlArgs(second.bookId)), 2);
    for (const QString &table : kImportTables.mid(2)) {
        SCOPED_TRACE(table.toStdString());
        const QString sql = QStringLiteral("SELECT id FROM %1 WHERE bookId=?").arg(table);
        QSet<QString> a;
        QSet<QString> b;
        for (const core::SqlRow &row : query(sql, core::sqlArgs(first.bookId))) a.insert(row.value(0).toString());
        for (const core::SqlRow &row : query(sql, core::sqlArgs(second.bookId))) b.insert(row.value(0).toString());
        // Without this check two empty sets would pass the test for disjoint ids and prove nothing
        // about the table.
        EXPECT_FALSE(a.isEmpty());
        EXPECT_EQ(a.size(), b.size());
        EXPECT_FALSE(a.intersects(b));
    }
    // The copy is told apart by its name alone.
    EXPECT_EQ(first.bookName, QStringLiteral("长夜将明"));
    EXPECT_EQ(second.bookName, QStringLiteral("长夜将明(2)"));
    // The exports can be equal although no row id is shared, because an archive names its targets
    // by position or ref. After the first book is given the second one's name, no difference may
    // remain.
    EXPECT_EQ(namedAs(exported(first.bookId), QStringLiteral("长夜将明(2)")), exported(second.bookId));
}

TEST_F(ImportWriter, TheNewBookGoesAboveTheWholeTopLevel)
{
    // Sets up three candidates for the highest sort: 41 on a book outside any group, 99 on a book
    // inside group g, and 7 on the group itself.
    insertBook(QStringLiteral("trashed"), QStringLiteral("废稿"), 5);
    exec(QStringLiteral("UPDATE book SET sort=41 WHERE id='trashed'"));
    insertBook(QStringLiteral("grouped"), QStringLiteral("组内"));
    exec(QStringLiteral("UPDATE book SET sort=99, groupId='g' WHERE id='grouped'"));
    exec(QStringLiteral("INSERT INTO book_group(id, name, sort, usn, dirty, expunged, createdAt, updatedAt) "
                        "VALUES('g', '分组', 7, 0, 1, 0, 1, 1)"));
    BookImportData data = parsed(archiveText(bookiotest::sampleArchive()));
    data.book.groupId = QStringLiteral("g"); // whatever the data says: the top level
    const BookImportWriteResult result = save(data);
    ASSERT_EQ(result.status, BookImportWriteStatus::success);
    const core::SqlRows rows = query(QStringLiteral("SELECT sort, groupId FROM book WHERE id=?"), core::sqlArgs(result.bookId));
    ASSERT_EQ(rows.size(), 1u);
    // 41 + 1 = 42. The 99 inside the group does not count, and the group's own 7 is too low to
    // decide the result.
    EXPECT_EQ(rows.front().value(0).toInt64(), 42);
    EXPECT_EQ(rows.front().value(1).toString(), QString());
}

TEST_F(ImportWriter, RefusedOrFailedWritesLeaveNothing)
{
    bookexportfixture::seedFixtureBook();
    // One snapshot serves all the cases below, so each of them must leave the tables as they were
    // for the comparison at the end to hold.
    const QString before = importTablesDump();
    const QString text = archiveText(bookiotest::sampleArchive());

    {
        // Refused by the validator.
        dbtest::LogCapture log;
        BookImportData data = parsed(text);
        // A name of a single space is treated as empty. The status is invalidData, which tells a
        // refusal before the write from a failure during it.
        data.book.name = QStringLiteral(" ");
        EXPECT_EQ(save(data).status, BookImportWriteStatus::invalidData);
        EXPECT_TRUE(log.contains(QStringLiteral("导入书籍数据未通过写入前校验: 书名不能为空")));
    }
    {
        // Refused by the loose rules: a title over its limit is never cut.
        BookImportData data;
        // This data is built by hand and skips the archive parser, as a text import does, so the
        // writer's own check is what has to catch the title of 256 characters.
        data.book.id = QStringLiteral("loose");
        data.book.name = QStringLiteral("松散");
        auto chapter = std::make_shared<ChapterEntity>();
        chapter->id = QStringLiteral("c");
        chapter->title = QString(256, QChar(0x5B57));
        data.book.chapterList << chapter;
        EXPECT_EQ(save(data).status, BookImportWriteStatus::invalidData);
    }
    {
        // Ids already taken fail the whole write: an existing book's rows are never replaced.
        BookImportData bookClash = parsed(text);
        // The first clash is on the book row, the second on a chapter inside a volume. Each case
        // parses the text again, because the shared chapter objects would otherwise carry the
        // changed id from one case into the next.
        bookClash.book.id = QStringLiteral("b");
        EXPECT_EQ(save(bookClash).status, BookImportWriteStatus::writeFailed);
        BookImportData chapterClash = parsed(text);
        chapterClash.book.volumeList[0]->chapterList[1]->id = QStringLiteral("c1");
        EXPECT_EQ(save(chapterClash).status, BookImportWriteStatus::writeFailed);
    }
    {
        // A statement fails while the mind maps go in, after every other row.
        exec(QStringLiteral("CREATE TRIGGER import_test_fail BEFORE INSERT ON book_mind_map "
                            "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
        dbtest::LogCapture log;
        EXPECT_EQ(save(parsed(text)).status, BookImportWriteStatus::writeFailed);
        EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败: ")));
        // This trigger is part of the database's own schema and would outlive the case. Left in
        // place, it would also stop later inserts of mind maps.
        exec(QStringLiteral("DROP TRIGGER import_test_fail"));
    }
    {
        // A mind map of a text import that cannot be read fails the whole write.
        BookImportData data;
        data.book.id = QStringLiteral("loose");
        data.book.name = QStringLiteral("松散");
        // The text is not JSON, yet the result is writeFailed and not invalidData: the document is
        // read only inside the transaction, where its references are turned into ids.
        data.mindMapData.emplace().items << BookArchiveMindMapItemData{QStringLiteral("图"), QStringLiteral("坏"), 0};
        dbtest::LogCapture log;
        EXPECT_EQ(save(data).status, BookImportWriteStatus::writeFailed);
        EXPECT_TRUE(log.contains(QStringLiteral("runTransaction 失败: 脑图归档内容无效")));
    }
    EXPECT_EQ(importTablesDump(), before);
}

TEST_F(ImportWriter, ATextImportDropsBindingsThatNameNothing)
{
    // Ids are fixed by hand here, so the expected document can be written out with loose-chapter
    // in it.
    BookImportData data;
    data.book.id = QStringLiteral("loose-book");
    data.book.name = QStringLiteral("松散");
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = QStringLiteral("loose-chapter");
    chapter->title = QStringLiteral("第一章");
    // Four characters count; the space and the line break between them do not.
    chapter->content = QStringLiteral("正文 一\n二");
    data.book.chapterList << chapter;
    // Three bindings, three outcomes: c0 names the only chapter and becomes its id, c9 names no
    // chapter and the whole binding is removed while its node stays, and a binding that is a plain
    // string instead of an object is left untouched.
    data.mindMapData.emplace().items << BookArchiveMindMapItemData{
        QStringLiteral("图"),
        QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"主","binding":{"type":"chapter","targetRef":"c0"},)"
                       R"("children":[{"id":"a","topic":"甲","binding":{"type":"chapter","targetRef":"c9"}},)"
                       R"({"id":"b","topic":"乙","binding":"c0"}]}}})"),
        3};
    const BookImportWriteResult result = save(data);
    ASSERT_EQ(result.status, BookImportWriteStatus::success);
    EXPECT_EQ(columnOf("book_chapter", "loose-book", "title", "wordCount").value("第一章"), QStringLiteral("4"));
    EXPECT_EQ(columnOf("book_mind_map", "loose-book", "title", "documentJson").value("图"),
              QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"主","binding":{"type":"chapter","targetId":"loose-chapter"},)"
                             R"("children":[{"id":"a","topic":"甲"},{"id":"b","topic":"乙","binding":"c0"}]}}})"));
}

TEST_F(ImportWriter, AnAccountSwitchDuringTheWriteLeavesBothDatabasesAlone)
{
    bookexportfixture::seedFixtureBook();
    const QString guestBefore = importTablesDump();
    // The hook goes onto the guest connection while the guest is still current. It is armed only
    // afterwards, so that nothing but the import can use up its single shot.
    switchAccountOnFirstMindMapInsert();
    gImportSwitchAccount = account.get();
    const BookImportWriteResult result = save(parsed(archiveText(bookiotest::sampleArchive())));
    EXPECT_EQ(result.status, BookImportWriteStatus::writeFailed);
    // If the pointer were still set, the failure would have come from an earlier step and the test
    // would say nothing about the switch.
    EXPECT_EQ(gImportSwitchAccount.load(), nullptr) << "the write never reached its mind maps";
    // The queries follow the current account. Unless the login has really happened, the count
    // below would read the guest database and not the new account's.
    ASSERT_TRUE(AccountSessionSource::current().isLogin());
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM book")), 0); // the new account's database
    // Logging out makes the guest database current again, which the second dump needs in order to
    // be compared with the first.
    account->logout();
    EXPECT_EQ(importTablesDump(), guestBefore);
}

TEST_F(ImportWriter, ExportedBooksImportBackEqual)
{
    // The export tests' fixture book, and a book with every section filled.
    bookexportfixture::seedFixtureBook();
    // The archive is taken before the import, so it shows the original book alone and can serve as
    // the expected value.
    const BookArchiveData fixture = exported(QStringLiteral("b"));
    const BookImportWriteResult fromFixture = save(parsed(archiveText(fixture)));
    ASSERT_EQ(fromFixture.status, BookImportWriteStatus::success);
    // The original is on the shelf: the imported copy carries a name of its own.
    EXPECT_EQ(fromFixture.bookName, QStringLiteral("长夜(2)"));
    EXPECT_EQ(asImportedBack(exported(fromFixture.bookId)), asImportedBack(namedAs(fixture, QStringLiteral("长夜(2)"))));

    const BookArchiveData sample = bookiotest::sampleArchive();
    const BookImportWriteResult fromSample = save(parsed(archiveText(sample)));
    ASSERT_EQ(fromSample.status, BookImportWriteStatus::success);
    // No book on the shelf has the sample's name, so it keeps that name and the expected side
    // needs no renaming.
    EXPECT_EQ(asImportedBack(exported(fromSample.bookId)), asImportedBack(sample));
}

TEST_F(ImportWriter, ADailyBackupInTheDedicatedFormatImportsBack)
{
    bookexportfixture::seedFixtureBook();
    // The format has to be chosen before the backup runs, since the file's extension and content
    // depend on it. The fixture book is the only one in the database, hence one success, one run
    // folder and one file.
    run(BakUtil::modifyBakFormat(true));
    ASSERT_EQ(run(BakUtil::doOnceBak(false)).succeeded, 1);
    const QStringList runs = runFolders();
    ASSERT_EQ(runs.size(), 1);
    const QString folder = defaultBackupFolder() + QLatin1Char('/') + runs.front();
    const QStringList files = filesIn(folder);
    // The file name joins the book's name, its id b and the label of the format.
    ASSERT_EQ(files, QStringList{QStringLiteral("长夜-b-专用格式.vrekbook")});
    const QString text = readUtf8(folder + QLatin1Char('/') + files.front());

    const BookImportWriteResult result = save(parsed(text));
    ASSERT_EQ(result.status, BookImportWriteStatus::success);
    const std::optional<BookArchiveData> backup = BookArchiveCodec::decode(text);
    ASSERT_TRUE(backup);
    EXPECT_EQ(result.bookName, QStringLiteral("长夜(2)"));
    // The first comparison is with what the file holds, the second with the original still in the
    // database. Together they show that neither writing the backup nor importing it lost anything.
    EXPECT_EQ(asImportedBack(exported(result.bookId)), asImportedBack(namedAs(*backup, QStringLiteral("长夜(2)"))));
    EXPECT_EQ(asImportedBack(exported(result.bookId)),
              asImportedBack(namedAs(exported(QStringLiteral("b")), QStringLiteral("长夜(2)"))));
}
