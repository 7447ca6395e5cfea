/*
 * Prepares imported data for writing along one of two paths. An archive is validated and handed on
 * unchanged, while any other format is copied deeply, repaired and then checked. Repair fills in
 * missing titles, types and sorts and drops records or references that cannot be resolved; limits
 * are not repaired, so text that is too long throws instead of being cut. The structure has to be
 * repaired before the fields are checked, because the checks read titles that repair may have to
 * supply. Chapter text has its own entry point, normalizeContent.
 */
#include "utils/book_io/book_import_normalizer.h"

#include "entity/book_archive/book_archive_json_reading.h"
#include "utils/book_io/book_archive_import_validator.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/business_text.h"
#include "utils/format_error.h"
#include "utils/text_file_util.h"
#include "utils/title_input_rules.h"

#include <QSet>

#include <limits>

namespace {

constexpr qint64 kImportMaxSort = std::numeric_limits<qint32>::max();

bool isImportSort(qint64 value)
{
    return value >= 0 && value <= kImportMaxSort;
}

QString importTrim(const QString &text)
{
    return BookFileNameUtil::trim(text);
}

// A title as a title field would hold it (line breaks joined into spaces), or
// `fallback` when nothing but white space is left. A title with text keeps its spaces.
QString looseTitle(const QString &title, const QString &fallback)
{
    const QString joined = TitleInputRules::joinLines(title);
    return importTrim(joined).isEmpty() ? fallback : joined;
}

// A value of an alias or attribute map read as text, trimmed: missing and null give
// none.
std::optional<QString> looseMapText(const core::Json &map, const char *key)
{
    // Loose entries may be any JSON. One that is not an object gives none for each key, so its
    // name reads as empty and the callers drop it.
    if (!map.is_object()) return std::nullopt;
    const core::Json *value = bookarchivejson::present(map, key);
    if (!value) return std::nullopt;
    return importTrim(bookarchivejson::textFormOf(*value));
}

// Deep copies of the catalogue: the prepared data is changed, the caller's never.
QList<ChapterEntityPtr> copiedImportChapters(const QList<ChapterEntityPtr> &chapters)
{
    QList<ChapterEntityPtr> copies;
    copies.reserve(chapters.size());
    for (const ChapterEntityPtr &chapter : chapters) copies.append(std::make_shared<ChapterEntity>(*chapter));
    return copies;
}

// The lists hold shared pointers, so a plain copy of the book would still share its chapters and
// volumes with the caller. All three lists are therefore rebuilt with entities of their own.
BookEntity copiedImportBook(const BookEntity &book)
{
    BookEntity copy = book;
    copy.outlineList = copiedImportChapters(book.outlineList);
    copy.chapterList = copiedImportChapters(book.chapterList);
    copy.volumeList.clear();
    copy.volumeList.reserve(book.volumeList.size());
    for (const VolumeEntityPtr &volume : book.volumeList) {
        auto volumeCopy = std::make_shared<VolumeEntity>(*volume);
        // The copied volume still points at the original chapters until this list is replaced.
        volumeCopy->chapterList = copiedImportChapters(volume->chapterList);
        copy.volumeList.append(std::move(volumeCopy));
    }
    return copy;
}

// Gives each chapter what the later checks and the writer can rely on: a title, type 0 and a sort
// in range. A valid sort is kept; otherwise the position counted from 1 is used, so the second
// chapter with a sort of -5 gets 2.
void normalizeLooseChapters(const QList<ChapterEntityPtr> &chapters)
{
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        ChapterEntity &chapter = *chapters[i];
        chapter.title = looseTitle(chapter.title.optional().value_or(QString()), QStringLiteral("未命名章节"));
        chapter.type = 0;
        if (!isImportSort(chapter.sort)) chapter.sort = i + 1;
    }
}

} // namespace

// Line ends are unified first, which is why the scan below looks for "\n" alone. What the scan
// finds decides only whether the text begins with one of the markers.
QString BookImportNormalizer::normalizeContent(const QString &text)
{
    QString normalized = TextFileUtil::normalizeLineEnds(text);
    if (normalized.startsWith(QChar(0xFEFF))) normalized.remove(0, 1);

    // Blank lines (spaces and tabs only) and the indentation of the first line with text.
    const qsizetype size = normalized.size();
    qsizetype start = 0;
    // Each round skips spaces and tabs; a line end after them means a blank line and starts the
    // next round. For "\n \n  x" the scan stops at 5, the position of "x". A text of nothing but
    // blanks stops at its size and leaves an empty rest.
    for (qsizetype i = 0;;) {
        while (i < size && (normalized.at(i) == QLatin1Char(' ') || normalized.at(i) == QLatin1Char('\t'))) ++i;
        if (i < size && normalized.at(i) == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    // Text that begins with a marker loses the blanks before it, so the marker is its very first
    // character. Ordinary text is returned with its leading blank lines and indentation.
    const QStringView rest = QStringView(normalized).mid(start);
    if (rest.startsWith(QString::fromUtf8(kArchiveMarker)) || rest.startsWith(QString::fromUtf8(kLegacyMarker)))
        return normalized.mid(start);
    return normalized;
}

QString BookImportNormalizer::_checkedText(const QString &text, int maxVisible, const std::optional<QString> &storageKey)
{
    // A result from validate means a refusal. Its own message is replaced by one that says the
    // original was not cut, and text that passes is returned as it was, so calls can be used
    // inside expressions.
    if (BusinessText::validate(text, maxVisible, QStringLiteral("导入文本"), storageKey))
        throw FormatError(QStringLiteral("导入文本超过") + QString::number(maxVisible)
                          + QStringLiteral("个可见字符或存储容量，原文未被截断"));
    return text;
}

// Checks the title only. The entity is const and the result is false whenever the call returns.
bool BookImportNormalizer::normalizeChapterTitle(const ChapterEntity &chapter)
{
    _checkedText(chapter.title.value(), 255, QStringLiteral("tb_book_chapter.title"));
    return false;
}

// Tidies the phrases instead of refusing them: " a ; ;b;" becomes "a;b". Blank input gives an
// empty text.
QString BookImportNormalizer::_normalizeQuickInput(const QString &text)
{
    if (importTrim(text).isEmpty()) return {};
    QStringList kept;
    for (const QString &phrase : text.split(QLatin1Char(';'))) {
        // Trimmed before it is measured, so spaces around a phrase do not count towards the 40
        // characters.
        const QString trimmed = _checkedText(importTrim(phrase), 40);
        if (!trimmed.isEmpty()) kept << trimmed;
    }
    const QString joined = kept.join(QLatin1Char(';'));
    // The storage limit applies to the joined text, as that is what is kept; blanks and empty
    // phrases already removed do not count.
    if (const std::optional<QString> refusal =
            BusinessText::validateStorage(joined, QStringLiteral("快捷输入"), QStringLiteral("tb_book.quick_input")))
        throw FormatError(*refusal);
    return joined;
}

// Must run before the other book steps: it gives unset titles a value, which those steps read with
// value(). It changes the entities through their pointers, so the book has to be a private copy.
void BookImportNormalizer::_normalizeLooseBookStructure(BookEntity &book)
{
    book.name = looseTitle(book.name.optional().value_or(QString()), QStringLiteral("未命名"));
    for (qsizetype i = 0; i < book.outlineList.size(); ++i) {
        ChapterEntity &outline = *book.outlineList[i];
        outline.title = looseTitle(outline.title.optional().value_or(QString()), QStringLiteral("未命名大纲"));
        // A type outside 1 to 6, such as 0 or 9, becomes 6; the outline is kept.
        if (outline.type < 1 || outline.type > 6) outline.type = 6;
        if (!isImportSort(outline.sort)) outline.sort = i + 1;
    }
    normalizeLooseChapters(book.chapterList);
    for (qsizetype i = 0; i < book.volumeList.size(); ++i) {
        VolumeEntity &volume = *book.volumeList[i];
        volume.title = looseTitle(volume.title.optional().value_or(QString()), QStringLiteral("未命名分卷"));
        if (!isImportSort(volume.sort)) volume.sort = i + 1;
        normalizeLooseChapters(volume.chapterList);
    }
}

// Only the quick input is rewritten. The other fields are checked and stay as they are, or the
// import fails.
void BookImportNormalizer::_normalizeBookFields(BookEntity &book)
{
    _checkedText(book.name.value(), 40, QStringLiteral("tb_book.name"));
    _checkedText(book.author, 40, QStringLiteral("tb_book.author"));
    _checkedText(book.tag, 600, QStringLiteral("tb_book.tag"));
    book.quickInput = _normalizeQuickInput(book.quickInput);
    for (const VolumeEntityPtr &volume : book.volumeList)
        _checkedText(volume->title.value(), 40, QStringLiteral("tb_book_volume.title"));
}

void BookImportNormalizer::_normalizeBookChapterTitles(const BookEntity &book)
{
    for (const ChapterEntityPtr &outline : book.outlineList) normalizeChapterTitle(*outline);
    for (const ChapterEntityPtr &chapter : book.chapterList) normalizeChapterTitle(*chapter);
    for (const VolumeEntityPtr &volume : book.volumeList)
        for (const ChapterEntityPtr &chapter : volume->chapterList) normalizeChapterTitle(*chapter);
}

// Rebuilds each alias from its known keys, so other keys are dropped. The name is checked first:
// an entry without one is skipped before its id is looked at.
QList<core::Json> BookImportNormalizer::_normalizeAliases(const QList<core::Json> &aliases)
{
    QList<core::Json> kept;
    for (qsizetype i = 0; i < aliases.size(); ++i) {
        const core::Json &alias = aliases[i];
        const QString name = _checkedText(looseMapText(alias, "name").value_or(QString()), 100);
        if (name.isEmpty()) continue;
        QString id = _checkedText(looseMapText(alias, "id").value_or(QString()), 64);
        // Uses the position in the source list, so ids made here differ from each other even when
        // entries are skipped: after a nameless first entry, the second gets "import-alias-1".
        if (id.isEmpty()) id = QStringLiteral("import-alias-%1").arg(i);
        const auto enableMatch = alias.is_object() ? alias.find("enableMatch") : alias.end();
        // Only a real false turns matching off. A missing flag, null, 0 or the text "false" leaves
        // it on.
        const bool disabled = alias.is_object() && enableMatch != alias.end() && *enableMatch == false;
        core::Json map = core::Json::object();
        map["id"] = id.toStdString();
        map["name"] = name.toStdString();
        map["enableMatch"] = !disabled;
        kept.append(std::move(map));
    }
    return kept;
}

QList<core::Json> BookImportNormalizer::_normalizeAttributes(const QList<core::Json> &attributes)
{
    QList<core::Json> kept;
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        const core::Json &attribute = attributes[i];
        const QString name = _checkedText(looseMapText(attribute, "name").value_or(QString()), 50);
        if (name.isEmpty()) continue;
        QString id = _checkedText(looseMapText(attribute, "id").value_or(QString()), 64);
        if (id.isEmpty()) id = QStringLiteral("import-attribute-%1").arg(i);
        const QString inputType =
            _checkedText(looseMapText(attribute, "inputType").value_or(QStringLiteral("single")), 20);
        // The value becomes text without being trimmed or checked for length: the number 12 is
        // kept as "12", and missing or null as empty text.
        const core::Json *value = attribute.is_object() ? bookarchivejson::present(attribute, "value") : nullptr;
        core::Json map = core::Json::object();
        map["id"] = id.toStdString();
        map["name"] = name.toStdString();
        map["value"] = (value ? bookarchivejson::textFormOf(*value) : QString()).toStdString();
        map["inputType"] = inputType.toStdString();
        // The sort is the source position from 0, whatever sort the entry carried. Skipped entries
        // leave gaps but the order stays.
        map["sort"] = qint64(i);
        kept.append(std::move(map));
    }
    return kept;
}

// Works in the order groups, characters, relations, so that each step can test its refs against
// the records really kept. Unlike the archive check, a bad ref here costs the record or the link,
// not the import.
BookArchiveCharacterData BookImportNormalizer::_normalizeLooseCharacterData(const BookArchiveCharacterData &data,
                                                                            qsizetype outlineCount)
{
    BookArchiveCharacterData out;
    out.schemaVersion = 1;
    QSet<QString> groupRefs;
    for (qsizetype i = 0; i < data.groups.size(); ++i) {
        BookArchiveCharacterGroupData group;
        group.ref = importTrim(data.groups[i].ref);
        // Refs are compared after trimming, so "g1" and " g1 " are the same and the first one
        // wins. A group without a ref could not be named by a character and is dropped.
        if (group.ref.isEmpty() || groupRefs.contains(group.ref)) continue;
        groupRefs.insert(group.ref);
        group.name = importTrim(data.groups[i].name);
        if (group.name.isEmpty()) group.name = QStringLiteral("未命名分组");
        _checkedText(group.name, 30, QStringLiteral("tb_book_character_group.name"));
        group.sort = isImportSort(data.groups[i].sort) ? data.groups[i].sort : i + 1;
        out.groups.append(std::move(group));
    }
    QSet<QString> characterRefs;
    for (qsizetype i = 0; i < data.characters.size(); ++i) {
        const BookArchiveCharacterItemData &source = data.characters[i];
        BookArchiveCharacterItemData character;
        character.ref = importTrim(source.ref);
        if (character.ref.isEmpty() || characterRefs.contains(character.ref)) continue;
        characterRefs.insert(character.ref);
        const QString groupRef = importTrim(source.groupRef);
        // A character whose group is unknown or was dropped is kept without a group.
        character.groupRef = groupRefs.contains(groupRef) ? groupRef : QString();
        character.name = importTrim(source.name);
        if (character.name.isEmpty()) character.name = QStringLiteral("未命名角色");
        _checkedText(character.name, 100, QStringLiteral("tb_book_character.name"));
        character.aliases = _normalizeAliases(source.aliases);
        character.summary = _checkedText(source.summary, 300, QStringLiteral("tb_book_character.summary"));
        for (const QString &tag : source.tags) {
            const QString trimmed = _checkedText(importTrim(tag), 20);
            // Blank and repeated tags are left out and the first of equal ones keeps its place:
            // "a", " a", "b" become "a", "b".
            if (!trimmed.isEmpty() && !character.tags.contains(trimmed)) character.tags << trimmed;
        }
        character.attributes = _normalizeAttributes(source.attributes);
        // An index outside the outlines becomes -1, which means no outline. With three outlines 2
        // is kept, while 3 and -7 become -1.
        character.outlineIndex =
            source.outlineIndex >= 0 && source.outlineIndex < outlineCount ? source.outlineIndex : -1;
        character.highlightColor = _checkedText(source.highlightColor, 16);
        character.sort = isImportSort(source.sort) ? source.sort : i + 1;
        out.characters.append(std::move(character));
    }
    for (const BookArchiveCharacterRelationData &source : data.relations) {
        // The copy keeps labels, description and colour; its two refs are then trimmed, because
        // the set holds trimmed refs.
        BookArchiveCharacterRelationData relation = source;
        relation.characterARef = importTrim(source.characterARef);
        relation.characterBRef = importTrim(source.characterBRef);
        // Drops a relation when an end is unknown, also because its character was dropped above,
        // or when both ends are the same. This comes before the length checks, so text in a
        // dropped relation cannot fail the import.
        if (!characterRefs.contains(relation.characterARef) || !characterRefs.contains(relation.characterBRef)
            || relation.characterARef == relation.characterBRef)
            continue;
        _checkedText(relation.aToBLabel, 100, QStringLiteral("tb_book_character_relation.a_to_b_label"));
        _checkedText(relation.bToALabel, 100, QStringLiteral("tb_book_character_relation.b_to_a_label"));
        _checkedText(relation.description, 2000, QStringLiteral("tb_book_character_relation.description"));
        _checkedText(relation.color, 16);
        out.relations.append(std::move(relation));
    }
    return out;
}

BookImportPreparation BookImportNormalizer::prepareForWrite(const BookImportData &data)
{
    BookImportPreparation preparation;
    // An archive gets no repair: it either passes as it stands or the validator's exception leaves
    // this method and nothing is returned.
    if (data.format == BookImportFormat::archiveV1) {
        BookArchiveImportValidator::validate(data);
        preparation.data = data;
        return preparation;
    }
    preparation.data = data;
    BookEntity &book = preparation.data.book;
    // Replaces the shared entities before the steps below write through the pointers; without it
    // they would change the caller's book.
    book = copiedImportBook(data.book);
    _normalizeLooseBookStructure(book);
    _normalizeBookFields(book);
    _normalizeBookChapterTitles(book);
    // Character data is optional for these formats. It is built anew from the source, with the
    // outline count as the bound for outline indexes; the steps above do not change that count.
    if (preparation.data.characterData)
        preparation.data.characterData = _normalizeLooseCharacterData(*data.characterData, book.outlineList.size());
    return preparation;
}
