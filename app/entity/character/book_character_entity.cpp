/*
 * Maps a book character record to and from JSON through one field table, and offers its aliases,
 * tags and attributes as lists. Those lists live as JSON text in string fields, so a getter parses
 * the text on each call and a setter replaces it whole. Reading them is lenient: text that does
 * not parse, or is not an array, gives an empty list and no error. The names to match in a text
 * are built from the record's name and its aliases, trimmed and without repeats.
 */
#include "entity/character/book_character_entity.h"

const core::JsonFields<BookCharacterEntity> &BookCharacterEntity::jsonFields()
{
    // Built once, on first use, and shared by reading and writing, so a member left out of this
    // table is lost in both directions.
    static const auto fields = core::JsonFields<BookCharacterEntity>()
        .field("id", &BookCharacterEntity::id)
        .field("userId", &BookCharacterEntity::userId)
        .field("bookId", &BookCharacterEntity::bookId)
        .field("groupId", &BookCharacterEntity::groupId)
        .field("name", &BookCharacterEntity::name)
        .field("aliasesJson", &BookCharacterEntity::aliasesJson)
        .field("summary", &BookCharacterEntity::summary)
        .field("tagsJson", &BookCharacterEntity::tagsJson)
        .field("attributesJson", &BookCharacterEntity::attributesJson)
        .field("outlineChapterId", &BookCharacterEntity::outlineChapterId)
        .field("highlightColor", &BookCharacterEntity::highlightColor)
        .field("sort", &BookCharacterEntity::sort)
        .field("usn", &BookCharacterEntity::usn)
        .field("dirty", &BookCharacterEntity::dirty)
        .field("expunged", &BookCharacterEntity::expunged)
        .field("createdAt", &BookCharacterEntity::createdAt)
        .field("updatedAt", &BookCharacterEntity::updatedAt)
        .field("deletedAt", &BookCharacterEntity::deletedAt);
    return fields;
}

BookCharacterEntity BookCharacterEntity::fromJson(const core::Json &map)
{
    BookCharacterEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json BookCharacterEntity::toJson() const
{
    return jsonFields().write(*this);
}

namespace {

// An array's object elements, copied in order; anything unreadable gives none.
QList<core::Json> characterEntityDecodeMapList(const QString &text)
{
    QList<core::Json> out;
    // With exceptions turned off, broken or empty text yields a discarded value, which is not an
    // array and so ends in the empty list below.
    const core::Json decoded = core::Json::parse(text.toStdString(), nullptr, false);
    if (!decoded.is_array()) return out;
    for (const auto &element : decoded) {
        // Other elements are skipped, so [{"name":"A"},3] gives one entry, and writing that list
        // back drops the 3.
        if (element.is_object()) out.append(element);
    }
    return out;
}

QString characterEntityEncodeList(const core::Json &array)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default would throw. An
    // empty array gives "[]", the same text as emptyListJson().
    return QString::fromStdString(array.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

QString characterEntityEncodeMapList(const QList<core::Json> &list)
{
    core::Json array = core::Json::array();
    for (const auto &element : list) array.push_back(element);
    return characterEntityEncodeList(array);
}

// The text form of a JSON value as the records read it: strings as they are, numbers
// and booleans as written, null as empty.
QString characterEntityTextOf(const core::Json &value)
{
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

bool characterEntityIsNameSpace(char32_t codePoint)
{
    // U+FEFF is not white space by Unicode's definition, so isSpace alone would leave it at the
    // edge of a name.
    return codePoint == 0xFEFF || QChar::isSpace(codePoint);
}

} // namespace

QString BookCharacterEntity::emptyListJson()
{
    static const QString text = QString::fromLatin1("[]");
    return text;
}

QList<core::Json> BookCharacterEntity::aliases() const
{
    return characterEntityDecodeMapList(aliasesJson);
}

void BookCharacterEntity::setAliases(const QList<core::Json> &list)
{
    aliasesJson = characterEntityEncodeMapList(list);
}

QList<core::Json> BookCharacterEntity::attributes() const
{
    return characterEntityDecodeMapList(attributesJson);
}

void BookCharacterEntity::setAttributes(const QList<core::Json> &list)
{
    attributesJson = characterEntityEncodeMapList(list);
}

QStringList BookCharacterEntity::tags() const
{
    QStringList out;
    const core::Json decoded = core::Json::parse(tagsJson.toStdString(), nullptr, false);
    if (!decoded.is_array()) return out;
    for (const auto &element : decoded) {
        const QString text = characterEntityTextOf(element);
        // Trimming only decides whether a tag is kept; the tag itself is returned unchanged. "
        // hero " keeps its spaces, while "  " and null are dropped.
        if (!trimmedName(text).isEmpty()) out.append(text);
    }
    return out;
}

void BookCharacterEntity::setTags(const QStringList &list)
{
    core::Json array = core::Json::array();
    for (const auto &tag : list) array.push_back(tag.toStdString());
    tagsJson = characterEntityEncodeList(array);
}

QStringList BookCharacterEntity::enabledMentionNames() const
{
    QStringList names;
    // The record's own name goes in first, so it leads the result and an alias equal to it is
    // skipped as a repeat.
    names.append(trimmedName(name));
    for (const auto &alias : aliases()) {
        const auto enable = alias.find("enableMatch");
        // Only an explicit false switches an alias off; a missing flag, null or the text "false"
        // leaves it on.
        if (enable != alias.end() && enable->is_boolean() && !enable->get<bool>()) continue;
        const auto nameValue = alias.find("name");
        const QString aliasName = trimmedName(nameValue == alias.end() ? QString() : characterEntityTextOf(*nameValue));
        if (aliasName.isEmpty() || names.contains(aliasName)) continue;
        names.append(aliasName);
    }
    // Takes out the record's own name when it was blank, since only aliases were tested for that
    // above.
    names.removeAll(QString());
    return names;
}

QString BookCharacterEntity::trimmedName(const QString &text)
{
    // Every Unicode white-space character lies in the Basic Multilingual Plane, so a
    // unit-by-unit test never splits a surrogate pair.
    qsizetype first = 0;
    // last is one past the end of the kept part. For "  Li " first stops at 2 and last at 4,
    // giving two characters from position 2; for blank text both meet and the result is empty.
    qsizetype last = text.size();
    while (first < last && characterEntityIsNameSpace(text[first].unicode())) ++first;
    while (last > first && characterEntityIsNameSpace(text[last - 1].unicode())) --last;
    return (first == 0 && last == text.size()) ? text : text.mid(first, last - first);
}

SORV_REGISTER_JSON_RECORD(BookCharacterEntity)
