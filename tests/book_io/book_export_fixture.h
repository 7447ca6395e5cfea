/*
 * Fills a database with one book, "b", whose rows are partly live, partly trashed and partly
 * erased. seedFixtureBook runs in dependency order: the book, its chapters and volume, then
 * character groups, characters, relations, foreshadows and mind maps, so a row refers only to ids
 * inserted before it. For the tables without a helper in the backup support code, liveRow adds the
 * shared columns to a row's own and insertRow turns the list into one bound INSERT. The helpers
 * keep no state of their own, and because the ids are fixed, the seeding is meant for a database
 * that does not hold this book yet.
 */
#pragma once

// The fixture book of the archive export tests, written with plain statements so that
// it can hold what the mappers would refuse: trashed and erased neighbours, an erased
// character group, relations to a trashed character and to itself, foreshadows planted
// in a trashed chapter, mind maps bound to a trashed chapter. The import tests read it
// back through the archive.

#include "backup/backup_test_support.h"

namespace bookexportfixture {

using namespace backuptest;

using Columns = QList<std::pair<QString, core::SqlValue>>;

// Names, placeholders and values are gathered in one pass, so the nth "?" belongs to the nth
// column. Values are bound, but the table and column names go into the SQL as text and so have to
// be plain identifiers.
inline void insertRow(const QString &table, const Columns &columns)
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
inline Columns liveRow(const QString &id, Columns columns, qint64 deletedAt = 0, qint64 expunged = 0)
{
    // Prepending bookId first and id second leaves id in front: a group row reads id, bookId,
    // name, sort and then the columns added below.
    columns.prepend({QStringLiteral("bookId"), QStringLiteral("b")});
    columns.prepend({QStringLiteral("id"), id});
    // The order of this tail is relied on: updatedAt has to stay second to last, since the
    // relation helper in seedFixtureBook overwrites it by position. A row is trashed by a nonzero
    // deletedAt and erased by expunged = 1.
    columns << std::pair{QStringLiteral("usn"), core::SqlValue(0)} << std::pair{QStringLiteral("dirty"), core::SqlValue(1)}
            << std::pair{QStringLiteral("expunged"), core::SqlValue(expunged)}
            << std::pair{QStringLiteral("createdAt"), core::SqlValue(1)}
            << std::pair{QStringLiteral("updatedAt"), core::SqlValue(1)}
            << std::pair{QStringLiteral("deletedAt"), core::SqlValue(deletedAt)};
    return columns;
}

inline QString mindMapDocument(const QString &rootBinding, const QString &childBinding)
{
    // The fragment brings its own leading comma, so an empty target drops the whole key and the
    // JSON stays valid.
    const auto binding = [](const QString &type, const QString &target) {
        return target.isEmpty() ? QString()
                                : QStringLiteral(R"(,"binding":{"type":"%1","targetId":"%2"})").arg(type, target);
    };
    // Both fragments are filled in by one arg call. With ({}, "v1b") the root gets no binding and
    // node n1 gets type chapter with targetId v1b; node n2 has none in any case.
    return QStringLiteral(R"({"schemaVersion":1,"template":"logical","data":{"nodeData":{"id":"root","topic":"主线"%1,)"
                          R"("children":[{"id":"n1","topic":"支线"%2,"tags":["x"]},{"id":"n2","topic":"无绑定"}]}}})")
        .arg(binding(QStringLiteral("outline"), rootBinding), binding(QStringLiteral("chapter"), childBinding));
}

// Stores title, document and sort as given, without checking them, which is what lets a test plant
// a damaged map.
inline void insertMindMap(const QString &id, const QString &title, const QString &document, qint64 sort = 0,
                          qint64 deletedAt = 0)
{
    insertRow(QStringLiteral("book_mind_map"),
              liveRow(id, {{QStringLiteral("title"), title}, {QStringLiteral("documentJson"), document},
                           {QStringLiteral("sort"), sort}},
                      deletedAt));
}

// Book "b": two outlines (one in the trash), a volume of two chapters, a chapter
// outside volumes and one in the trash; characters (one in an erased group, one in
// the trash) with relations; foreshadows; mind maps bound to an outline and to the
// chapter in the trash.
inline void seedFixtureBook()
{
    insertBook(QStringLiteral("b"), QStringLiteral("长夜"));
    // Sets columns that insertBook is not given here. The export test expects the cover
    // book_cover_99 to come out as book_cover_01.
    exec(QStringLiteral("UPDATE book SET coverPreset='book_cover_99', tag='简介', quickInput='他说;她说', "
                        "mindMapMarkerJson='{\"version\":1}' WHERE id='b'"));
    // The trailing number (1, 2 and 6 for the three outlines) is what sets them apart from body
    // chapters, which leave it out and are exported with 0.
    insertChapter(QStringLiteral("o1"), QStringLiteral("b"), QStringLiteral("人物"), QStringLiteral("设定"), 1, {}, 1);
    insertChapter(QStringLiteral("oT"), QStringLiteral("b"), QStringLiteral("旧大纲"), QString(), 2, {}, 2);
    // With oT in the trash, o2 becomes the second live outline, so its exported index is 1
    // although its sort is 3.
    insertChapter(QStringLiteral("o2"), QStringLiteral("b"), QStringLiteral("世界"), QString(), 3, {}, 6);
    insertVolume(QStringLiteral("v1"), QStringLiteral("b"), QStringLiteral("第一卷"), 1);
    insertChapter(QStringLiteral("v1a"), QStringLiteral("b"), QStringLiteral("第一章"), QStringLiteral("甲乙丙"), 1,
                  QStringLiteral("v1"));
    // The title is two spaces, to exercise the default title on export.
    insertChapter(QStringLiteral("v1b"), QStringLiteral("b"), QStringLiteral("  "), QStringLiteral("丁"), 2,
                  QStringLiteral("v1"));
    insertChapter(QStringLiteral("c1"), QStringLiteral("b"), QStringLiteral("番外"), QStringLiteral("戊"), 3);
    insertChapter(QStringLiteral("cT"), QStringLiteral("b"), QStringLiteral("废章"), QStringLiteral("己"), 4);
    // Trashed by an update after the insert; cT and oT stay in the table, so ids pointing at them
    // still find a row.
    exec(QStringLiteral("UPDATE book_chapter SET deletedAt=5 WHERE id IN ('cT','oT')"));

    insertRow(QStringLiteral("book_character_group"),
              liveRow(QStringLiteral("gA"), {{QStringLiteral("name"), QStringLiteral("主角团")}, {QStringLiteral("sort"), 1}}));
    // Erased through expunged, not deletedAt. Its sort of 0 puts it ahead of gA, so gA can be the
    // first exported group only if gX is left out before numbering.
    insertRow(QStringLiteral("book_character_group"),
              liveRow(QStringLiteral("gX"), {{QStringLiteral("name"), QStringLiteral("已删")}, {QStringLiteral("sort"), 0}},
                      0, 1));
    // The JSON columns are flawed on purpose: a bare number among the aliases, blank tags, and
    // attributes that are not JSON at all.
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
    // Live itself, but both its group and its outline are gone.
    character(QStringLiteral("k2"), QStringLiteral("苏"), QStringLiteral("gX"), QStringLiteral("oT"), 2, 0);
    character(QStringLiteral("kT"), QStringLiteral("废"), QStringLiteral("gA"), QString(), 3, 9);
    const auto relation = [](const QString &id, const QString &a, const QString &b, qint64 updatedAt) {
        Columns row = liveRow(id, {{QStringLiteral("characterAId"), a},
                                   {QStringLiteral("characterBId"), b},
                                   {QStringLiteral("aToBLabel"), QStringLiteral("师妹")},
                                   {QStringLiteral("bToALabel"), QStringLiteral("师兄")},
                                   {QStringLiteral("description"), QStringLiteral("同门")},
                                   {QStringLiteral("color"), QStringLiteral("#00FF00")}});
        // Position size - 2 is updatedAt, because liveRow ends with updatedAt and deletedAt.
        row[row.size() - 2].second = updatedAt;
        insertRow(QStringLiteral("book_character_relation"), row);
    };
    relation(QStringLiteral("r1"), QStringLiteral("k1"), QStringLiteral("k2"), 3);
    // rT is a live row whose second character is trashed, and rS below links k2 to itself; only r1
    // has two different live ends.
    relation(QStringLiteral("rT"), QStringLiteral("k1"), QStringLiteral("kT"), 2);
    relation(QStringLiteral("rS"), QStringLiteral("k2"), QStringLiteral("k2"), 1);

    // The anchor fits chapter v1a: in "甲乙丙" the text "乙" sits at offset 1 between "甲" and "丙".
    // Likewise "戊" is the whole of c1, so its offset is 0 and nothing surrounds it.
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
    foreshadow(QStringLiteral("f1"), QStringLiteral("v1a"), QStringLiteral("c1"), 2);
    // Both ends lie in the trashed chapter, yet the status says finished, so the export has
    // something to reset.
    foreshadow(QStringLiteral("f2"), QStringLiteral("cT"), QStringLiteral("cT"), 2);

    // Inserted before m2 but with the higher sort, so insertion order and sort order differ. The
    // spaces around the title are deliberate.
    insertMindMap(QStringLiteral("m1"), QStringLiteral(" 主线 "), mindMapDocument(QStringLiteral("o2"), QStringLiteral("cT")), 2);
    insertMindMap(QStringLiteral("m2"), QStringLiteral("副线"), mindMapDocument({}, QStringLiteral("v1b")), 1);
    // A blank title and a document that is not JSON would each stop an export, so this row also
    // shows that trashed maps are skipped before they are checked.
    insertMindMap(QStringLiteral("mT"), QStringLiteral("   "), QStringLiteral("坏"), 0, 5); // in the trash
}

} // namespace bookexportfixture
