// What a mind map node can be bound to: the book's live chapters by volume and its
// outlines by kind, with the rows' titles, subtitles and search.

#include "utils/mind_map/mind_map_binding_catalog.h"

#include <gtest/gtest.h>

namespace {

// The defaults make a live chapter. A non-zero deletedAt or expunged takes the row out of the
// catalogue, and a non-zero type makes the same entity serve as an outline when it is put in
// outlineList.
ChapterEntityPtr catalogueChapter(const QString &id, const QString &title, qint64 type = 0, qint64 deletedAt = 0,
                                  qint64 expunged = 0)
{
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = id;
    chapter->bookId = QStringLiteral("b1");
    chapter->title = title;
    chapter->type = type;
    chapter->deletedAt = deletedAt;
    chapter->expunged = expunged;
    return chapter;
}

// The chapters are tied to their volume by this list alone; the chapter entities carry no volume
// id here, so a group can be derived only from where a chapter sits.
VolumeEntityPtr catalogueVolume(const QString &id, const QString &title, QList<ChapterEntityPtr> chapters,
                                qint64 deletedAt = 0)
{
    auto volume = std::make_shared<VolumeEntity>();
    volume->id = id;
    volume->bookId = QStringLiteral("b1");
    volume->title = title;
    volume->deletedAt = deletedAt;
    volume->chapterList = std::move(chapters);
    return volume;
}

BookEntity catalogueBook()
{
    BookEntity book;
    book.id = QStringLiteral("b1");
    book.name = QStringLiteral("书");
    return book;
}

// Joins id and label into one text per group, so a single list comparison checks ids, labels and
// group order together.
QStringList catalogueGroupIds(const QList<MindMapBindingGroup> &groups)
{
    QStringList ids;
    for (const auto &group : groups) ids << group.id + QLatin1Char('=') + group.label;
    return ids;
}

// Title and subtitle are joined the same way; a row that is missing, extra or out of order changes
// the list.
QStringList catalogueRows(const MindMapBindingGroup &group)
{
    QStringList rows;
    for (const auto &target : group.targets) rows << target.title + QLatin1Char('|') + target.subtitle;
    return rows;
}

} // namespace

TEST(MindMapBindingCatalog, AnEmptyBookHasNothingToBind)
{
    const auto catalog = MindMapBindingCatalog::fromBook(catalogueBook());
    EXPECT_TRUE(catalog.chapterGroups.isEmpty());
    EXPECT_TRUE(catalog.outlineGroups.isEmpty());
    EXPECT_EQ(catalog.chapterCount(), 0);
    EXPECT_EQ(catalog.outlineCount(), 0);
    // With no rows, an unknown id and a null id both give a null pointer, so callers must test the
    // result before using it.
    EXPECT_EQ(catalog.findTarget(QStringLiteral("c1")), nullptr);
    EXPECT_EQ(catalog.findTarget(QString()), nullptr);
}

TEST(MindMapBindingCatalog, ChaptersAreGroupedByLiveVolumes)
{
    BookEntity book = catalogueBook();
    // v1 keeps a and c, since b is deleted and x is expunged. v2 is deleted itself, v3 has no live
    // chapter left, and v4 stays under a placeholder because its title is blank once trimmed.
    book.volumeList = {
        catalogueVolume(QStringLiteral("v1"), QStringLiteral(" 第一卷 "),
                        {catalogueChapter("a", "A"), catalogueChapter("b", "B", 0, 1000),
                         catalogueChapter("c", "  C "), catalogueChapter("x", "X", 0, 0, 1)}),
        catalogueVolume(QStringLiteral("v2"), QStringLiteral("已删卷"), {catalogueChapter("d", "D")}, 5),
        catalogueVolume(QStringLiteral("v3"), QStringLiteral("空卷"), {catalogueChapter("e", "E", 0, 7)}),
        catalogueVolume(QStringLiteral("v4"), QStringLiteral("   "), {catalogueChapter("f", "   ")}),
    };
    book.chapterList = {catalogueChapter("g", "G"), catalogueChapter("h", "H", 0, 3), catalogueChapter("i", "I")};

    const auto catalog = MindMapBindingCatalog::fromBook(book);
    EXPECT_EQ(catalogueGroupIds(catalog.chapterGroups),
              (QStringList{"volume:v1=第一卷", "volume:v4=未命名分卷", "ungrouped=未分卷"}));
    // Chapters are numbered after the hidden ones are dropped: C is third in the volume's list but
    // reads 第2章. The spaces around the volume title and around C are trimmed as well.
    EXPECT_EQ(catalogueRows(catalog.chapterGroups[0]), (QStringList{"A|第一卷 · 第1章", "C|第一卷 · 第2章"}));
    EXPECT_EQ(catalogueRows(catalog.chapterGroups[1]), (QStringList{"未命名|未命名分卷 · 第1章"}));
    // Numbering starts again in each group, so G is 第1章 although two volume groups come before it.
    EXPECT_EQ(catalogueRows(catalog.chapterGroups[2]), (QStringList{"G|未分卷 · 第1章", "I|未分卷 · 第2章"}));
    // Two from v1, one from v4 and two without a volume make five; groups themselves are not
    // counted.
    EXPECT_EQ(catalog.chapterCount(), 5);
    EXPECT_EQ(catalog.countFor(MindMapBindingTargetKind::chapter), 5);

    const MindMapBindingTarget *c = catalog.findTarget(QStringLiteral("c"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->bindingLabel(), QStringLiteral("章节 · C"));
    EXPECT_EQ(c->groupId, QStringLiteral("volume:v1"));
    EXPECT_EQ(c->kind, MindMapBindingTargetKind::chapter);
    // d is live in its own right, but its volume v2 is deleted, and that is enough to hide it.
    for (const char *hidden : {"b", "x", "d", "e", "h"}) EXPECT_EQ(catalog.findTarget(QLatin1String(hidden)), nullptr) << hidden;
}

TEST(MindMapBindingCatalog, OutlinesAreGroupedByKind)
{
    BookEntity book = catalogueBook();
    // The list is out of type order on purpose. Types 9 and -1 lie outside 1 to 6 and fall into
    // group 6, o1 is deleted, and o0 has the chapter type 0 and is left out.
    book.outlineList = {catalogueChapter("o9", "杂项", 9), catalogueChapter("o5", "主角", 5),
                        catalogueChapter("o2", "卷纲", 2), catalogueChapter("om", "负数", -1),
                        catalogueChapter("o1", "总纲", 1, 9), catalogueChapter("o0", "章节混入", 0)};
    const auto catalog = MindMapBindingCatalog::fromBook(book);
    EXPECT_EQ(catalogueGroupIds(catalog.outlineGroups),
              (QStringList{"outline:2=分卷大纲", "outline:5=角色设定", "outline:6=其他大纲"}));
    // Groups are ordered by type, while rows inside a group keep the order of outlineList: o9
    // comes before om.
    EXPECT_EQ(catalogueRows(catalog.outlineGroups[2]), (QStringList{"杂项|其他大纲", "负数|其他大纲"}));
    EXPECT_EQ(catalog.outlineCount(), 4);
    // Comparing addresses shows that groupsFor hands out the catalogue's own list and not a copy,
    // so the reference lasts no longer than the catalogue.
    EXPECT_EQ(&catalog.groupsFor(MindMapBindingTargetKind::outline), &catalog.outlineGroups);
    EXPECT_EQ(catalog.findTarget(QStringLiteral("o5"))->bindingLabel(), QStringLiteral("大纲 · 主角"));
    EXPECT_EQ(catalog.findTarget(QStringLiteral("o1")), nullptr);
    EXPECT_EQ(catalog.findTarget(QStringLiteral("o0")), nullptr);
    for (qint64 type : {1, 2, 3, 4, 5, 6}) EXPECT_FALSE(MindMapBindingCatalog::outlineGroupLabel(type).isEmpty());
    EXPECT_EQ(MindMapBindingCatalog::outlineGroupLabel(1), QStringLiteral("作品大纲"));
    EXPECT_EQ(MindMapBindingCatalog::outlineGroupLabel(4), QStringLiteral("灵感记录"));
}

TEST(MindMapBindingCatalog, SearchMatchesTitleSubtitleGroupAndKind)
{
    BookEntity book = catalogueBook();
    book.volumeList = {catalogueVolume(QStringLiteral("v1"), QStringLiteral("第一卷"),
                                       {catalogueChapter("a", "初遇"), catalogueChapter("b", "Storm")})};
    book.chapterList = {catalogueChapter("c", "番外"), catalogueChapter("d", "后记")};
    book.outlineList = {catalogueChapter("o", "世界观", 1)};
    const auto catalog = MindMapBindingCatalog::fromBook(book);

    struct Row {
        QString query;
        QStringList matching;
    };
    // A query is trimmed and compared without regard to case, and a blank one matches all rows. 章节
    // occurs in no title, subtitle or group label here, so those four hits come from the kind's
    // label. 第2章 finds b and d because numbering restarts per group.
    const Row rows[] = {
        {QStringLiteral("   "), {"a", "b", "c", "d", "o"}},
        {QString(), {"a", "b", "c", "d", "o"}},
        {QStringLiteral("大纲"), {"o"}},
        {QStringLiteral("章节"), {"a", "b", "c", "d"}},
        {QStringLiteral("第2章"), {"b", "d"}},
        {QStringLiteral(" storm "), {"b"}},
        {QStringLiteral("STORM"), {"b"}},
        {QStringLiteral("未分卷"), {"c", "d"}},
        {QStringLiteral("第一卷 · 第1"), {"a"}},
        {QStringLiteral("作品"), {"o"}},
        {QStringLiteral("不存在"), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.query.toStdString());
        QStringList matching;
        // Chapter groups are walked before outline groups, and the comparison below is sensitive
        // to order, so the expected ids list o last.
        for (const auto *groups : {&catalog.chapterGroups, &catalog.outlineGroups})
            for (const auto &group : *groups)
                for (const auto &target : group.targets)
                    if (target.matches(row.query)) matching << target.id();
        EXPECT_EQ(matching, row.matching);
    }
}
