/*
 * Walks a parsed archive once, from the book's own fields through outlines, chapters and volumes
 * to characters, foreshadows and mind maps, and throws at the first value that breaks a rule.
 * Nothing is repaired or trimmed on the way, so data that passes can be used exactly as it came.
 * Order matters for references: the refs of groups are gathered before the characters that name
 * them, those of characters before the relations, and the chapter and outline refs are derived
 * from list positions before foreshadows and mind maps are read. Nearly all text goes through
 * _validateText and all refusals end in refuseImport.
 */
#include "utils/book_io/book_archive_import_validator.h"

#include "entity/book_archive/book_archive_json_reading.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/business_text.h"
#include "utils/format_error.h"
#include "utils/mind_map/mind_map_document_util.h"

#include <limits>

namespace {

// The largest sort accepted is 2147483647, so a sort that passes fits a signed 32-bit integer.
constexpr qint64 kArchiveMaxSort = std::numeric_limits<qint32>::max();

// Ends the whole validation by exception. Callers rely on that: after a failed check they have no
// else branch and go straight on to use the iterator or optional just tested.
[[noreturn]] void refuseImport(const QString &message)
{
    throw FormatError(message);
}

// Both ends are included: 0 and 2147483647 pass, -1 and 2147483648 do not.
bool isArchiveSort(qint64 value)
{
    return value >= 0 && value <= kArchiveMaxSort;
}

// A value read as text: missing and null are the empty text, a text is itself, any
// other value its JSON form.
QString archiveValueText(const core::Json &object, const char *key)
{
    const core::Json *value = bookarchivejson::present(object, key);
    return value ? bookarchivejson::textFormOf(*value) : QString();
}

BookArchiveTextRule technicalRule(bool allowEmpty)
{
    BookArchiveTextRule rule;
    rule.allowEmpty = allowEmpty;
    rule.technical = true;
    return rule;
}

// Without a storage key the optional stays unset and the general limits apply. That is the case
// for texts kept inside a larger value, such as alias names, tags and single quick input phrases.
BookArchiveTextRule visibleRule(bool allowEmpty, const char *storageKey = nullptr)
{
    BookArchiveTextRule rule;
    rule.allowEmpty = allowEmpty;
    if (storageKey) rule.storageKey = QString::fromLatin1(storageKey);
    return rule;
}

// The walk of one mind map's node tree: the nodes counted and their ids, fresh for each
// document.
struct MindMapNodeWalk {
    // Held by reference, so both sets must outlive the walk; they belong to the caller that
    // started the validation.
    const QSet<QString> &chapterRefs;
    const QSet<QString> &outlineRefs;
    int nodes = 0;
    QSet<QString> ids;

    // Goes depth first and checks a node completely before its children. The count and the ids are
    // shared by the whole tree, so two nodes in different branches may not have the same id
    // either.
    void visit(const core::Json &node, int depth)
    {
        static const QString tooLarge = QStringLiteral("脑图节点数量或层级超过限制");
        // Tested on entry, which bounds the recursion: a node at kMaxDepth is still accepted and a
        // child of it is refused before anything of it is read.
        if (depth > MindMapDocumentUtil::kMaxDepth) refuseImport(tooLarge);
        // Counted before the other checks, so exactly kMaxNodes nodes pass and the next one stops
        // the walk before its id is stored.
        if (++nodes > MindMapDocumentUtil::kMaxNodes) refuseImport(tooLarge);
        const QString id = archiveValueText(node, "id");
        BookArchiveImportValidator::_validateText(id, QStringLiteral("脑图节点编号"), 64, technicalRule(false));
        if (ids.contains(id)) refuseImport(QStringLiteral("脑图节点编号重复"));
        ids.insert(id);
        BookArchiveImportValidator::_validateText(archiveValueText(node, "topic"), QStringLiteral("脑图节点文字"), 500);
        // A binding is optional: only one that is an object is checked, and then its target must
        // exist in this book.
        const auto binding = node.find("binding");
        if (binding != node.end() && binding->is_object()) {
            const QString type = archiveValueText(*binding, "type");
            const QString target = archiveValueText(*binding, "targetRef");
            // The type picks the set to search. With two outlines and one volume of two chapters,
            // "outline" with "o1" and "chapter" with "v0c1" pass, while "outline" with "v0c1" or
            // with "o2" is refused.
            const bool known = (type == QLatin1String("outline") && outlineRefs.contains(target))
                               || (type == QLatin1String("chapter") && chapterRefs.contains(target));
            if (!known) refuseImport(QStringLiteral("脑图节点绑定引用无效"));
        }
        const core::Json *children = bookarchivejson::present(node, "children");
        // Missing and null children both make the node a leaf, which ends this branch of the
        // recursion.
        if (!children) return;
        if (!children->is_array()) refuseImport(QStringLiteral("脑图子节点结构无效"));
        // All siblings are checked for their shape before the first is entered, so visit receives
        // nothing but objects; the root is checked the same way by the caller.
        for (const core::Json &child : *children)
            if (!child.is_object()) refuseImport(QStringLiteral("脑图子节点结构无效"));
        for (const core::Json &child : *children) visit(child, depth + 1);
    }
};

// The guards build on each other: the size is limited before the text is converted, the nesting
// before it is parsed, and the shape before the tree is walked.
void validateMindMapDocument(const QString &documentJson, const QSet<QString> &chapterRefs,
                             const QSet<QString> &outlineRefs)
{
    if (BusinessText::bytes(documentJson) > MindMapDocumentUtil::kMaxDocumentBytes)
        refuseImport(QStringLiteral("脑图内容超过大小限制"));
    const QString badVersion = QStringLiteral("脑图内容版本无效");
    const QByteArray utf8 = documentJson.toUtf8();
    // Nothing of a mind map nests this deep; reading and writing JSON recurse per level.
    if (BookArchiveCodec::_firstTooDeepJson(utf8, BookArchiveCodec::kMaxJsonNesting) >= 0) refuseImport(badVersion);
    // The last argument turns off the parser's exceptions. Broken JSON then gives a discarded
    // value, which the next line turns into the same FormatError as any other bad document.
    const core::Json document = core::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) refuseImport(badVersion);
    const auto version = document.find("schemaVersion");
    // Numbers compare by value, so 1 and 1.0 are both accepted, while the text "1" is not a number
    // and is refused.
    if (version == document.end() || !version->is_number() || *version != 1) refuseImport(badVersion);
    BookArchiveImportValidator::_validateText(archiveValueText(document, "template"), QStringLiteral("脑图模板"), 50,
                                              technicalRule(true));
    BookArchiveImportValidator::_validateText(archiveValueText(document, "style"), QStringLiteral("脑图样式"), 50,
                                              technicalRule(true));
    // The centre node is found at data.nodeData. Both levels must be objects, since the walk reads
    // the root without checking its type again.
    const auto data = document.find("data");
    if (data == document.end() || !data->is_object()) refuseImport(QStringLiteral("脑图缺少中心节点"));
    const auto root = data->find("nodeData");
    if (root == data->end() || !root->is_object()) refuseImport(QStringLiteral("脑图缺少中心节点"));
    // The centre node is depth 1, so kMaxDepth counts its level too. As each document gets its own
    // walk, two mind maps may use the same node ids.
    MindMapNodeWalk walk{chapterRefs, outlineRefs, 0, {}};
    walk.visit(*root, 1);
}

// Aliases are still raw JSON here. A missing or null id or name reads as empty text and is refused
// for that, while a number passes by its JSON form: an id of 12 is checked as "12".
void validateCharacterAliases(const QList<core::Json> &aliases)
{
    for (const core::Json &alias : aliases) {
        BookArchiveImportValidator::_validateText(archiveValueText(alias, "id"), QStringLiteral("角色别名编号"), 64,
                                                  technicalRule(false));
        BookArchiveImportValidator::_validateText(archiveValueText(alias, "name"), QStringLiteral("角色别名"), 100,
                                                  visibleRule(false));
        // The flag may be left out, but once the key is there it must be a real boolean; null, 0
        // and "true" are refused.
        const auto enableMatch = alias.find("enableMatch");
        if (enableMatch != alias.end() && !enableMatch->is_boolean())
            refuseImport(QStringLiteral("角色别名匹配状态无效"));
    }
}

void validateCharacterAttributes(const QList<core::Json> &attributes)
{
    for (const core::Json &attribute : attributes) {
        BookArchiveImportValidator::_validateText(archiveValueText(attribute, "id"), QStringLiteral("角色属性编号"), 64,
                                                  technicalRule(false));
        BookArchiveImportValidator::_validateText(archiveValueText(attribute, "name"), QStringLiteral("角色属性名称"),
                                                  50, visibleRule(false));
        BookArchiveImportValidator::_validateText(archiveValueText(attribute, "inputType"),
                                                  QStringLiteral("角色属性输入类型"), 20, technicalRule(false));
        // Looked up with find, not through present, so a missing sort is skipped but an explicit
        // null is refused below.
        const auto sort = attribute.find("sort");
        if (sort == attribute.end()) continue;
        bool valid = false;
        // The unsigned test comes first because is_number_integer is true for unsigned numbers as
        // well. Comparing as unsigned avoids turning a value above the signed 64-bit range into a
        // negative one. A fraction, and even 1.0, matches neither branch and leaves valid false.
        if (sort->is_number_unsigned()) valid = sort->get<std::uint64_t>() <= std::uint64_t(kArchiveMaxSort);
        else if (sort->is_number_integer()) valid = isArchiveSort(sort->get<std::int64_t>());
        if (!valid) refuseImport(QStringLiteral("角色属性排序无效"));
    }
}

// Both ends must name characters of this archive and must differ, so a character cannot be related
// to itself. Refs are compared exactly, without trimming.
void validateCharacterRelations(const QList<BookArchiveCharacterRelationData> &relations,
                                const QSet<QString> &characterRefs)
{
    for (const BookArchiveCharacterRelationData &relation : relations) {
        if (!characterRefs.contains(relation.characterARef) || !characterRefs.contains(relation.characterBRef)
            || relation.characterARef == relation.characterBRef)
            refuseImport(QStringLiteral("角色关系引用无效"));
        const QString label = QStringLiteral("角色关系称谓");
        BookArchiveImportValidator::_validateText(relation.aToBLabel, label, 100,
                                                  visibleRule(true, "tb_book_character_relation.a_to_b_label"));
        BookArchiveImportValidator::_validateText(relation.bToALabel, label, 100,
                                                  visibleRule(true, "tb_book_character_relation.b_to_a_label"));
        BookArchiveImportValidator::_validateText(relation.description, QStringLiteral("角色关系说明"), 2000,
                                                  visibleRule(true, "tb_book_character_relation.description"));
        BookArchiveImportValidator::_validateText(relation.color, QStringLiteral("角色关系颜色"), 16,
                                                  technicalRule(true));
    }
}

} // namespace

// Checks in a fixed order: storage limits, then emptiness, then length. A text that breaks several
// rules is reported for the first of them. The limit itself is allowed: 40 characters pass a limit
// of 40.
void BookArchiveImportValidator::_validateText(const QString &text, const QString &label, int limit,
                                               const BookArchiveTextRule &rule)
{
    if (!rule.technical) {
        if (const std::optional<QString> refusal = BusinessText::validateStorage(text, label, rule.storageKey))
            refuseImport(*refusal);
    }
    // Emptiness is judged on the trimmed text, so a title of spaces counts as empty, but the
    // length below is that of the text with its spaces.
    if (!rule.allowEmpty && BookFileNameUtil::trim(text).isEmpty()) refuseImport(label + QStringLiteral("不能为空"));
    // The two measures differ for characters outside the basic plane, which take two UTF-16 units:
    // a technical limit of 64 holds only 32 of them.
    const qsizetype measure = rule.technical ? text.size() : BusinessText::length(text);
    if (measure > limit) refuseImport(label + QStringLiteral("超过") + QString::number(limit) + QStringLiteral("个字符"));
}

void BookArchiveImportValidator::_validateSort(qint64 value, const QString &label)
{
    if (!isArchiveSort(value)) refuseImport(label + QStringLiteral("无效"));
}

void BookArchiveImportValidator::_validateQuickInput(const QString &text)
{
    // Needed before the split: splitting an empty text gives one empty phrase, which would be
    // refused although having no quick input is allowed.
    if (text.isEmpty()) return;
    const QString label = QStringLiteral("快捷输入");
    if (const std::optional<QString> refusal =
            BusinessText::validateStorage(text, label, QStringLiteral("tb_book.quick_input")))
        refuseImport(*refusal);
    // The storage limit applied to the joined text; here each phrase gets its own limit. The split
    // keeps empty parts, so "a;b" passes but "a;;b" and "a;" are refused for an empty phrase.
    for (const QString &phrase : text.split(QLatin1Char(';'))) _validateText(phrase, label, 40, visibleRule(false));
}

// Outlines and chapters share one entity and one title column; the type tells them apart. An
// outline must have a type from 1 to 6 and a chapter 0, so neither passes in the other's list.
void BookArchiveImportValidator::_validateChapter(const ChapterEntity &chapter, bool outline)
{
    if (outline) {
        _validateText(chapter.title.value(), QStringLiteral("大纲标题"), 255, visibleRule(false, "tb_book_chapter.title"));
        if (chapter.type < 1 || chapter.type > 6) refuseImport(QStringLiteral("大纲类型无效"));
        _validateSort(chapter.sort, QStringLiteral("大纲排序"));
        return;
    }
    _validateText(chapter.title.value(), QStringLiteral("章节标题"), 255, visibleRule(false, "tb_book_chapter.title"));
    if (chapter.type != 0) refuseImport(QStringLiteral("章节类型无效"));
    _validateSort(chapter.sort, QStringLiteral("章节排序"));
}

// Runs in three steps, each using the refs of the one before: groups, characters, relations. A
// missing or repeated ref would leave it unclear which record is meant, so both are refused.
void BookArchiveImportValidator::_validateCharacters(const BookArchiveCharacterData &section, qsizetype outlineCount)
{
    QSet<QString> groupRefs;
    for (const BookArchiveCharacterGroupData &group : section.groups) {
        _validateText(group.ref, QStringLiteral("角色分组引用"), 64, technicalRule(false));
        if (groupRefs.contains(group.ref)) refuseImport(QStringLiteral("角色分组引用重复"));
        groupRefs.insert(group.ref);
        _validateText(group.name, QStringLiteral("角色分组名称"), 30, visibleRule(false, "tb_book_character_group.name"));
        if (!isArchiveSort(group.sort)) refuseImport(QStringLiteral("角色分组排序无效"));
    }
    QSet<QString> characterRefs;
    for (const BookArchiveCharacterItemData &character : section.characters) {
        _validateText(character.ref, QStringLiteral("角色引用"), 64, technicalRule(false));
        if (characterRefs.contains(character.ref)) refuseImport(QStringLiteral("角色引用重复"));
        characterRefs.insert(character.ref);
        // An empty groupRef means the character belongs to no group; any other must be one of the
        // groups above.
        if (!character.groupRef.isEmpty() && !groupRefs.contains(character.groupRef))
            refuseImport(QStringLiteral("角色分组引用缺失"));
        _validateText(character.name, QStringLiteral("角色名称"), 100, visibleRule(false, "tb_book_character.name"));
        _validateText(character.summary, QStringLiteral("角色简介"), 300, visibleRule(true, "tb_book_character.summary"));
        _validateText(character.highlightColor, QStringLiteral("角色高亮颜色"), 16, technicalRule(true));
        if (!isArchiveSort(character.sort)) refuseImport(QStringLiteral("角色排序无效"));
        // -1 stands for no outline. With three outlines -1, 0, 1 and 2 pass; with none, only -1
        // does.
        if (character.outlineIndex < -1 || character.outlineIndex >= outlineCount)
            refuseImport(QStringLiteral("角色大纲引用超出范围"));
        validateCharacterAliases(character.aliases);
        for (const QString &tag : character.tags) _validateText(tag, QStringLiteral("角色标签"), 20, visibleRule(false));
        validateCharacterAttributes(character.attributes);
    }
    // Checked after the loop, when the set is complete, so a relation may name characters from
    // anywhere in the list.
    validateCharacterRelations(section.relations, characterRefs);
}

// An anchor has three valid forms: linked to a chapter, with text and an offset from 0; a snapshot
// alone, with text and the offset -1; or wholly empty, again with -1. The lengths are checked
// first, whichever form it is.
void BookArchiveImportValidator::_validateForeshadowAnchor(const QString &reference, const QSet<QString> &chapterRefs,
                                                           const QString &label, qint64 offsetHint,
                                                           const QString &prefix, const QString &suffix,
                                                           const QString &text)
{
    _validateText(text, label + QStringLiteral("原文快照"), 500, technicalRule(true));
    _validateText(prefix, label + QStringLiteral("前文"), 200, technicalRule(true));
    _validateText(suffix, label + QStringLiteral("后文"), 200, technicalRule(true));
    if (!reference.isEmpty()) {
        // For example "c0" with the text "abc" and offset 0 passes. The same with offset -1, with
        // blank text, or with a ref the book does not have is refused.
        if (!chapterRefs.contains(reference) || BookFileNameUtil::trim(text).isEmpty() || offsetHint < 0)
            refuseImport(label + QStringLiteral("引用无效"));
        return;
    }
    // No chapter is linked, so there is no place for an offset to count from and only -1 is valid.
    // The texts before and after may be there or not.
    if (!text.isEmpty()) {
        if (offsetHint != -1) refuseImport(label + QStringLiteral("快照无效"));
        return;
    }
    // Without a ref and a text, context or an offset left behind would describe a place that
    // cannot be found.
    if (!prefix.isEmpty() || !suffix.isEmpty() || offsetHint != -1) refuseImport(label + QStringLiteral("数据不完整"));
}

void BookArchiveImportValidator::_validateForeshadows(const BookArchiveForeshadowData &section,
                                                      const QSet<QString> &chapterRefs)
{
    const QString plant = QStringLiteral("伏笔埋下位置");
    for (const BookArchiveForeshadowItemData &item : section.items) {
        _validateText(item.title, QStringLiteral("伏笔标题"), 100, visibleRule(true, "tb_book_foreshadow.title"));
        _validateText(item.note, QStringLiteral("伏笔内容"), 2000, visibleRule(false, "tb_book_foreshadow.note"));
        if (item.status < 0 || item.status > 2) refuseImport(QStringLiteral("伏笔状态无效"));
        _validateForeshadowAnchor(item.plantChapterRef, chapterRefs, plant, item.plantOffsetHint, item.plantPrefix,
                                  item.plantSuffix, item.plantText);
        _validateForeshadowAnchor(item.payoffChapterRef, chapterRefs, QStringLiteral("伏笔回收位置"),
                                  item.payoffOffsetHint, item.payoffPrefix, item.payoffSuffix, item.payoffText);
        // Once the status is past 0, a snapshot alone is not enough: the plant place must be
        // linked to a chapter. The anchor check above has already made sure that such a ref
        // exists.
        if (item.status != 0 && (item.plantChapterRef.isEmpty() || BookFileNameUtil::trim(item.plantText).isEmpty()))
            refuseImport(plant + QStringLiteral("不能为空"));
        // Zero is accepted; only negative times are refused.
        if (item.completedAt < 0) refuseImport(QStringLiteral("伏笔完成时间无效"));
    }
}

void BookArchiveImportValidator::_validateMindMaps(const BookArchiveMindMapData &section,
                                                   const QSet<QString> &chapterRefs, const QSet<QString> &outlineRefs)
{
    for (const BookArchiveMindMapItemData &item : section.items) {
        _validateText(item.title, QStringLiteral("脑图标题"), 100, visibleRule(false, "tb_book_mind_map.title"));
        if (!isArchiveSort(item.sort)) refuseImport(QStringLiteral("脑图排序无效"));
        validateMindMapDocument(item.documentJson, chapterRefs, outlineRefs);
    }
}

// Keys come from positions, not from the entities' ids, so the lists must keep the archive's
// order: moving a chapter would silently point its old key at another one. The prefixes keep the
// key spaces apart, as in "c1" for the second loose chapter and "v0c1" for the second of the first
// volume.
QHash<QString, QString> BookArchiveImportValidator::_chapterReferenceIds(const BookEntity &book)
{
    QHash<QString, QString> ids;
    for (qsizetype i = 0; i < book.chapterList.size(); ++i)
        ids.insert(QStringLiteral("c%1").arg(i), book.chapterList[i]->id.value());
    for (qsizetype j = 0; j < book.volumeList.size(); ++j) {
        const QList<ChapterEntityPtr> &chapters = book.volumeList[j]->chapterList;
        for (qsizetype k = 0; k < chapters.size(); ++k)
            ids.insert(QStringLiteral("v%1c%2").arg(j).arg(k), chapters[k]->id.value());
    }
    return ids;
}

QHash<QString, QString> BookArchiveImportValidator::_outlineReferenceIds(const BookEntity &book)
{
    QHash<QString, QString> ids;
    for (qsizetype i = 0; i < book.outlineList.size(); ++i)
        ids.insert(QStringLiteral("o%1").arg(i), book.outlineList[i]->id.value());
    return ids;
}

void BookArchiveImportValidator::validate(const BookImportData &data)
{
    const BookEntity &book = data.book;
    _validateText(book.name.value(), QStringLiteral("书名"), 40, visibleRule(false, "tb_book.name"));
    _validateText(book.author, QStringLiteral("作者"), 40, visibleRule(true, "tb_book.author"));
    _validateText(book.tag, QStringLiteral("简介"), 600, visibleRule(true, "tb_book.tag"));
    _validateQuickInput(book.quickInput);
    for (const ChapterEntityPtr &outline : book.outlineList) _validateChapter(*outline, true);
    for (const ChapterEntityPtr &chapter : book.chapterList) _validateChapter(*chapter, false);
    for (const VolumeEntityPtr &volume : book.volumeList) {
        _validateText(volume->title.value(), QStringLiteral("分卷标题"), 40, visibleRule(false, "tb_book_volume.title"));
        if (!isArchiveSort(volume->sort)) refuseImport(QStringLiteral("分卷排序无效"));
        for (const ChapterEntityPtr &chapter : volume->chapterList) _validateChapter(*chapter, false);
    }
    // The character and foreshadow sections must be there even if they hold nothing; the mind map
    // section may be missing and then counts as empty.
    if (!data.characterData) refuseImport(QStringLiteral("专用格式缺少角色数据区"));
    _validateCharacters(*data.characterData, book.outlineList.size());
    if (!data.foreshadowData) refuseImport(QStringLiteral("专用格式缺少伏笔数据区"));
    // The key lists are named because the sets are built from a begin and an end iterator, which
    // must come from the same list; two calls of keys() would give two separate lists.
    const QList<QString> chapterKeys = _chapterReferenceIds(book).keys();
    const QList<QString> outlineKeys = _outlineReferenceIds(book).keys();
    const QSet<QString> chapterRefs(chapterKeys.begin(), chapterKeys.end());
    const QSet<QString> outlineRefs(outlineKeys.begin(), outlineKeys.end());
    _validateForeshadows(*data.foreshadowData, chapterRefs);
    _validateMindMaps(data.mindMapData.value_or(BookArchiveMindMapData()), chapterRefs, outlineRefs);
}
