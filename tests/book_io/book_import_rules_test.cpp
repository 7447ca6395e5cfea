// The archive import's parser and validator and the import normalisation, without a
// database: what a payload becomes, every refusal and its message, and the defaults
// and limits the other formats get.

#include "book_io_test_support.h"

#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_archive_import_parser.h"
#include "utils/book_io/book_archive_import_validator.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/mind_map/mind_map_node_marker_config.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

using bookiotest::formatErrorOf;

namespace {

// The book goes through the parser's own _createBook, so it gets fresh ids, the checked cover and
// the normalised marker configuration, while the three sections are copied across as they are. No
// archive text or checksum is involved, which lets a test break one field at a time without
// encoding it first.
BookImportData importDataOf(const BookArchiveData &payload)
{
    BookImportData data;
    data.format = BookImportFormat::archiveV1;
    data.book = BookArchiveImportParser::_createBook(payload);
    data.characterData = payload.characterData;
    data.foreshadowData = payload.foreshadowData;
    data.mindMapData = payload.mindMapData;
    return data;
}

QString validationOf(const BookImportData &data)
{
    return formatErrorOf([&data] { BookArchiveImportValidator::validate(data); });
}

// A mind map whose root has `children` children (all leaves).
QString wideMindMap(int children, const QString &rootBinding = {})
{
    // The children are numbered n0 to n(children - 1) and the root comes on top of them, so
    // wideMindMap(999) is a document of 1000 nodes. rootBinding is spliced in raw after the root's
    // topic and has to bring its own leading comma.
    QString nodes;
    for (int i = 0; i < children; ++i)
        nodes += QStringLiteral(R"(%1{"id":"n%2","topic":"支"})").arg(i ? QStringLiteral(",") : QString()).arg(i);
    // Cases edit this text by plain replacement: the spelling 1.0 of the version and the topic 主
    // of the root are what they search for. A change to either literal would turn those edits into
    // no-ops, and the cases would then validate an unbroken map.
    return QStringLiteral(R"({"schemaVersion":1.0,"data":{"nodeData":{"id":"root","topic":"主"%1,"children":[%2]}}})")
        .arg(rootBinding, nodes);
}

// A chain of `depth` nodes, each the only child of the one before.
QString deepMindMap(int depth)
{
    // Built from the inside out: the deepest node comes first and each turn wraps it in its
    // parent. For depth 3 that is n3, then n2 around n3, then n1 around both. The root n1 counts
    // as a level, so deepMindMap(1) is a root alone.
    QString node = QStringLiteral(R"({"id":"n%1","topic":"深"})").arg(depth);
    for (int level = depth - 1; level >= 1; --level)
        node = QStringLiteral(R"({"id":"n%1","topic":"深","children":[%2]})").arg(level).arg(node);
    return QStringLiteral(R"({"schemaVersion":1,"data":{"nodeData":%1}})").arg(node);
}

// Just the title and the document are set; the other fields keep their defaults. Because the title
// has a default, two maps in one case can differ in title while sharing the same document text.
BookArchiveMindMapItemData mindMap(const QString &document, const QString &title = QStringLiteral("图"))
{
    BookArchiveMindMapItemData map;
    map.title = title;
    map.documentJson = document;
    return map;
}

// The id comes from the title, so two chapters with one title also share an id. Type 0 is the type
// the validator accepts for a chapter and refuses for an outline; outline rows therefore pass a
// type of their own.
ChapterEntityPtr looseChapter(const QString &title, qint64 type = 0, qint64 sort = 1)
{
    auto chapter = std::make_shared<ChapterEntity>();
    chapter->id = QStringLiteral("id-") + title;
    chapter->title = title;
    chapter->type = type;
    chapter->sort = sort;
    return chapter;
}

// A book with nothing but an id and a valid name, which the preparation accepts as it stands. A
// refusal after an edit can then come from that edit alone. The format is not the archive's, so
// the data takes the route with defaults instead of the strict validator.
BookImportData looseData(BookImportFormat format = BookImportFormat::commonText)
{
    BookImportData data;
    data.format = format;
    data.book.id = QStringLiteral("book");
    data.book.name = QStringLiteral("长夜");
    return data;
}

QString preparationError(const BookImportData &data)
{
    return formatErrorOf([&data] { BookImportNormalizer::prepareForWrite(data); });
}

// Two emoji of two units each with a joiner between them: five code units and three code points.
// It tells apart a limit on visible characters from one on units or code points.
const QString kWideGrapheme = QStringLiteral("👩‍💻"); // one visible character of five code units

} // namespace

// Runs the whole way from text to import data: encode, find the archive, check it and build the
// book. Later parts call _createBook directly where the text adds nothing.
TEST(ArchiveImportParser, BuildsANewBookFromThePayload)
{
    BookArchiveData payload = bookiotest::sampleArchive();
    // A well-formed name that is not among the presets. The book has to fall back to book_cover_01
    // instead of storing a cover that cannot be resolved.
    payload.coverPreset = QStringLiteral("book_cover_99");
    // The blank line and the marker line in front show that the archive is found within the text
    // and need not start at its first character.
    const QString text = QStringLiteral("\n###VREK-BOOK-ARCHIVE###\n") + BookArchiveCodec::encode(payload);
    const std::optional<BookImportData> data = BookArchiveImportParser::parse(text);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->format, BookImportFormat::archiveV1);
    const BookEntity &book = data->book;
    EXPECT_EQ(book.coverPreset, QStringLiteral("book_cover_01"));
    EXPECT_EQ(book.name.value(), payload.name);
    EXPECT_EQ(book.author, payload.author);
    EXPECT_EQ(book.tag, payload.tag);
    EXPECT_EQ(book.quickInput, payload.quickInput);
    EXPECT_EQ(book.mindMapMarkerJson, payload.mindMapMarkerJson);
    EXPECT_TRUE(book.groupId.isEmpty());

    // Fresh ids of the id form for every record, all different.
    static const QRegularExpression idForm(QStringLiteral("^[0-9a-f]{32}$"));
    // The set starts with the book's id and collects every other id as the checks go on. A
    // repeated id would not add an entry, so the final size proves that all of them differ.
    QSet<QString> ids{book.id.value()};
    // Renders each chapter as title/content/type/sort, so one comparison covers four fields and
    // the order. It also puts the ids into the set as a side effect, which means that the count
    // further down is right only after every filled list has gone through here.
    const auto titles = [&ids](const QList<ChapterEntityPtr> &chapters) {
        QStringList list;
        for (const ChapterEntityPtr &c : chapters) {
            EXPECT_TRUE(idForm.match(c->id.value()).hasMatch());
            ids.insert(c->id.value());
            list << c->title.value() + QLatin1Char('/') + c->content + QLatin1Char('/')
                        + QString::number(c->type) + QLatin1Char('/') + QString::number(c->sort);
        }
        return list;
    };
    // An empty content leaves two slashes side by side, as in 世界观//6/2. Types 1 and 6 are both
    // kept as the payload has them.
    EXPECT_EQ(titles(book.outlineList), (QStringList{"人物设定/主角👩‍💻：林/1/1", "世界观//6/2"}));
    EXPECT_EQ(titles(book.chapterList), QStringList{"楔子/第一段\n\n第二段/0/1"});
    ASSERT_EQ(book.volumeList.size(), 2);
    EXPECT_EQ(book.volumeList[0]->title.value(), QStringLiteral("第一卷"));
    EXPECT_EQ(titles(book.volumeList[0]->chapterList), (QStringList{"第一章/甲乙丙/0/1", "第二章/\"引号\" & <尖括号>/0/2"}));
    EXPECT_TRUE(book.volumeList[1]->chapterList.isEmpty());
    // The lambda sees chapters only, so the ids of the volumes are added by hand.
    for (const VolumeEntityPtr &v : book.volumeList) ids.insert(v->id.value());
    // One book, two outlines, one chapter outside the volumes, two volumes and two chapters in the
    // first volume make 8. A record added to the sample changes this number.
    EXPECT_EQ(ids.size(), 8);
    for (const QString &id : ids) EXPECT_TRUE(idForm.match(id).hasMatch()) << id.toStdString();

    // The sections pass as they are; their references are the writer's business.
    EXPECT_EQ(data->characterData, payload.characterData);
    // Equality of the whole section also shows that building new ids for the book leaves the
    // references inside the sections alone. They name records by position, such as o0 or c2, and
    // so survive the change of ids.
    EXPECT_EQ(data->foreshadowData, payload.foreshadowData);
    EXPECT_EQ(data->mindMapData, payload.mindMapData);

    // Another parse gives other ids.
    const std::optional<BookImportData> again = BookArchiveImportParser::parse(text);
    ASSERT_TRUE(again);
    EXPECT_NE(again->book.id.value(), book.id.value());
    EXPECT_NE(again->book.outlineList[0]->id.value(), book.outlineList[0]->id.value());

    // A cover is one of the presets, never a path the archive names.
    for (const char *preset : {"../../book_cover_02", "/etc/passwd", "book_cover_02/../../x", "BOOK_COVER_02", ""}) {
        // Each entry comes close to a preset in a different way: a path ending in one, an absolute
        // path, a preset followed by a path, the wrong case and the empty text. All fall back, so
        // the match is on the whole name and respects case.
        payload.coverPreset = QString::fromUtf8(preset);
        EXPECT_EQ(BookArchiveImportParser::_createBook(payload).coverPreset, QStringLiteral("book_cover_01")) << preset;
    }
    payload.coverPreset = QStringLiteral("book_cover_10");
    EXPECT_EQ(BookArchiveImportParser::_createBook(payload).coverPreset, QStringLiteral("book_cover_10"));

    // No archive: none; a damaged one: its format error.
    EXPECT_FALSE(BookArchiveImportParser::parse(QStringLiteral("第一章\n正文")));
    // The extra 0 shifts what is read after the checksum marker, so the archive is recognised but
    // refused. Text without an archive gives an empty optional instead, and a caller has to handle
    // the two outcomes separately. The copy is needed because replace works in place and text is
    // still const.
    const QString damaged = QString(text).replace(QStringLiteral("#VREK-BOOK-ARCHIVE-SHA256#"),
                                                  QStringLiteral("#VREK-BOOK-ARCHIVE-SHA256#0"));
    EXPECT_NE(formatErrorOf([&damaged] { BookArchiveImportParser::parse(damaged); }), QStringLiteral("<none>"));
}

// Marker settings never make the import fail: whatever cannot be used, from a wrong version to
// text that is no JSON, turns into the default configuration.
TEST(ArchiveImportParser, KeepsTheUsableMarkersOfAVersionOneConfigurationOnly)
{
    // The encoded form of a default-constructed configuration, taken from the class itself so that
    // the expectation follows a change of the defaults.
    const QString defaults = MindMapNodeMarkerConfig().encode();
    const QString id = QStringLiteral("custom:0f8fad5b-d9cb-469f-a165-70867728950e");
    const QString kept = QStringLiteral(R"({"version":1,"items":[{"id":"%1","name":"重要","color":"#AA3300","sort":0}],"deletedIds":[]})").arg(id);
    // The first row expects the decoded and re-encoded form, not the stored text, so the import is
    // free to write its own spelling of the JSON. The version has to be the number 1: both 2 and
    // the text "1" give defaults. The last row, 300 brackets that never close, must end in
    // defaults too and not in an error.
    const struct {
        QString stored;
        QString imported;
    } cases[] = {
        {kept, MindMapNodeMarkerConfig::decode(kept).encode()},
        {QStringLiteral(R"({"version":1.0,"items":[{"id":"m1","name":"重要","color":"#AA3300"}],"future":true})"), defaults},
        {QStringLiteral(R"({"version":2,"items":[]})"), defaults},
        {QStringLiteral(R"({"version":"1"})"), defaults},
        {QStringLiteral("[1]"), defaults},
        {QStringLiteral("坏"), defaults},
        {QString(), defaults},
        {QStringLiteral(R"({"version":1,"items":)") + QString(300, QLatin1Char('[')), defaults},
    };
    // Guards the first row. If decode dropped the marker, both sides of that comparison would lose
    // it alike and the row would pass without showing that anything was kept.
    ASSERT_EQ(MindMapNodeMarkerConfig::decode(kept).items.size(), 1);
    for (const auto &c : cases) {
        // The trace is cut to 60 characters because one row holds 300 brackets.
        SCOPED_TRACE(c.stored.left(60).toStdString());
        BookArchiveData payload = bookiotest::sampleArchive();
        payload.mindMapMarkerJson = c.stored;
        EXPECT_EQ(BookArchiveImportParser::_createBook(payload).mindMapMarkerJson, c.imported);
    }
}

TEST(ArchiveImportValidator, RefusesEachBrokenRuleWithItsMessage)
{
    using Edit = std::function<void(BookImportData &)>;
    // The reference in the return type matters: without it the lambda would return a copy and the
    // edits would never reach the data. It needs a foreshadow section with at least one item,
    // which the sample has.
    const auto foreshadow = [](BookImportData &d) -> BookArchiveForeshadowItemData & {
        return d.foreshadowData->items[0];
    };
    const struct {
        const char *name;
        Edit edit;
        const char *message;
    } cases[] = {
        {"the sample", [](BookImportData &) {}, "<none>"},
        // Book fields.
        {"a name of 41 visible characters", [](BookImportData &d) { d.book.name = QString(39, QChar(0x5B57)) + kWideGrapheme + "字"; },
         "书名超过40个字符"},
        {"a name of 40 visible characters", [](BookImportData &d) { d.book.name = QString(39, QChar(0x5B57)) + kWideGrapheme; },
         "<none>"},
        {"a name of one space", [](BookImportData &d) { d.book.name = QStringLiteral(" "); }, "书名不能为空"},
        {"a name of a byte-order mark", [](BookImportData &d) { d.book.name = QStringLiteral("\uFEFF"); }, "书名不能为空"},
        {"an empty author", [](BookImportData &d) { d.book.author.clear(); }, "<none>"},
        // The column holds as many code points as the visible limit: its storage check speaks first.
        {"an introduction of 601", [](BookImportData &d) { d.book.tag = QString(601, QChar(0x5B57)); },
         "简介包含过多组合字符，超过存储容量，原文未被截断"},
        // Quick input.
        {"two phrases", [](BookImportData &d) { d.book.quickInput = QStringLiteral("他说;她说"); }, "<none>"},
        {"a trailing separator", [](BookImportData &d) { d.book.quickInput = QStringLiteral("他说;"); }, "快捷输入不能为空"},
        {"a phrase of 41", [](BookImportData &d) { d.book.quickInput = QString(41, QChar(0x5B57)); }, "快捷输入超过40个字符"},
        // Structure.
        {"an outline of type 0", [](BookImportData &d) { d.book.outlineList[0]->type = 0; }, "大纲类型无效"},
        {"an outline of type 7", [](BookImportData &d) { d.book.outlineList[1]->type = 7; }, "大纲类型无效"},
        {"an outline title of 256",
         [](BookImportData &d) { d.book.outlineList[0]->title = QString(256, QChar(0x5B57)); },
         "大纲标题包含过多组合字符，超过存储容量，原文未被截断"},
        {"a chapter of type 1 in a volume", [](BookImportData &d) { d.book.volumeList[0]->chapterList[1]->type = 1; },
         "章节类型无效"},
        {"a chapter sort of 2^31", [](BookImportData &d) { d.book.chapterList[0]->sort = 2147483648LL; }, "章节排序无效"},
        {"a chapter sort of 2^31 - 1", [](BookImportData &d) { d.book.chapterList[0]->sort = 2147483647LL; }, "<none>"},
        {"a negative outline sort", [](BookImportData &d) { d.book.outlineList[0]->sort = -1; }, "大纲排序无效"},
        {"a blank chapter title", [](BookImportData &d) { d.book.chapterList[0]->title = QStringLiteral("\u3000"); },
         "章节标题不能为空"},
        {"a volume title of 41", [](BookImportData &d) { d.book.volumeList[1]->title = QString(41, QChar(0x5377)); },
         "分卷标题超过40个字符"},
        {"a negative volume sort", [](BookImportData &d) { d.book.volumeList[1]->sort = -1; }, "分卷排序无效"},
        // Characters.
        {"no character section", [](BookImportData &d) { d.characterData.reset(); }, "专用格式缺少角色数据区"},
        {"two groups of one reference",
         [](BookImportData &d) { d.characterData->groups << d.characterData->groups[0]; }, "角色分组引用重复"},
        {"outline index 2 of 2", [](BookImportData &d) { d.characterData->characters[0].outlineIndex = 2; },
         "角色大纲引用超出范围"},
        {"outline index 1 of 2", [](BookImportData &d) { d.characterData->characters[0].outlineIndex = 1; }, "<none>"},
        {"a group reference of no group", [](BookImportData &d) { d.characterData->characters[1].groupRef = "g9"; },
         "角色分组引用缺失"},
        {"enableMatch of the text true",
         [](BookImportData &d) { d.characterData->characters[0].aliases[0]["enableMatch"] = "true"; },
         "角色别名匹配状态无效"},
        {"enableMatch null", [](BookImportData &d) { d.characterData->characters[0].aliases[0]["enableMatch"] = nullptr; },
         "角色别名匹配状态无效"},
        {"an alias without a name", [](BookImportData &d) { d.characterData->characters[0].aliases[0].erase("name"); },
         "角色别名不能为空"},
        {"attribute sort 1.5", [](BookImportData &d) { d.characterData->characters[0].attributes[0]["sort"] = 1.5; },
         "角色属性排序无效"},
        {"attribute sort 2^31", [](BookImportData &d) { d.characterData->characters[0].attributes[0]["sort"] = 2147483648LL; },
         "角色属性排序无效"},
        {"a blank tag", [](BookImportData &d) { d.characterData->characters[0].tags << QStringLiteral(" "); },
         "角色标签不能为空"},
        {"a relation of a character with itself",
         [](BookImportData &d) { d.characterData->relations[0].characterBRef = QStringLiteral("c0"); }, "角色关系引用无效"},
        {"a colour of 17 units", [](BookImportData &d) { d.characterData->relations[0].color = QString(17, 'f'); },
         "角色关系颜色超过16个字符"},
        // Foreshadows.
        {"no foreshadow section", [](BookImportData &d) { d.foreshadowData.reset(); }, "专用格式缺少伏笔数据区"},
        {"status 1 without a plant",
         [foreshadow](BookImportData &d) {
             // All five plant fields are emptied together, with -1 as the hint for no position.
             // What remains is a consistent absence, so the refusal is about the status needing a
             // plant and not about a half-filled position.
             BookArchiveForeshadowItemData &f = foreshadow(d);
             f.plantChapterRef.clear();
             f.plantText.clear();
             f.plantPrefix.clear();
             f.plantSuffix.clear();
             f.plantOffsetHint = -1;
         },
         "伏笔埋下位置不能为空"},
        {"offset hint 10 without a reference",
         [foreshadow](BookImportData &d) {
             // With status 0 the need for a plant is out of the way and the snapshot check can
             // speak. A hint of 10 claims a place in a chapter, which cannot stand without the
             // chapter's reference.
             BookArchiveForeshadowItemData &f = foreshadow(d);
             f.status = 0;
             f.plantChapterRef.clear();
             f.plantOffsetHint = 10;
         },
         "伏笔埋下位置快照无效"},
        {"a prefix without a text",
         [foreshadow](BookImportData &d) {
             // Of the whole position just the sample's prefix is left. Context around a passage
             // means nothing without the passage, so this counts as incomplete data and not as no
             // position.
             BookArchiveForeshadowItemData &f = foreshadow(d);
             f.status = 0;
             f.plantChapterRef.clear();
             f.plantText.clear();
             f.plantSuffix.clear();
             f.plantOffsetHint = -1;
         },
         "伏笔埋下位置数据不完整"},
        {"a payoff in c5 of three chapters",
         [foreshadow](BookImportData &d) {
             // Without the volumes and with two chapters added, the book has exactly three
             // chapters, c0 to c2. The plant is moved to c0, which exists in any case, so that c5
             // is the one reference that can fail.
             d.book.volumeList.clear();
             d.book.chapterList << looseChapter("二") << looseChapter("三");
             BookArchiveForeshadowItemData &f = foreshadow(d);
             f.plantChapterRef = QStringLiteral("c0");
             f.payoffChapterRef = QStringLiteral("c5");
             f.payoffText = QStringLiteral("乙");
             f.payoffOffsetHint = 0;
         },
         "伏笔回收位置引用无效"},
        {"a payoff in c2 of three chapters",
         [foreshadow](BookImportData &d) {
             // The same book as in the case before, with the payoff in the last chapter that
             // exists. Counting starts at zero, so c2 is valid for three chapters.
             d.book.volumeList.clear();
             d.book.chapterList << looseChapter("二") << looseChapter("三");
             BookArchiveForeshadowItemData &f = foreshadow(d);
             f.plantChapterRef = QStringLiteral("c0");
             f.payoffChapterRef = QStringLiteral("c2");
             f.payoffText = QStringLiteral("乙");
             f.payoffOffsetHint = 0;
         },
         "<none>"},
        {"a status of 3", [foreshadow](BookImportData &d) { foreshadow(d).status = 3; }, "伏笔状态无效"},
        {"an empty note", [foreshadow](BookImportData &d) { foreshadow(d).note = QStringLiteral(" "); }, "伏笔内容不能为空"},
        {"a negative completion time", [foreshadow](BookImportData &d) { foreshadow(d).completedAt = -1; },
         "伏笔完成时间无效"},
        // Mind maps.
        {"no mind-map section", [](BookImportData &d) { d.mindMapData.reset(); }, "<none>"},
        {"a binding to o0 without outlines",
         [](BookImportData &d) {
             // Clearing the outlines would also leave the first character pointing at an outline
             // that is gone. Its index is set to -1, for no outline, so that the character check
             // does not refuse the data before the mind map is reached.
             d.book.outlineList.clear();
             d.characterData->characters[0].outlineIndex = -1;
             d.mindMapData->items = {mindMap(wideMindMap(1, R"(,"binding":{"type":"outline","targetRef":"o0"})"))};
         },
         "脑图节点绑定引用无效"},
        {"a binding to o0 with outlines",
         [](BookImportData &d) {
             // The same document as in the case before. Only the outlines of the sample make the
             // difference, which shows that bindings are checked against the book and not just for
             // their form.
             d.mindMapData->items = {mindMap(wideMindMap(1, R"(,"binding":{"type":"outline","targetRef":"o0"})"))};
         },
         "<none>"},
        {"a chapter binding to an outline reference",
         [](BookImportData &d) {
             // The outline o0 exists, yet the binding is refused: the kind of the reference has to
             // agree with the type of the binding.
             d.mindMapData->items = {mindMap(wideMindMap(1, R"(,"binding":{"type":"chapter","targetRef":"o0"})"))};
         },
         "脑图节点绑定引用无效"},
        {"1000 nodes", [](BookImportData &d) { d.mindMapData->items = {mindMap(wideMindMap(999))}; }, "<none>"},
        {"1001 nodes", [](BookImportData &d) { d.mindMapData->items = {mindMap(wideMindMap(1000))}; },
         "脑图节点数量或层级超过限制"},
        {"depth 32", [](BookImportData &d) { d.mindMapData->items = {mindMap(deepMindMap(32))}; }, "<none>"},
        {"depth 33", [](BookImportData &d) { d.mindMapData->items = {mindMap(deepMindMap(33))}; },
         "脑图节点数量或层级超过限制"},
        {"children as an object",
         [](BookImportData &d) {
             // An empty object holds no children, but the check is on the JSON type, so it is not
             // taken for an empty list.
             d.mindMapData->items = {mindMap(R"({"schemaVersion":1,"data":{"nodeData":{"id":"r","topic":"t","children":{}}}})")};
         },
         "脑图子节点结构无效"},
        {"the same node id in two maps",
         [](BookImportData &d) { d.mindMapData->items = {mindMap(wideMindMap(3)), mindMap(wideMindMap(3), "二")}; },
         "<none>"},
        {"the same node id twice in one map",
         [](BookImportData &d) {
             // Of n0, n1 and n2 the last is renamed to n1. Node ids have to be unique within a
             // map, while two maps may use the same ones, as the case before shows.
             d.mindMapData->items = {mindMap(QString(wideMindMap(3)).replace(R"("id":"n2")", R"("id":"n1")"))};
         },
         "脑图节点编号重复"},
        {"schema version 2",
         [](BookImportData &d) { d.mindMapData->items = {mindMap(QString(wideMindMap(1)).replace("1.0", "2"))}; },
         "脑图内容版本无效"},
        {"a document that is not JSON", [](BookImportData &d) { d.mindMapData->items = {mindMap("{")}; },
         "脑图内容版本无效"},
        {"a document nested 300 deep",
         [](BookImportData &d) {
             // The brackets are balanced and sit under a key of their own, so the text is
             // well-formed JSON and its nesting alone is at fault. The message is the one for a
             // document that cannot be read, the same as for a lone brace.
             d.mindMapData->items = {mindMap(QString(wideMindMap(1)).replace(R"("topic":"主")",
                                                                             R"("topic":"主","x":)" + QString(300, '[')
                                                                                 + QString(300, ']')))};
         },
         "脑图内容版本无效"},
        {"no root node",
         [](BookImportData &d) { d.mindMapData->items = {mindMap(R"({"schemaVersion":1,"data":{}})")}; },
         "脑图缺少中心节点"},
        {"a document over 2 MiB",
         [](BookImportData &d) {
             // The filler alone is 2 × 1024 × 1024 characters, so the JSON around it takes the
             // document over the limit. It sits under its own key because a long topic would bring
             // the topic's limit into play.
             d.mindMapData->items = {mindMap(QString(wideMindMap(1)).replace(R"("topic":"主")",
                                                                             R"("topic":"主","pad":")"
                                                                                 + QString(2'097'152, 'x') + "\""))};
         },
         "脑图内容超过大小限制"},
        {"a node topic of 501", [](BookImportData &d) {
             // One character over the limit of 500, in a document that is otherwise small and
             // valid.
             d.mindMapData->items = {mindMap(QString(wideMindMap(1)).replace(R"("topic":"主")",
                                                                             R"("topic":")" + QString(501, QChar(0x5B57)) + "\""))};
         },
         "脑图节点文字超过500个字符"},
        {"a blank mind-map title", [](BookImportData &d) { d.mindMapData->items[0].title = QStringLiteral("  "); },
         "脑图标题不能为空"},
    };
    // Built once for all cases, so nothing a case does may reach it. The first row, which edits
    // nothing, shows that this starting point passes; without that the messages below it would
    // prove little.
    const BookImportData valid = importDataOf(bookiotest::sampleArchive());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BookImportData data = valid;
        // The records are shared with `valid`: edits go to copies.
        for (ChapterEntityPtr &chapter : data.book.outlineList) chapter = std::make_shared<ChapterEntity>(*chapter);
        for (ChapterEntityPtr &chapter : data.book.chapterList) chapter = std::make_shared<ChapterEntity>(*chapter);
        // A volume needs two levels of copying, since a copied VolumeEntity still points at the
        // same chapters. The volume has to be replaced first: swapping the chapters before that
        // would change the list inside the volume that `valid` holds.
        for (VolumeEntityPtr &volume : data.book.volumeList) {
            volume = std::make_shared<VolumeEntity>(*volume);
            for (ChapterEntityPtr &chapter : volume->chapterList) chapter = std::make_shared<ChapterEntity>(*chapter);
        }
        c.edit(data);
        EXPECT_EQ(validationOf(data), QString::fromUtf8(c.message));
    }
}

// Two separate steps are covered. Line ends become \n everywhere, and one leading byte-order mark
// goes in any text. Blank space at the start goes only when a marker comes right after it.
TEST(ImportNormalizer, NormalisesTheRawTextOnlyInFrontOfAMarker)
{
    // "\n\n\t第一章\r第二行" keeps its blank lines and its tab, since no marker follows, but its \r
    // becomes \n. The wide space U+3000 is not among the characters skipped in front of a marker,
    // so that text stays as it is. Text of nothing but blanks and the empty text come back
    // unchanged.
    const struct {
        QString text;
        QString normalized;
    } cases[] = {
        {QStringLiteral("\r\n\r\n  ###VREK-BOOK-ARCHIVE###\r\n#VREK"), QStringLiteral("###VREK-BOOK-ARCHIVE###\n#VREK")},
        {QStringLiteral("\n\n\t第一章\r第二行"), QStringLiteral("\n\n\t第一章\n第二行")},
        {QStringLiteral("\uFEFF###书籍信息###\n书名：长夜"), QStringLiteral("###书籍信息###\n书名：长夜")},
        {QStringLiteral("\uFEFF \t\n ###书籍信息###"), QStringLiteral("###书籍信息###")},
        {QStringLiteral("\uFEFF\uFEFF正文"), QStringLiteral("\uFEFF正文")}, // one mark only
        {QStringLiteral("\u3000###书籍信息###"), QStringLiteral("\u3000###书籍信息###")},
        {QStringLiteral(" \n  "), QStringLiteral(" \n  ")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(BookImportNormalizer::normalizeContent(c.text), c.normalized);
    }
}

// The counterpart of the validator's test: values that an archive is refused for, such as a blank
// title or a bad sort, are replaced here. Excess length is the exception and is refused in both.
TEST(ImportNormalizer, LooseFormatsGetDefaultsAndKeepTheirLimits)
{
    BookImportData data = looseData(BookImportFormat::legacyDedicatedText);
    data.book.name = QStringLiteral("   ");
    data.book.author = QStringLiteral(" 某人 ");
    // Split at the semicolons, each phrase is trimmed and the blank one in the middle is dropped,
    // which gives a;b.
    data.book.quickInput = QStringLiteral(" a ; ; b ");
    // Outline types 9 and 0 both become 6, while 3 is valid and stays. A byte-order mark counts as
    // a blank title and gets the default name. The sort of -1 is replaced by the outline's place
    // in the list, counted from one, here 3.
    data.book.outlineList << looseChapter(QStringLiteral("甲"), 9, 1) << looseChapter(QStringLiteral(" 乙 "), 0, 2)
                          << looseChapter(QStringLiteral("\uFEFF"), 3, -1);
    // Three repairs in one record: the line break in the title becomes a space, type 4 becomes 0
    // and the sort, one past the largest allowed value, becomes the position 1.
    data.book.chapterList << looseChapter(QStringLiteral("第一\n章"), 4, 2147483648LL);
    auto volume = std::make_shared<VolumeEntity>();
    volume->id = QStringLiteral("v");
    volume->title = QString();
    volume->sort = -5;
    // The first chapter's sort of 3 is valid and stays; the second has -1 and gets its position 2.
    // The replacement is the place in the volume and not the next free number, so the sorts need
    // not rise along the list.
    volume->chapterList << looseChapter(QStringLiteral("卷中"), 0, 3) << looseChapter(QString(), 0, -1);
    data.book.volumeList << volume;

    const BookImportPreparation prepared = BookImportNormalizer::prepareForWrite(data);
    // Folding a line break inside a title and filling in a default name do not count as moving a
    // title.
    EXPECT_EQ(prepared.movedTitleCount, 0);
    const BookEntity &book = prepared.data.book;
    EXPECT_EQ(book.name.value(), QStringLiteral("未命名"));
    EXPECT_EQ(book.author, QStringLiteral(" 某人 ")); // checked, not changed
    EXPECT_EQ(book.quickInput, QStringLiteral("a;b"));
    const auto row = [](const ChapterEntityPtr &c) {
        return c->title.value() + QLatin1Char('/') + QString::number(c->type) + QLatin1Char('/') + QString::number(c->sort);
    };
    ASSERT_EQ(book.outlineList.size(), 3);
    EXPECT_EQ(row(book.outlineList[0]), QStringLiteral("甲/6/1"));
    EXPECT_EQ(row(book.outlineList[1]), QStringLiteral(" 乙 /6/2")); // a title with text keeps its spaces
    EXPECT_EQ(row(book.outlineList[2]), QStringLiteral("未命名大纲/3/3"));
    EXPECT_EQ(row(book.chapterList[0]), QStringLiteral("第一 章/0/1")); // a title field's one line
    EXPECT_EQ(book.volumeList[0]->title.value(), QStringLiteral("未命名分卷"));
    EXPECT_EQ(book.volumeList[0]->sort, 1);
    EXPECT_EQ(row(book.volumeList[0]->chapterList[0]), QStringLiteral("卷中/0/3"));
    EXPECT_EQ(row(book.volumeList[0]->chapterList[1]), QStringLiteral("未命名章节/0/2"));
    // The caller's records are as they were.
    EXPECT_EQ(row(data.book.outlineList[0]), QStringLiteral("甲/9/1"));
    EXPECT_EQ(data.book.volumeList[0]->title.value(), QString());

    // Limits: refused with the limit's message, never cut.
    const QString long255 = QString(255, QChar(0x5B57));
    using Edit = std::function<void(BookImportData &)>;
    // One wording serves for visible length and for storage, with the field's own limit in it: 255
    // for chapter and outline titles, 40 for the book name, author, volume title and phrase, 600
    // for the introduction. Phrases are measured after trimming, so 40 characters with a space on
    // either side pass.
    const struct {
        const char *name;
        Edit edit;
        const char *message;
    } cases[] = {
        {"a title of 255", [&long255](BookImportData &d) { d.book.chapterList << looseChapter(long255); }, "<none>"},
        {"a title of 256", [&long255](BookImportData &d) { d.book.chapterList << looseChapter(long255 + "字"); },
         "导入文本超过255个可见字符或存储容量，原文未被截断"},
        {"an outline title of 256",
         [](BookImportData &d) { d.book.outlineList << looseChapter(QString(256, QChar(0x5B57)), 1); },
         "导入文本超过255个可见字符或存储容量，原文未被截断"},
        {"a phrase of 41", [](BookImportData &d) { d.book.quickInput = QStringLiteral("a;") + QString(41, QChar(0x5B57)); },
         "导入文本超过40个可见字符或存储容量，原文未被截断"},
        {"a phrase of 40 with spaces", [](BookImportData &d) { d.book.quickInput = " " + QString(40, QChar(0x5B57)) + " "; },
         "<none>"},
        {"a name of 41", [](BookImportData &d) { d.book.name = QString(41, QChar(0x5B57)); },
         "导入文本超过40个可见字符或存储容量，原文未被截断"},
        {"an author of 41", [](BookImportData &d) { d.book.author = QString(41, QChar(0x5B57)); },
         "导入文本超过40个可见字符或存储容量，原文未被截断"},
        {"a volume title of 41",
         [](BookImportData &d) {
             auto v = std::make_shared<VolumeEntity>();
             v->id = QStringLiteral("v");
             v->title = QString(41, QChar(0x5377));
             d.book.volumeList << v;
         },
         "导入文本超过40个可见字符或存储容量，原文未被截断"},
        {"an introduction of 601", [](BookImportData &d) { d.book.tag = QString(601, QChar(0x5B57)); },
         "导入文本超过600个可见字符或存储容量，原文未被截断"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh data for each case, so unlike in the validator's test there are no shared records
        // to copy before the edit.
        BookImportData edited = looseData();
        c.edit(edited);
        EXPECT_EQ(preparationError(edited), QString::fromUtf8(c.message));
    }

    // The catalogue's one-title check.
    EXPECT_FALSE(BookImportNormalizer::normalizeChapterTitle(*looseChapter(long255)));
    // The chapter is a temporary, but its pointer lives until the whole call is over, so the
    // reference passed on stays valid. The limit and the wording are those of the full
    // preparation, which keeps the one-title check in line with it.
    EXPECT_EQ(formatErrorOf([&long255] { BookImportNormalizer::normalizeChapterTitle(*looseChapter(long255 + "字")); }),
              QStringLiteral("导入文本超过255个可见字符或存储容量，原文未被截断"));
}

// The format alone picks the route: archive data is validated and passed on, and gets none of the
// loose defaults. The sample is valid, so any difference after the preparation would be a change
// made on the way.
TEST(ImportNormalizer, ArchivesGoThroughTheValidatorUnchanged)
{
    BookImportData data = importDataOf(bookiotest::sampleArchive());
    const BookImportPreparation prepared = BookImportNormalizer::prepareForWrite(data);
    EXPECT_EQ(prepared.data.book.name.value(), data.book.name.value());
    EXPECT_EQ(prepared.data.book.quickInput, data.book.quickInput);
    EXPECT_EQ(prepared.data.characterData, data.characterData);
    // A loose format's default is not an archive's: a blank name is refused.
    data.book.name = QStringLiteral("   ");
    EXPECT_EQ(preparationError(data), QStringLiteral("书名不能为空"));
}

// Entries without a usable reference are dropped, while kept ones have their blank names, bad
// indexes and unknown groups repaired. References are settled first, as groups decide which group
// references hold and characters decide which relations do.
TEST(ImportNormalizer, LooseCharacterDataKeepsWhatCanBeStored)
{
    BookArchiveCharacterData in;
    const auto group = [](const QString &ref, const QString &name, qint64 sort) {
        BookArchiveCharacterGroupData g;
        g.ref = ref;
        g.name = name;
        g.sort = sort;
        return g;
    };
    // References are compared after trimming, so " g0 " and "g0" are the same and the first one
    // wins. The group with an empty reference goes, since nothing could point to it. A blank name
    // is no reason to drop g1: it gets the default name and keeps its sort of 5.
    in.groups << group(" g0 ", " 主角团 ", -1) << group("g0", "重复", 1) << group("", "无引用", 1) << group("g1", " ", 5);
    // Every character starts with a sort and an outline index that cannot be kept, so the results
    // show the replacement values for both.
    const auto character = [](const QString &ref, const QString &groupRef, const QString &name) {
        BookArchiveCharacterItemData c;
        c.ref = ref;
        c.groupRef = groupRef;
        c.name = name;
        c.sort = -3;
        c.outlineIndex = 5;
        return c;
    };
    BookArchiveCharacterItemData lin = character(" k0", "g0", " 林 ");
    // The tags are trimmed before they are compared: " 主角 " and "主角" become one, the empty tag is
    // dropped and two are left in their first order.
    lin.tags << " 主角 " << "" << "主角" << "剑客";
    // The first alias has no id and gets import-alias-0; its enableMatch is the number 0, not a
    // boolean, and so becomes true. The second has a blank name and is dropped. The third keeps
    // its real false, and its id is trimmed to b.
    lin.aliases << core::Json::parse(R"({"name":" 小林 ","enableMatch":0})") << core::Json::parse(R"({"id":"a","name":" "})")
                << core::Json::parse(R"({"id":" b ","name":"阿林","enableMatch":false})");
    // The number 18 is stored as the text "18" and null as an empty text. An attribute without an
    // input type becomes single. The one with an empty name is dropped, even though it has an id.
    lin.attributes << core::Json::parse(R"({"name":"年龄","value":18})") << core::Json::parse(R"({"id":"x","name":""})")
                   << core::Json::parse(R"({"id":"h","name":"身高","inputType":" multi ","value":null,"sort":9})");
    // The second k0 repeats a reference and the last character has none, so both go. k1 stays: its
    // group g9 does not exist, which empties the group reference, and its blank name gets the
    // default.
    in.characters << lin << character("k0", "", "重复") << character("k1", "g9", "") << character("", "", "无引用");
    const auto relation = [](const QString &a, const QString &b) {
        BookArchiveCharacterRelationData r;
        r.characterARef = a;
        r.characterBRef = b;
        return r;
    };
    // Just the first pair survives. The others join k1 with itself, name the unknown k9, or leave
    // one side empty.
    in.relations << relation("k0", "k1") << relation("k1", "k1") << relation("k0", "k9") << relation("", "k1");

    const BookArchiveCharacterData out = BookImportNormalizer::_normalizeLooseCharacterData(in, 2);
    ASSERT_EQ(out.groups.size(), 2);
    EXPECT_EQ(out.groups[0].ref, QStringLiteral("g0"));
    EXPECT_EQ(out.groups[0].name, QStringLiteral("主角团"));
    EXPECT_EQ(out.groups[0].sort, 1);
    EXPECT_EQ(out.groups[1].name, QStringLiteral("未命名分组"));
    EXPECT_EQ(out.groups[1].sort, 5);
    ASSERT_EQ(out.characters.size(), 2);
    const BookArchiveCharacterItemData &k0 = out.characters[0];
    EXPECT_EQ(k0.ref, QStringLiteral("k0"));
    EXPECT_EQ(k0.groupRef, QStringLiteral("g0"));
    EXPECT_EQ(k0.name, QStringLiteral("林"));
    EXPECT_EQ(k0.tags, (QStringList{"主角", "剑客"}));
    // Index 5 does not fit the count of 2 given to the call, so the link is removed and not moved
    // to another outline.
    EXPECT_EQ(k0.outlineIndex, -1);
    EXPECT_EQ(k0.sort, 1);
    EXPECT_EQ(k0.aliases,
              (QList<core::Json>{core::Json::parse(R"({"id":"import-alias-0","name":"小林","enableMatch":true})"),
                                 core::Json::parse(R"({"id":"b","name":"阿林","enableMatch":false})")}));
    // The sort is the place in the incoming list, counted from zero: the height was third and gets
    // 2, although it is now second and came with a valid 9. Groups and characters differ, as they
    // count from one.
    EXPECT_EQ(k0.attributes,
              (QList<core::Json>{
                  core::Json::parse(R"({"id":"import-attribute-0","name":"年龄","value":"18","inputType":"single","sort":0})"),
                  core::Json::parse(R"({"id":"h","name":"身高","value":"","inputType":"multi","sort":2})")}));
    EXPECT_EQ(out.characters[1].groupRef, QString());
    EXPECT_EQ(out.characters[1].name, QStringLiteral("未命名角色"));
    // k1 was third in the input, behind the repeated k0. The position counts dropped entries too,
    // so the sort is 3 and not 2.
    EXPECT_EQ(out.characters[1].sort, 3);
    // Only the relation between two different kept characters stays.
    ASSERT_EQ(out.relations.size(), 1);
    EXPECT_EQ(out.relations[0].characterARef, QStringLiteral("k0"));
    EXPECT_EQ(out.relations[0].characterBRef, QStringLiteral("k1"));

    // Limits still refuse.
    BookArchiveCharacterData tooLong;
    // One character over the limit of 100 for a character's name. Such an entry is neither cut nor
    // left out: the whole import is refused.
    tooLong.characters << character("k", "", QString(101, QChar(0x6797)));
    EXPECT_EQ(formatErrorOf([&tooLong] { BookImportNormalizer::_normalizeLooseCharacterData(tooLong, 0); }),
              QStringLiteral("导入文本超过100个可见字符或存储容量，原文未被截断"));

    // Through the preparation, for a text import that carries such data.
    BookImportData data = looseData();
    data.characterData = in;
    // This book has no outlines at all, where the direct call was given 2. Index 5 is out of range
    // either way, so the same result can be expected.
    EXPECT_EQ(BookImportNormalizer::prepareForWrite(data).data.characterData, out);
}
