/*
 * Reads a book archive from JSON into plain data and writes it back. Reading is strict: the root
 * checks the version, reads outlines, chapters and volumes, verifies that each list holds the
 * right kind of entry, and then takes the texts and the character, foreshadow and mind map
 * sections. Volumes and the root share the same chapter reader. A failed check throws FormatError,
 * so a caller never receives a half-filled archive.
 */
#include "entity/book_archive/book_archive_data.h"

#include "entity/book_archive/book_archive_json_reading.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/business_text.h"

using namespace bookarchivejson;

namespace {

// One message serves every field of its kind, so an error tells what sort of value was wrong but
// not which key.
constexpr const char *kRootNumberError = "书籍归档数字字段无效";
constexpr const char *kRootTextError = "书籍归档文本字段无效";
constexpr const char *kRootListError = "书籍归档列表无效";
constexpr const char *kRootItemError = "书籍归档条目无效";
// Types run from 0 for a chapter through 1 to 6 for outlines; a new outline type needs this raised
// or its archives are refused.
constexpr qint64 kLastOutlineType = 6;

qint64 readRootInt(const core::Json &object, const char *key)
{
    return readTruncatedInt(object, key, 0, kRootNumberError);
}

QString readRootText(const core::Json &object, const char *key)
{
    return readStrictText(object, key, kRootTextError);
}

// A title must be a text. One with anything but white space stays as it is (the
// import's validator measures it); a blank one becomes `fallback`, unless the blank
// run itself is longer than the field allows.
QString readArchiveTitle(const core::Json &object, const QString &fallback, int limit, const char *storageKey)
{
    const auto it = object.find("title");
    if (it == object.end() || !it->is_string()) throw FormatError(QStringLiteral("书籍归档标题字段无效"));
    QString title = textOf(*it);
    // Trimming only decides whether the title is blank. " One " is returned with its spaces, while
    // a title of three spaces goes on to the length check and then becomes the fallback.
    if (!BookFileNameUtil::trim(title).isEmpty()) return title;
    if (const std::optional<QString> refusal =
            BusinessText::validate(title, limit, QStringLiteral("标题"), QString::fromUtf8(storageKey)))
        throw FormatError(*refusal);
    return fallback;
}

QList<BookArchiveChapterData> readChapterList(const core::Json &object, const char *key)
{
    const core::Json::array_t &array = readArray(object, key, false, kRootListError);
    QList<BookArchiveChapterData> chapters;
    chapters.reserve(qsizetype(array.size()));
    for (const core::Json &element : array) {
        // Comes before fromJson, which looks up keys and expects an object. One bad element fails
        // the whole list; nothing is skipped.
        requireObject(element, kRootItemError);
        chapters.append(BookArchiveChapterData::fromJson(element));
    }
    return chapters;
}

bool anyOfType(const QList<BookArchiveChapterData> &chapters, bool chapterType)
{
    // With chapterType true this looks for type 0, with false for any other type. An empty list
    // gives false either way, so empty lists pass both root checks.
    for (const BookArchiveChapterData &c : chapters)
        if ((c.type == 0) == chapterType) return true;
    return false;
}

} // namespace

BookArchiveChapterData BookArchiveChapterData::fromJson(const core::Json &value)
{
    BookArchiveChapterData chapter;
    // The type is read first because the fallback title depends on it: a blank title becomes the
    // chapter text for type 0 and the outline text for types 1 to 6.
    chapter.type = readRootInt(value, "type");
    if (chapter.type < 0 || chapter.type > kLastOutlineType) throw FormatError(QStringLiteral("书籍归档章节类型无效"));
    chapter.title = readArchiveTitle(value,
                                     chapter.type == 0 ? QStringLiteral("未命名章节") : QStringLiteral("未命名大纲"),
                                     255, "tb_book_chapter.title");
    chapter.content = readRootText(value, "content");
    chapter.sort = readRootInt(value, "sort");
    return chapter;
}

core::Json BookArchiveChapterData::toJson() const
{
    core::Json json = core::Json::object();
    json["title"] = utf8Of(title);
    json["content"] = utf8Of(content);
    json["type"] = type;
    json["sort"] = sort;
    return json;
}

BookArchiveVolumeData BookArchiveVolumeData::fromJson(const core::Json &value)
{
    BookArchiveVolumeData volume;
    volume.title = readArchiveTitle(value, QStringLiteral("未命名分卷"), 40, "tb_book_volume.title");
    volume.sort = readRootInt(value, "sort");
    // Entries of any valid type are accepted here; the root refuses outlines inside volumes once
    // all volumes are read.
    volume.chapters = readChapterList(value, "chapters");
    return volume;
}

core::Json BookArchiveVolumeData::toJson() const
{
    core::Json json = core::Json::object();
    json["title"] = utf8Of(title);
    json["sort"] = sort;
    json["chapters"] = arrayOf(chapters);
    return json;
}

BookArchiveData BookArchiveData::fromJson(const core::Json &value)
{
    if (!value.is_object()) throw FormatError(QStringLiteral("书籍归档数据结构无效"));
    BookArchiveData data;
    // Checked before any other field, so content laid out for another version is not interpreted.
    // The number is not copied into data, whose schemaVersion keeps its initial value.
    const qint64 version = readRootInt(value, "schemaVersion");
    if (version != 1) throw FormatError(QStringLiteral("不支持的书籍归档版本: %1").arg(version));

    data.outlines = readChapterList(value, "outlines");
    data.chapters = readChapterList(value, "chapters");
    const core::Json::array_t &volumes = readArray(value, "volumes", false, kRootListError);
    data.volumes.reserve(qsizetype(volumes.size()));
    for (const core::Json &element : volumes) {
        requireObject(element, kRootItemError);
        data.volumes.append(BookArchiveVolumeData::fromJson(element));
    }
    // The chapter reader accepts types 0 to 6 wherever it is used, so only here is the type
    // matched to the list. A type 0 entry among the outlines is refused.
    if (anyOfType(data.outlines, true)) throw FormatError(QStringLiteral("书籍归档大纲类型无效"));
    bool outlineInBody = anyOfType(data.chapters, false);
    // Gathers the result over the root chapters and every volume, so one entry of type 2 in any
    // volume is enough to refuse the archive.
    for (const BookArchiveVolumeData &volume : data.volumes) outlineInBody = outlineInBody || anyOfType(volume.chapters, false);
    if (outlineInBody) throw FormatError(QStringLiteral("书籍归档正文类型无效"));

    data.coverPreset = readRootText(value, "coverPreset");
    data.name = readRootText(value, "name");
    data.author = readRootText(value, "author");
    data.tag = readRootText(value, "tag");
    data.quickInput = readRootText(value, "quickInput");
    data.mindMapMarkerJson = readRootText(value, "mindMapMarkerJson");

    const auto characters = value.find("characterData");
    // The character section is mandatory, and its absence is reported here before its own reader
    // runs. The two sections after it have no such check at this point.
    if (characters == value.end()) throw FormatError(QStringLiteral("角色归档数据结构无效"));
    data.characterData = BookArchiveCharacterData::fromJson(*characters);
    data.foreshadowData = BookArchiveForeshadowData::fromJson(present(value, "foreshadowData"));
    data.mindMapData = BookArchiveMindMapData::fromJson(present(value, "mindMapData"));
    return data;
}

core::Json BookArchiveData::toJson() const
{
    core::Json json = core::Json::object();
    // fromJson accepts only version 1, so this member must be 1 for the output to be readable
    // again.
    json["schemaVersion"] = schemaVersion;
    json["coverPreset"] = utf8Of(coverPreset);
    json["name"] = utf8Of(name);
    json["author"] = utf8Of(author);
    json["tag"] = utf8Of(tag);
    json["quickInput"] = utf8Of(quickInput);
    json["mindMapMarkerJson"] = utf8Of(mindMapMarkerJson);
    json["outlines"] = arrayOf(outlines);
    json["chapters"] = arrayOf(chapters);
    json["volumes"] = arrayOf(volumes);
    json["characterData"] = characterData.toJson();
    json["foreshadowData"] = foreshadowData.toJson();
    json["mindMapData"] = mindMapData.toJson();
    return json;
}
