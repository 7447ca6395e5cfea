// The three extra sections of a book archive: characters, foreshadows and mind maps.

#include "entity/book_archive/book_archive_data.h"

#include "entity/book_archive/book_archive_json_reading.h"
#include "utils/book_io/strict_decimal.h"

#include <QSet>

using namespace bookarchivejson;

namespace {

// Characters: numbers are read from integers or decimal texts, anything else falls
// back; texts are any value's text form.
qint64 readCharacterInt(const core::Json &object, const char *key, qint64 fallback)
{
    const core::Json *value = present(object, key);
    if (!value) return fallback;
    if (value->is_number_integer()) {
        // is_number_integer() is also true for unsigned values, so the signed case is told apart
        // first. A parsed -5 returns here, while a parsed 5 is stored unsigned and takes the next
        // test, which keeps a value above the qint64 maximum from wrapping to a negative one.
        if (!value->is_number_unsigned()) return value->get<std::int64_t>();
        if (value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(value->get<std::uint64_t>());
    }
    // Texts, fractions, booleans, lists and oversized unsigned numbers all arrive here as text;
    // whatever parseStrictDecimal refuses becomes the fallback, so a badly typed number does not
    // fail the import.
    return parseStrictDecimal(textFormOf(*value)).value_or(fallback);
}

QString readCharacterText(const core::Json &object, const char *key)
{
    const core::Json *value = present(object, key);
    // Because any value is turned into text, a group whose ref is the number 7 and a character
    // whose groupRef is "7" still match.
    return value ? textFormOf(*value) : QString();
}

const core::Json::array_t &readCharacterList(const core::Json &object, const char *key)
{
    // An absent list counts as empty, but a value of another kind, such as {} or "", raises the
    // message.
    return readArray(object, key, true, "角色归档列表无效");
}

QList<core::Json> readCharacterMapList(const core::Json &object, const char *key)
{
    const core::Json::array_t &array = readArray(object, key, true, "角色归档对象列表无效");
    QList<core::Json> maps;
    maps.reserve(qsizetype(array.size()));
    for (const core::Json &element : array) {
        // One element that is not an object fails the whole section. The objects are copied whole
        // without looking at their keys, so unknown keys survive a read and a write.
        requireObject(element, "角色归档对象无效");
        maps.append(element);
    }
    return maps;
}

QStringList readCharacterTextList(const core::Json &object, const char *key)
{
    const core::Json::array_t &array = readArray(object, key, true, "角色归档文本列表无效");
    QStringList texts;
    texts.reserve(qsizetype(array.size()));
    // Elements of any kind are accepted: 3 becomes "3" and null becomes "null". Empty and repeated
    // texts are kept.
    for (const core::Json &element : array) texts.append(textFormOf(element));
    return texts;
}

void validateCharacterReferences(const BookArchiveCharacterData &data)
{
    // Each set is complete before the records that point into it are checked, so the order inside
    // the archive's lists does not matter.
    QSet<QString> groups;
    for (const BookArchiveCharacterGroupData &group : data.groups) {
        // An empty ref is refused because an empty groupRef already means "no group", and a
        // repeated one because a character's groupRef could then mean either group.
        if (group.ref.isEmpty() || groups.contains(group.ref)) throw FormatError(QStringLiteral("角色分组引用无效"));
        groups.insert(group.ref);
    }
    QSet<QString> characters;
    for (const BookArchiveCharacterItemData &character : data.characters) {
        if (character.ref.isEmpty() || characters.contains(character.ref))
            throw FormatError(QStringLiteral("角色引用无效"));
        characters.insert(character.ref);
        if (!character.groupRef.isEmpty() && !groups.contains(character.groupRef))
            throw FormatError(QStringLiteral("角色分组引用缺失"));
        // Only the lower bound can be tested here, since the outlines belong to the root record;
        // whoever resolves the index has to compare it with their count.
        if (character.outlineIndex < -1) throw FormatError(QStringLiteral("角色大纲引用无效"));
    }
    for (const BookArchiveCharacterRelationData &relation : data.relations) {
        // Empty refs never enter the set, so a relation with a missing end fails here too. The
        // same pair listed twice is accepted.
        if (!characters.contains(relation.characterARef) || !characters.contains(relation.characterBRef)
            || relation.characterARef == relation.characterBRef)
            throw FormatError(QStringLiteral("角色关系引用无效"));
    }
}

core::Json jsonArrayOf(const QList<core::Json> &maps)
{
    // Going through array_t makes an empty list come out as [] and not as null.
    return core::Json::array_t(maps.cbegin(), maps.cend());
}

core::Json jsonArrayOf(const QStringList &texts)
{
    // Starts as an explicit array, because a default Json is null and would stay null when there
    // are no texts.
    core::Json array = core::Json::array();
    for (const QString &text : texts) array.push_back(utf8Of(text));
    return array;
}

// Each message serves all number or all text fields of its section, so an error tells the section
// and the kind of field but not the key.
constexpr const char *kForeshadowNumberError = "伏笔归档数字字段无效";
constexpr const char *kForeshadowTextError = "伏笔归档文本字段无效";
constexpr const char *kMindMapNumberError = "脑图归档数字字段无效";
constexpr const char *kMindMapTextError = "脑图归档文本字段无效";

// Strict counterpart of the character readers: a number in a text field, or a text in a number
// field, raises an error here. The chapter refs are taken as plain text and are not resolved.
BookArchiveForeshadowItemData readForeshadowItem(const core::Json &item)
{
    const auto text = [&item](const char *key) { return readStrictText(item, key, kForeshadowTextError); };
    const auto number = [&item](const char *key, qint64 fallback) {
        return readTruncatedInt(item, key, fallback, kForeshadowNumberError);
    };
    BookArchiveForeshadowItemData f;
    f.title = text("title");
    f.note = text("note");
    f.status = number("status", 0);
    f.plantChapterRef = text("plantChapterRef");
    f.plantText = text("plantText");
    // The fallback repeats the field's default of -1, because 0 would read as a real offset. A
    // fraction is cut toward zero, so 12.9 gives 12 and -0.5 gives 0.
    f.plantOffsetHint = number("plantOffsetHint", -1);
    f.plantPrefix = text("plantPrefix");
    f.plantSuffix = text("plantSuffix");
    f.payoffChapterRef = text("payoffChapterRef");
    f.payoffText = text("payoffText");
    f.payoffOffsetHint = number("payoffOffsetHint", -1);
    f.payoffPrefix = text("payoffPrefix");
    f.payoffSuffix = text("payoffSuffix");
    f.completedAt = number("completedAt", 0);
    return f;
}

} // namespace

core::Json BookArchiveCharacterGroupData::toJson() const
{
    core::Json json = core::Json::object();
    // The keys have to stay equal to those BookArchiveCharacterData::fromJson asks for. A missing
    // key is no error there, so a renamed "name" would silently read back as an empty text.
    json["ref"] = utf8Of(ref);
    json["name"] = utf8Of(name);
    json["sort"] = sort;
    return json;
}

core::Json BookArchiveCharacterItemData::toJson() const
{
    core::Json json = core::Json::object();
    json["ref"] = utf8Of(ref);
    json["groupRef"] = utf8Of(groupRef);
    json["name"] = utf8Of(name);
    // Aliases, tags and attributes are written as real JSON arrays, whereas BookCharacterEntity
    // holds them as JSON text.
    json["aliases"] = jsonArrayOf(aliases);
    json["summary"] = utf8Of(summary);
    json["tags"] = jsonArrayOf(tags);
    json["attributes"] = jsonArrayOf(attributes);
    json["outlineIndex"] = outlineIndex;
    json["highlightColor"] = utf8Of(highlightColor);
    json["sort"] = sort;
    return json;
}

core::Json BookArchiveCharacterRelationData::toJson() const
{
    core::Json json = core::Json::object();
    json["characterARef"] = utf8Of(characterARef);
    json["characterBRef"] = utf8Of(characterBRef);
    json["aToBLabel"] = utf8Of(aToBLabel);
    json["bToALabel"] = utf8Of(bToALabel);
    json["description"] = utf8Of(description);
    json["color"] = utf8Of(color);
    return json;
}

BookArchiveCharacterData BookArchiveCharacterData::fromJson(const core::Json &value)
{
    // The section is mandatory for this reader: JSON null fails here, while the foreshadow and
    // mind map readers take a null pointer as an empty section.
    if (!value.is_object()) throw FormatError(QStringLiteral("角色归档数据结构无效"));
    // The fallback 0 makes a missing version fail the next check. As readCharacterInt also reads
    // decimal texts, "1" passes here, though the other two sections raise an error for it.
    const qint64 version = readCharacterInt(value, "schemaVersion", 0);
    if (version != 1) throw FormatError(QStringLiteral("不支持的角色归档版本: %1").arg(version));
    BookArchiveCharacterData data;
    const char *itemError = "角色归档条目无效";
    // The loop runs over a reference into value, or over readArray's static empty list, so nothing
    // temporary is iterated and value must outlive the loop.
    for (const core::Json &element : readCharacterList(value, "groups")) {
        requireObject(element, itemError);
        BookArchiveCharacterGroupData group;
        group.ref = readCharacterText(element, "ref");
        group.name = readCharacterText(element, "name");
        group.sort = readCharacterInt(element, "sort", 0);
        data.groups.append(std::move(group));
    }
    for (const core::Json &element : readCharacterList(value, "characters")) {
        requireObject(element, itemError);
        BookArchiveCharacterItemData c;
        c.ref = readCharacterText(element, "ref");
        c.groupRef = readCharacterText(element, "groupRef");
        c.name = readCharacterText(element, "name");
        c.aliases = readCharacterMapList(element, "aliases");
        c.summary = readCharacterText(element, "summary");
        c.tags = readCharacterTextList(element, "tags");
        c.attributes = readCharacterMapList(element, "attributes");
        // The fallback has to be -1, since 0 would tie the character to the first outline.
        c.outlineIndex = readCharacterInt(element, "outlineIndex", -1);
        c.highlightColor = readCharacterText(element, "highlightColor");
        c.sort = readCharacterInt(element, "sort", 0);
        data.characters.append(std::move(c));
    }
    for (const core::Json &element : readCharacterList(value, "relations")) {
        requireObject(element, itemError);
        BookArchiveCharacterRelationData r;
        r.characterARef = readCharacterText(element, "characterARef");
        r.characterBRef = readCharacterText(element, "characterBRef");
        r.aToBLabel = readCharacterText(element, "aToBLabel");
        r.bToALabel = readCharacterText(element, "bToALabel");
        r.description = readCharacterText(element, "description");
        r.color = readCharacterText(element, "color");
        data.relations.append(std::move(r));
    }
    // Runs last because relations need all characters and characters need all groups. It throws
    // before data is returned, so a caller never receives a section with dangling refs.
    validateCharacterReferences(data);
    return data;
}

core::Json BookArchiveCharacterData::toJson() const
{
    core::Json json = core::Json::object();
    // Writes the stored number, not a constant; fromJson accepts only 1, so a record holding
    // another value could not be read back.
    json["schemaVersion"] = schemaVersion;
    json["groups"] = arrayOf(groups);
    json["characters"] = arrayOf(characters);
    json["relations"] = arrayOf(relations);
    return json;
}

core::Json BookArchiveForeshadowItemData::toJson() const
{
    core::Json json = core::Json::object();
    json["title"] = utf8Of(title);
    json["note"] = utf8Of(note);
    json["status"] = status;
    json["plantChapterRef"] = utf8Of(plantChapterRef);
    json["plantText"] = utf8Of(plantText);
    json["plantOffsetHint"] = plantOffsetHint;
    json["plantPrefix"] = utf8Of(plantPrefix);
    json["plantSuffix"] = utf8Of(plantSuffix);
    json["payoffChapterRef"] = utf8Of(payoffChapterRef);
    json["payoffText"] = utf8Of(payoffText);
    json["payoffOffsetHint"] = payoffOffsetHint;
    json["payoffPrefix"] = utf8Of(payoffPrefix);
    json["payoffSuffix"] = utf8Of(payoffSuffix);
    json["completedAt"] = completedAt;
    return json;
}

BookArchiveForeshadowData BookArchiveForeshadowData::fromJson(const core::Json *value)
{
    BookArchiveForeshadowData data;
    // The default record has version 1 and no items, so it can be written and read again. Only a
    // null pointer takes this way out: a pointer to a JSON null fails the next check, which is why
    // present() maps both cases to a null pointer.
    if (!value) return data;
    if (!value->is_object()) throw FormatError(QStringLiteral("伏笔归档数据结构无效"));
    // A missing version becomes 0 and is refused. A fraction is cut first, so 1.9 counts as 1,
    // while the text "1" raises the number error.
    const qint64 version = readTruncatedInt(*value, "schemaVersion", 0, kForeshadowNumberError);
    if (version != 1) throw FormatError(QStringLiteral("不支持的伏笔归档版本: %1").arg(version));
    // Here "items" may be missing or null, which gives an empty list; mind maps require it.
    for (const core::Json &element : readArray(*value, "items", true, "伏笔归档列表无效")) {
        requireObject(element, "伏笔归档条目无效");
        data.items.append(readForeshadowItem(element));
    }
    return data;
}

core::Json BookArchiveForeshadowData::toJson() const
{
    core::Json json = core::Json::object();
    json["schemaVersion"] = schemaVersion;
    json["items"] = arrayOf(items);
    return json;
}

core::Json BookArchiveMindMapItemData::toJson() const
{
    core::Json json = core::Json::object();
    json["title"] = utf8Of(title);
    json["documentJson"] = utf8Of(documentJson);
    json["sort"] = sort;
    return json;
}

BookArchiveMindMapData BookArchiveMindMapData::fromJson(const core::Json *value)
{
    BookArchiveMindMapData data;
    if (!value) return data;
    if (!value->is_object()) throw FormatError(QStringLiteral("脑图归档数据结构无效"));
    const qint64 version = readTruncatedInt(*value, "schemaVersion", 0, kMindMapNumberError);
    if (version != 1) throw FormatError(QStringLiteral("不支持的脑图归档版本: %1").arg(version));
    // Passing false makes "items" mandatory: once the section is present, a missing or null list
    // raises the message instead of reading as empty.
    for (const core::Json &element : readArray(*value, "items", false, "脑图归档列表无效")) {
        requireObject(element, "脑图归档条目无效");
        BookArchiveMindMapItemData item;
        item.title = readStrictText(element, "title", kMindMapTextError);
        // The document stays an opaque text: it is neither parsed nor checked here, so broken JSON
        // inside it does not fail this reader.
        item.documentJson = readStrictText(element, "documentJson", kMindMapTextError);
        item.sort = readTruncatedInt(element, "sort", 0, kMindMapNumberError);
        data.items.append(std::move(item));
    }
    return data;
}

core::Json BookArchiveMindMapData::toJson() const
{
    core::Json json = core::Json::object();
    json["schemaVersion"] = schemaVersion;
    json["items"] = arrayOf(items);
    return json;
}
