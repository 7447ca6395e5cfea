// The archive writer and the export loaders on a real guest database: what a book with
// trashed and erased neighbours exports as, the damaged mind maps that stop an export,
// and the messages of the loaders.

#include "backup/backup_test_support.h"
#include "book_io_test_support.h"

#include "data/book_io/book_archive_exporter.h"
#include "data/book_io/book_export_content_loader.h"
#include "utils/book_io/book_archive_codec.h"

using namespace backuptest;

namespace {

using Columns = QList<std::pair<QString, core::SqlValue>>;

// Builds one INSERT from a column list. The placeholders are joined in the same order as the
// names, so a caller may list columns in any order, but each name only once.
void insertRow(const QString &table, const Columns &columns)
{
    QStringList names;
    QStringList marks;
    core::SqlArgs args;
    for (const auto &[name, value] : columns) {
        names << name;
        marks << QStringLiteral("?");
        args.push_back(value);
    }
    exec(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, names.join(u','), marks.join(u',')), args);
}

// The columns every synced row of the book carries.
Columns liveRow(const QString &id, Columns columns, qint64 deletedAt = 0, qint64 expunged = 0)
{
    // The book is fixed as "b", so rows made here belong to that book alone; chapters and books go
    // through the insert helpers of the backup tests instead.
    columns.prepend({QStringLiteral("bookId"), QStringLiteral("b")});
    columns.prepend({QStringLiteral("id"), id});
    // Callers pass only what differs: the defaults make a live row with deletedAt 0 and expunged
    // 0. New shared columns belong before updatedAt, because the relation helper finds that column
    // by counting from the end.
    columns << std::pair{QStringLiteral("usn"), core::SqlValue(0)} << std::pair{QStringLiteral("dirty"), core::SqlValue(1)}
            << std::pair{QStringLiteral("expunged"), core::SqlValue(expunged)}
            << std::pair{QStringLiteral("createdAt"), core::SqlValue(1)}
            << std::pair{QStringLiteral("updatedAt"), core::SqlValue(1)}
            << std::pair{QStringLiteral("deletedAt"), core::SqlValue(deletedAt)};
    return columns;
}

// The root can be bound to an outline and its first child to a chapter; an empty id means no
// binding. With both empty the result is still a complete document, which the damage test uses as
// its starting point.
QString mindMapDocument(const QString &rootBinding, const QString &childBinding)
{
    const auto binding = [](const QString &type, const QString &target) {
        return target.isEmpty() ? QString()
                                : QStringLiteral(R"(,"binding":{"type":"%1","targetId":"%2"})").arg(type, target);
    };
    // Node n1 also carries tags, so the export test can tell that rewriting a binding leaves the
    // rest of the node alone.
    return QStringLiteral(R"({"schemaVersion":1,"template":"logical","data":{"nodeData":{"id":"root","topic":"主线"%1,)"
                          R"("children":[{"id":"n1","topic":"支线"%2,"tags":["x"]},{"id":"n2","topic":"无绑定"}]}}})")
        .arg(binding(QStringLiteral("outline"), rootBinding), binding(QStringLiteral("chapter"), childBinding));
}

// Defaults to a live map with sort 0. Nothing is validated on the way in; finding damage is left
// to the export.
void insertMindMap(const QString &id, const QString &title, const QString &document, qint64 sort = 0,
                   qint64 deletedAt = 0)
{
    insertRow(QStringLiteral("book_mind_map"),
              liveRow(id, {{QStringLiteral("title"), title}, {QStringLiteral("documentJson"), document},
                           {QStringLiteral("sort"), sort}},
                      deletedAt));
}

// Adds a seeded book and a full export round trip to the backup fixture. A test calls seedBook
// first and then exportedBook, which reads book "b" from the database.
class ArchiveExport : public BackupTest {
protected:
    // Book "b": two outlines (one in the trash), a volume of two chapters, a chapter
    // outside volumes and one in the trash; characters (one in an erased group, one in
    // the trash) with relations; foreshadows; mind maps bound to an outline and to the
    // chapter in the trash.
    void seedBook()
    {
        insertBook(QStringLiteral("b"), QStringLiteral("长夜"));
        // The cover value is one that the export replaces; the other columns have to come through
        // unchanged.
        exec(QStringLiteral("UPDATE book SET coverPreset='book_cover_99', tag='简介', quickInput='他说;她说', "
                            "mindMapMarkerJson='{\"version\":1}' WHERE id='b'"));
        insertChapter(QStringLiteral("o1"), QStringLiteral("b"), QStringLiteral("人物"), QStringLiteral("设定"), 1, {}, 1);
        insertChapter(QStringLiteral("oT"), QStringLiteral("b"), QStringLiteral("旧大纲"), QString(), 2, {}, 2);
        // The sort values leave a gap where the trashed outline sits. The export keeps the stored
        // sort of 3 but counts positions among live outlines, so this one has index 1.
        insertChapter(QStringLiteral("o2"), QStringLiteral("b"), QStringLiteral("世界"), QString(), 3, {}, 6);
        insertVolume(QStringLiteral("v1"), QStringLiteral("b"), QStringLiteral("第一卷"), 1);
        insertChapter(QStringLiteral("v1a"), QStringLiteral("b"), QStringLiteral("第一章"), QStringLiteral("甲乙丙"), 1,
                      QStringLiteral("v1"));
        insertChapter(QStringLiteral("v1b"), QStringLiteral("b"), QStringLiteral("  "), QStringLiteral("丁"), 2,
                      QStringLiteral("v1"));
        insertChapter(QStringLiteral("c1"), QStringLiteral("b"), QStringLiteral("番外"), QStringLiteral("戊"), 3);
        insertChapter(QStringLiteral("cT"), QStringLiteral("b"), QStringLiteral("废章"), QStringLiteral("己"), 4);
        // The trashed chapters remain as rows, so the references to them below can be told from
        // references to ids that never existed.
        exec(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id IN ('cT','oT')"));

        insertRow(QStringLiteral("book_character_group"),
                  liveRow(QStringLiteral("gA"), {{QStringLiteral("name"), QStringLiteral("主角团")}, {QStringLiteral("sort"), 1}}));
        // Carries the lowest sort, so a group list that failed to filter erased rows would start
        // with it and shift every group reference.
        insertRow(QStringLiteral("book_character_group"),
                  liveRow(QStringLiteral("gX"), {{QStringLiteral("name"), QStringLiteral("已删")}, {QStringLiteral("sort"), 0}},
                          0, 1));
        // Each character gets the same mixed JSON: one usable alias next to the number 3, one
        // usable tag next to two blank ones, and attributes that do not parse.
        const auto character = [](const QString &id, const QString &name, const QString &group, const QString &outline,
                                  qint64 sort, qint64 deletedAt) {
            insertRow(QStringLiteral("book_character"),
                      liveRow(id,
                              {{QStringLiteral("groupId"), group},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("aliasesJson"), QStringLiteral(R"([{"id":"a1","name":"小林","enableMatch":true},3])")},
                               {QStringLiteral("summary"), QStringLiteral("简介")},
                               {QStringLiteral("tagsJson"), QStringLiteral(R"(["主角"," ",""])")},
                               {QStringLiteral("attributesJson"), QStringLiteral("不是JSON")},
                               {QStringLiteral("outlineChapterId"), outline},
                               {QStringLiteral("highlightColor"), QStringLiteral("#FF0000")},
                               {QStringLiteral("sort"), sort}},
                              deletedAt));
        };
        character(QStringLiteral("k1"), QStringLiteral("林"), QStringLiteral("gA"), QStringLiteral("o2"), 1, 0);
        // This character is live while its group is erased and its outline trashed, so it should
        // be exported with both references cleared.
        character(QStringLiteral("k2"), QStringLiteral("苏"), QStringLiteral("gX"), QStringLiteral("oT"), 2, 0);
        character(QStringLiteral("kT"), QStringLiteral("废"), QStringLiteral("gA"), QString(), 3, 9);
        const auto relation = [](const QString &id, const QString &a, const QString &b, qint64 updatedAt) {
            Columns row = liveRow(id, {{QStringLiteral("characterAId"), a},
                                       {QStringLiteral("characterBId"), b},
                                       {QStringLiteral("aToBLabel"), QStringLiteral("师妹")},
                                       {QStringLiteral("bToALabel"), QStringLiteral("师兄")},
                                       {QStringLiteral("description"), QStringLiteral("同门")},
                                       {QStringLiteral("color"), QStringLiteral("#00FF00")}});
            // Replaces the updatedAt that liveRow set to 1; deletedAt, the last column, stays 0,
            // so all three relations are live rows.
            row[row.size() - 2].second = updatedAt;
            insertRow(QStringLiteral("book_character_relation"), row);
        };
        relation(QStringLiteral("r1"), QStringLiteral("k1"), QStringLiteral("k2"), 3);
        // The relation row itself is live; only its second character is in the trash.
        relation(QStringLiteral("rT"), QStringLiteral("k1"), QStringLiteral("kT"), 2);
        relation(QStringLiteral("rS"), QStringLiteral("k2"), QStringLiteral("k2"), 1);

        // Everything except title, chapters, status and completedAt is the same for each item, so
        // differences after the export come from the chapters they point to.
        const auto foreshadow = [](const QString &id, const QString &plant, const QString &payoff, qint64 status) {
            insertRow(QStringLiteral("book_foreshadow"),
                      liveRow(id, {{QStringLiteral("title"), QStringLiteral("玉佩") + id},
                                   {QStringLiteral("note"), QStringLiteral("揭晓")},
                                   {QStringLiteral("status"), status},
                                   {QStringLiteral("plantChapterId"), plant},
                                   {QStringLiteral("plantText"), QStringLiteral("乙")},
                                   {QStringLiteral("plantOffsetHint"), 1},
                                   {QStringLiteral("plantPrefix"), QStringLiteral("甲")},
                                   {QStringLiteral("plantSuffix"), QStringLiteral("丙")},
                                   {QStringLiteral("payoffChapterId"), payoff},
                                   {QStringLiteral("payoffText"), QStringLiteral("戊")},
                                   {QStringLiteral("payoffOffsetHint"), 0},
                                   {QStringLiteral("payoffPrefix"), QString()},
                                   {QStringLiteral("payoffSuffix"), QString()},
                                   {QStringLiteral("completedAt"), status == 2 ? 777 : 0}}));
        };
        // Both chapters are live, one inside the volume and one outside, which covers both forms
        // of chapter reference.
        foreshadow(QStringLiteral("f1"), QStringLiteral("v1a"), QStringLiteral("c1"), 2);
        foreshadow(QStringLiteral("f2"), QStringLiteral("cT"), QStringLiteral("cT"), 2);

        // The root's outline is live and the child's chapter is trashed, so one document shows a
        // binding that is converted and one that is removed.
        insertMindMap(QStringLiteral("m1"), QStringLiteral(" 主线 "), mindMapDocument(QStringLiteral("o2"), QStringLiteral("cT")), 2);
        insertMindMap(QStringLiteral("m2"), QStringLiteral("副线"), mindMapDocument({}, QStringLiteral("v1b")), 1);
        insertMindMap(QStringLiteral("mT"), QStringLiteral("   "), QStringLiteral("坏"), 0, 5); // in the trash
    }

    // Exports book "b" as an archive and decodes the text again, so the tests compare decoded data
    // instead of the archive's text. It returns a value, so it can use only EXPECT checks; when
    // the export or the decoding fails, the failure is recorded and an empty archive is returned,
    // and the ASSERT_EQ size checks in the caller then stop before anything is indexed.
    static BookArchiveData exportedBook()
    {
        const BookExportContentResult result =
            run(BookExportContentLoader::loadBook(QStringLiteral("b"), true, BookExportScope::all, WriterSession::capture()));
        EXPECT_FALSE(result.errorMessage) << result.errorMessage.value_or(QString()).toStdString();
        // The archive marker has to be the very start of the text, with the next "#" line right
        // after it.
        EXPECT_TRUE(result.content && result.content->startsWith(QStringLiteral("###VREK-BOOK-ARCHIVE###\n#VREK")));
        const std::optional<BookArchiveData> data = BookArchiveCodec::decode(result.content.value_or(QString()));
        EXPECT_TRUE(data);
        return data.value_or(BookArchiveData());
    }
};

} // namespace

TEST_F(ArchiveExport, EveryReferenceOfAFixtureBook)
{
    seedBook();
    // Started after seeding and before the export, so the relation messages checked below come
    // from the export.
    dbtest::LogCapture log;
    const BookArchiveData data = exportedBook();

    // Stored as book_cover_99.
    EXPECT_EQ(data.coverPreset, QStringLiteral("book_cover_01"));
    EXPECT_EQ(data.name, QStringLiteral("长夜"));
    EXPECT_EQ(data.author, QStringLiteral("某人"));
    EXPECT_EQ(data.tag, QStringLiteral("简介"));
    EXPECT_EQ(data.quickInput, QStringLiteral("他说;她说"));
    EXPECT_EQ(data.mindMapMarkerJson, QStringLiteral("{\"version\":1}"));
    // The trash is left out; the blank title gets its default on the way.
    EXPECT_EQ(data.outlines, (QList<BookArchiveChapterData>{bookiotest::archiveChapter("人物", "设定", 1, 1),
                                                             bookiotest::archiveChapter("世界", "", 6, 3)}));
    // The last two numbers are the chapter's trailing number, 0 for body chapters, and its stored
    // sort. The trashed chapter with sort 4 is absent.
    EXPECT_EQ(data.chapters, QList<BookArchiveChapterData>{bookiotest::archiveChapter("番外", "戊", 0, 3)});
    // An assertion rather than an expectation, because the next lines index the list.
    ASSERT_EQ(data.volumes.size(), 1);
    EXPECT_EQ(data.volumes[0].title, QStringLiteral("第一卷"));
    EXPECT_EQ(data.volumes[0].chapters, (QList<BookArchiveChapterData>{bookiotest::archiveChapter("第一章", "甲乙丙", 0, 1),
                                                                       bookiotest::archiveChapter("未命名章节", "丁", 0, 2)}));

    // Characters: the erased group is no group; the trashed outline is no outline.
    const BookArchiveCharacterData &characters = data.characterData;
    ASSERT_EQ(characters.groups.size(), 1);
    // References are a letter and a position among the exported items, not database ids. gA
    // becomes g0 although gX sorts before it, which shows that erased groups are dropped before
    // counting.
    EXPECT_EQ(characters.groups[0].ref, QStringLiteral("g0"));
    EXPECT_EQ(characters.groups[0].name, QStringLiteral("主角团"));
    ASSERT_EQ(characters.characters.size(), 2);
    const BookArchiveCharacterItemData &lin = characters.characters[0];
    EXPECT_EQ(lin.ref, QStringLiteral("c0"));
    EXPECT_EQ(lin.groupRef, QStringLiteral("g0"));
    // Counted among exported outlines from 0: o1 is 0 and o2 is 1, with the trashed oT not
    // counted.
    EXPECT_EQ(lin.outlineIndex, 1);
    // The bare 3 in the stored list is dropped, and the object next to it is kept whole.
    EXPECT_EQ(lin.aliases, QList<core::Json>{core::Json::parse(R"({"id":"a1","name":"小林","enableMatch":true})")});
    EXPECT_EQ(lin.tags, QStringList{"主角"});
    // Attributes that do not parse become an empty list and the export goes on; a mind map that
    // does not parse stops it.
    EXPECT_TRUE(lin.attributes.isEmpty());
    const BookArchiveCharacterItemData &su = characters.characters[1];
    EXPECT_EQ(su.ref, QStringLiteral("c1"));
    EXPECT_EQ(su.groupRef, QString());
    // The index for no outline is -1, since 0 is a valid position.
    EXPECT_EQ(su.outlineIndex, -1);
    // Relations to a trashed character, and of a character with itself, are dropped.
    ASSERT_EQ(characters.relations.size(), 1);
    EXPECT_EQ(characters.relations[0].characterARef, QStringLiteral("c0"));
    EXPECT_EQ(characters.relations[0].characterBRef, QStringLiteral("c1"));
    EXPECT_EQ(characters.relations[0].description, QStringLiteral("同门"));
    // Each dropped relation is logged with its database id, as the archive itself no longer shows
    // that it existed.
    EXPECT_TRUE(log.contains(QStringLiteral("导出书籍时忽略了引用无效的角色关系: rT")));
    EXPECT_TRUE(log.contains(QStringLiteral("导出书籍时忽略了引用无效的角色关系: rS")));

    // Foreshadows: anchors by reference; one planted in the trashed chapter starts over.
    ASSERT_EQ(data.foreshadowData.items.size(), 2);
    // Items are told apart by title, so the check does not depend on their order in the archive.
    for (const BookArchiveForeshadowItemData &f : data.foreshadowData.items) {
        EXPECT_EQ(f.plantText, QStringLiteral("乙"));
        EXPECT_EQ(f.plantPrefix, QStringLiteral("甲"));
        EXPECT_EQ(f.payoffText, QStringLiteral("戊"));
        if (f.title == QStringLiteral("玉佩f1")) {
            // Reads as volume 0, chapter 0, which is v1a. The c0 below is the first chapter
            // outside volumes; the character references above use the same form, c0, for a
            // character, so the field decides what it means.
            EXPECT_EQ(f.plantChapterRef, QStringLiteral("v0c0"));
            EXPECT_EQ(f.payoffChapterRef, QStringLiteral("c0"));
            EXPECT_EQ(f.status, 2);
            EXPECT_EQ(f.plantOffsetHint, 1);
            EXPECT_EQ(f.payoffOffsetHint, 0);
            EXPECT_EQ(f.completedAt, 777);
        } else {
            // With the chapter gone the item loses its whole state: status 2 becomes 0, the
            // offsets 1 and 0 become -1, and completedAt 777 becomes 0. The anchor texts checked
            // above are kept.
            EXPECT_EQ(f.plantChapterRef, QString());
            EXPECT_EQ(f.payoffChapterRef, QString());
            EXPECT_EQ(f.status, 0);
            EXPECT_EQ(f.plantOffsetHint, -1);
            EXPECT_EQ(f.payoffOffsetHint, -1);
            EXPECT_EQ(f.completedAt, 0);
        }
    }

    // Mind maps in sort order; bindings by reference, the one to the trash removed.
    ASSERT_EQ(data.mindMapData.items.size(), 2);
    EXPECT_EQ(data.mindMapData.items[0].title, QStringLiteral("副线"));
    // A valid title is exported with its outer spaces; only error messages trim it.
    EXPECT_EQ(data.mindMapData.items[1].title, QStringLiteral(" 主线 "));
    EXPECT_EQ(data.mindMapData.items[1].sort, 2);
    const core::Json main = core::Json::parse(data.mindMapData.items[1].documentJson.toStdString());
    const core::Json &root = main["data"]["nodeData"];
    // The exported o1 is a position, the second outline, which is row o2 and not the row whose id
    // is o1. targetId is replaced by targetRef, and comparing the dumped text pins the key order
    // as well.
    EXPECT_EQ(root["binding"].dump(), R"({"type":"outline","targetRef":"o1"})");
    EXPECT_FALSE(root["children"][0].contains("binding"));
    EXPECT_EQ(root["children"][0]["tags"].dump(), R"(["x"])"); // the rest as it was
    EXPECT_EQ(main["template"], "logical");
    const core::Json side = core::Json::parse(data.mindMapData.items[0].documentJson.toStdString());
    // Volume 0, chapter 1: the chapter v1b, whose blank title does not affect its reference.
    EXPECT_EQ(side["data"]["nodeData"]["children"][0]["binding"].dump(), R"({"type":"chapter","targetRef":"v0c1"})");
}

TEST_F(ArchiveExport, ADamagedMindMapStopsTheExportNamingIt)
{
    struct Case {
        const char *name;
        QString title;
        QString document;
        qint64 sort;
        // The title as the message shows it, which differs from the stored one when that is blank
        // or padded.
        QString named;
    };
    const QString valid = mindMapDocument({}, {});
    // The last emoji is several code points joined into one visible character. The string is
    // therefore 105 UTF-16 units long but counts as 101 characters, one over the limit.
    const QString long101 = QString(100, QChar(0x56FE)) + QStringLiteral("👩‍💻");
    // Each case breaks a single rule and leaves the rest valid, so a failure points to one check.
    // The blank title includes U+3000, the ideographic space, and is reported under a default
    // name. 2147483648 is 2^31, one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {"blank title", QStringLiteral(" \u3000 "), valid, 0, QStringLiteral("未命名脑图")},
        {"101 visible characters", long101, valid, 0, long101},
        {"negative sort", QStringLiteral(" 图 "), valid, -1, QStringLiteral("图")},
        {"sort beyond 32 bits", QStringLiteral("图"), valid, 2147483648, QStringLiteral("图")},
        {"a document of another version", QStringLiteral("图"), QString(valid).replace("\"schemaVersion\":1", "\"schemaVersion\":2"),
         0, QStringLiteral("图")},
        {"two nodes with one id", QStringLiteral("图"), QString(valid).replace("\"id\":\"n2\"", "\"id\":\"n1\""), 0,
         QStringLiteral("图")},
        {"not JSON", QStringLiteral("图"), QStringLiteral("{"), 0, QStringLiteral("图")},
    };
    insertBook(QStringLiteral("b"), QStringLiteral("长夜"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the maps of the previous case, so exactly one is damaged each time.
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        // An intact neighbour, so the message has to pick out the right map.
        insertMindMap(QStringLiteral("good"), QStringLiteral("好图"), valid, 0);
        insertMindMap(QStringLiteral("bad"), c.title, c.document, c.sort);
        // Created anew for each case, so a line logged for an earlier one cannot satisfy the check
        // below.
        dbtest::LogCapture log;
        const BookExportContentResult result =
            run(BookExportContentLoader::loadBook(QStringLiteral("b"), true, BookExportScope::all, WriterSession::capture()));
        EXPECT_EQ(result.errorMessage,
                  QStringLiteral("脑图《") + c.named + QStringLiteral("》内容异常，为避免备份丢失数据，已停止导出"));
        // One damaged map withholds the entire archive; no shortened export is returned.
        EXPECT_FALSE(result.content);
        // The log names the row's id, while the user's message names the title.
        EXPECT_TRUE(log.contains(QStringLiteral("导出书籍时发现内容损坏的脑图: bad")));
    }
    // The writer itself raises it; a mind map of 100 visible characters is fine.
    exec(QStringLiteral("UPDATE book_mind_map SET title=? WHERE id='bad'"), core::sqlArgs(QString(100, QChar(0x56FE))));
    // Read once and used for both encodes below. The second succeeds after only the mind map row
    // has changed, so encode reads the maps from the database itself.
    const std::optional<BookEntity> book = run(BookIEUtil::readBookWithTexts(QStringLiteral("b"), WriterSession::capture()));
    ASSERT_TRUE(book);
    // The writer signals damage by throwing; the loader is what turns that into the message
    // checked in the loop above.
    EXPECT_THROW(run(BookArchiveExporter().encode(*book, WriterSession::capture())), BookArchiveExportException);
    exec(QStringLiteral("UPDATE book_mind_map SET documentJson=? WHERE id='bad'"), core::sqlArgs(valid));
    EXPECT_TRUE(BookArchiveCodec::decode(run(BookArchiveExporter().encode(*book, WriterSession::capture()))));
}

TEST_F(ArchiveExport, LoadersGiveTheirMessages)
{
    insertBook(QStringLiteral("b"), QStringLiteral("长夜"));
    insertChapter(QStringLiteral("o1"), QStringLiteral("b"), QStringLiteral("人物"), QStringLiteral("设定"), 1, {}, 1);
    insertBook(QStringLiteral("empty"), QStringLiteral("空书"));
    const WriterSession session = WriterSession::capture();
    // Arguments are the book id, whether to write an archive instead of plain text, and the scope.
    // All calls share one session.
    const auto book = [&session](const QString &id, bool archive, BookExportScope scope) {
        return run(BookExportContentLoader::loadBook(id, archive, scope, session));
    };
    using Result = BookExportContentResult;
    // Plain text is the title, the author, a blank line, then each chapter's title and content on
    // lines of their own.
    EXPECT_EQ(book("b", false, BookExportScope::outline), Result::success("《长夜》\n作者：某人\n\n人物\n设定\n"));
    // A book with outlines but no body still exports in full; only a scope that finds nothing at
    // all fails.
    EXPECT_EQ(book("b", false, BookExportScope::all), Result::success("《长夜》\n作者：某人\n\n人物\n设定\n"));
    EXPECT_EQ(book("b", false, BookExportScope::body), Result::failure("书籍中没有可导出的正文"));
    // The message follows the requested scope, so the same empty book gives different wording here
    // and in the next line.
    EXPECT_EQ(book("empty", false, BookExportScope::outline), Result::failure("书籍中没有可导出的大纲"));
    EXPECT_EQ(book("empty", false, BookExportScope::all), Result::failure("书籍中没有可导出的正文或大纲"));
    // The same book and scope that failed as plain text succeed here.
    EXPECT_TRUE(book("empty", true, BookExportScope::outline).content); // an archive always has everything
    exec(QStringLiteral("UPDATE book SET deletedAt=5 WHERE id='b'"));
    // A trashed book is reported exactly like an id that was never stored, and asking for an
    // archive does not get around that.
    EXPECT_EQ(book("b", true, BookExportScope::all), Result::failure("书籍已不存在，无法导出"));
    EXPECT_EQ(book("nobody", false, BookExportScope::all), Result::failure("书籍已不存在，无法导出"));

    // The archive's faults as the user reads them.
    auto archive = installArchive();
    // No characters are allowed, so any archive text is too large. Book b is in the trash by now,
    // which is why the empty book is used from here on.
    archive->capCharacters = 0;
    insertChapter(QStringLiteral("e1"), QStringLiteral("empty"), QStringLiteral("章"), QStringLiteral("正文"));
    EXPECT_EQ(book("empty", true, BookExportScope::all), Result::failure("书籍备份数据过大，无法导出"));
    // Raised again so that the next failure comes from the hook below and not from the size limit.
    archive->capCharacters = 100;
    // The exception's own text does not reach the user; the loader answers with its general
    // message about damaged data.
    archive->onEncode = [](const BookEntity &) { throw FormatError(QStringLiteral("书籍归档章节类型无效")); };
    EXPECT_EQ(book("empty", true, BookExportScope::all), Result::failure("书籍备份数据异常，无法导出"));
    // The throwing hook is still installed, so this also shows that plain text export does not go
    // through the archive writer.
    EXPECT_EQ(book("empty", false, BookExportScope::all), Result::success("《空书》\n作者：某人\n\n章\n正文\n"));

    // Chapters: one alone is its content only, found in the trash too.
    insertChapter(QStringLiteral("x1"), QStringLiteral("empty"), QStringLiteral("一"), QStringLiteral("甲"), 2);
    insertChapter(QStringLiteral("x2"), QStringLiteral("empty"), QStringLiteral("二"), QStringLiteral("乙"), 3);
    insertChapter(QStringLiteral("x3"), QStringLiteral("empty"), QStringLiteral("三"), QStringLiteral("丙"), 4);
    exec(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id='x3'"));
    // Returns the bare content with no title line, unlike the export of several chapters below.
    // Being in the trash does not matter here.
    EXPECT_EQ(run(BookExportContentLoader::loadSingleChapter(QStringLiteral("x3"), session)), Result::success("丙"));
    EXPECT_EQ(run(BookExportContentLoader::loadSingleChapter(QStringLiteral("gone"), session)),
              Result::failure("章节已不存在，无法导出"));
    // Only id, book and title are filled in, with no content, so text in the result can come only
    // from the database.
    const auto passed = [](const QString &id, const QString &title) {
        auto c = std::make_shared<ChapterEntity>();
        c->id = id;
        c->bookId = QStringLiteral("empty");
        c->title = title;
        return c;
    };
    // Read again: the titles and texts as stored now, in the order given.
    exec(QStringLiteral("UPDATE book_chapter SET title='新一' WHERE id='x1'"));
    // x3 is given first and comes first although its sort is higher, and it is exported despite
    // being trashed. No book title or author is put in front.
    EXPECT_EQ(run(BookExportContentLoader::loadMultipleChapters({passed("x3", "三"), passed("x1", "一")}, session)),
              Result::success("三\n丙\n新一\n甲\n"));
    // The row is removed outright, not trashed, so there is no stored title left and the message
    // uses the one in the passed entity. The chapters on either side still exist, yet the whole
    // export fails rather than skipping one.
    exec(QStringLiteral("DELETE FROM book_chapter WHERE id='x2'"));
    EXPECT_EQ(run(BookExportContentLoader::loadMultipleChapters(
                  {passed("x1", "一"), passed("x2", "旧标题二"), passed("x3", "三")}, session)),
              Result::failure("章节《旧标题二》已不存在，无法导出"));
}
