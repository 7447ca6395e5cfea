/*
 * Supplies test input at two levels: a complete payload object for the codec to encode, and
 * container text put together by hand from bytes a test chooses. Text from either the codec or
 * containerFor goes through withMagic to become what the import parser accepts. formatErrorOf
 * turns a refusal of such text into a message that a test can compare. The helpers share no
 * changing state, so each call stands alone and a test may freely alter the payload it gets.
 */
#pragma once

// Helpers of the book import and export tests: a payload holding every kind of record,
// an archive container written independently of the codec (for bytes the codec itself
// would never write), and a check of a FormatError's message.

#include "entity/book_archive/book_archive_data.h"
#include "utils/format_error.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace bookiotest {

inline const char *const kMagic = "###VREK-BOOK-ARCHIVE###";

// The defaults describe the first ordinary chapter; the outlines below pass a nonzero type, and
// siblings pass rising sort values.
inline BookArchiveChapterData archiveChapter(const QString &title, const QString &content, qint64 type = 0,
                                             qint64 sort = 1)
{
    BookArchiveChapterData c;
    c.title = title;
    c.content = content;
    c.type = type;
    c.sort = sort;
    return c;
}

// One book with every section filled, texts in Chinese, an emoji and line breaks.
inline BookArchiveData sampleArchive()
{
    // References are plain strings that depend on where they stand: c0 is a character's ref within
    // characterData, but the first loose chapter in a mind map binding. v0c0 is the first chapter
    // of the first volume. Reordering chapters or volumes here changes what those references point
    // to.
    BookArchiveData d;
    d.coverPreset = QStringLiteral("book_cover_03");
    d.name = QStringLiteral("长夜将明");
    d.author = QStringLiteral("某人");
    d.tag = QStringLiteral("一段简介\n第二行");
    d.quickInput = QStringLiteral("他说;她说");
    d.mindMapMarkerJson = QStringLiteral(R"({"version":1,"items":[],"deletedIds":[]})");
    d.outlines << archiveChapter(QStringLiteral("人物设定"), QStringLiteral("主角👩‍💻：林"), 1, 1)
               << archiveChapter(QStringLiteral("世界观"), QString(), 6, 2);
    d.chapters << archiveChapter(QStringLiteral("楔子"), QStringLiteral("第一段\n\n第二段"), 0, 1);
    BookArchiveVolumeData volume;
    volume.title = QStringLiteral("第一卷");
    volume.sort = 1;
    volume.chapters << archiveChapter(QStringLiteral("第一章"), QStringLiteral("甲乙丙"), 0, 1)
                    << archiveChapter(QStringLiteral("第二章"), QStringLiteral("\"引号\" & <尖括号>"), 0, 2);
    d.volumes << volume;
    // A volume without chapters is kept in the sample because nothing else would show that it
    // survives a round trip.
    BookArchiveVolumeData empty;
    empty.title = QStringLiteral("空卷");
    empty.sort = 2;
    d.volumes << empty;

    BookArchiveCharacterGroupData group;
    group.ref = QStringLiteral("g0");
    group.name = QStringLiteral("主角团");
    d.characterData.groups << group;
    BookArchiveCharacterItemData lin;
    lin.ref = QStringLiteral("c0");
    lin.groupRef = QStringLiteral("g0");
    lin.name = QStringLiteral("林");
    lin.aliases << core::Json::parse(R"({"id":"a1","name":"小林","enableMatch":true})");
    lin.summary = QStringLiteral("简介");
    lin.tags << QStringLiteral("主角") << QStringLiteral("剑客");
    lin.attributes << core::Json::parse(R"({"id":"t1","name":"年龄","value":"18","inputType":0,"sort":1})");
    // An index into the outlines above, counted from zero; -1, used for the second character,
    // means none.
    lin.outlineIndex = 0;
    lin.highlightColor = QStringLiteral("#FF0000");
    lin.sort = 1;
    // Starts as a full copy, so fields not reset below, such as the summary and the highlight
    // colour, are the same for both characters. The cleared ones cover the case of no group,
    // aliases, tags or attributes.
    BookArchiveCharacterItemData su = lin;
    su.ref = QStringLiteral("c1");
    su.groupRef.clear();
    su.name = QStringLiteral("苏");
    su.aliases.clear();
    su.attributes.clear();
    su.tags.clear();
    su.outlineIndex = -1;
    su.sort = 2;
    d.characterData.characters << lin << su;
    BookArchiveCharacterRelationData relation;
    relation.characterARef = QStringLiteral("c0");
    relation.characterBRef = QStringLiteral("c1");
    relation.aToBLabel = QStringLiteral("师妹");
    relation.bToALabel = QStringLiteral("师兄");
    relation.description = QStringLiteral("同门");
    relation.color = QStringLiteral("#00FF00");
    d.characterData.relations << relation;

    BookArchiveForeshadowItemData foreshadow;
    foreshadow.title = QStringLiteral("玉佩");
    foreshadow.note = QStringLiteral("第三卷揭晓");
    foreshadow.status = 1;
    foreshadow.plantChapterRef = QStringLiteral("v0c0");
    // The anchor matches the content of the chapter it names: its text stands at offset 1, with
    // one character before it as the prefix and one after it as the suffix.
    foreshadow.plantText = QStringLiteral("乙");
    foreshadow.plantOffsetHint = 1;
    foreshadow.plantPrefix = QStringLiteral("甲");
    foreshadow.plantSuffix = QStringLiteral("丙");
    d.foreshadowData.items << foreshadow;

    BookArchiveMindMapItemData map;
    map.title = QStringLiteral("主线");
    map.documentJson = QStringLiteral(
        R"({"schemaVersion":1,"data":{"nodeData":{"id":"root","topic":"主线","binding":{"type":"chapter","targetRef":"c0"}}}})");
    map.sort = 0;
    d.mindMapData.items << map;
    return d;
}

// The container text around gzip bytes, as the format describes it: digest, base64 in
// chunks of `chunk` characters.
inline QString containerFor(const QByteArray &compressed, qsizetype chunk = 4096)
{
    const QByteArray base64 = compressed.toBase64();
    // Rounds up: 5000 base64 characters in chunks of 4096 give (5000 + 4095) / 4096 = 2 data
    // lines. Empty input still gives one line, numbered 1/1 with nothing after it. The chunk size
    // must be above zero.
    const qsizetype count = std::max<qsizetype>(1, (base64.size() + chunk - 1) / chunk);
    QString text = QStringLiteral("#VREK-BOOK-ARCHIVE-BEGIN#\n#VREK-BOOK-ARCHIVE-VERSION#1\n#VREK-BOOK-ARCHIVE-SHA256#");
    // The digest covers the compressed bytes themselves, not their base64 text, so the chunk size
    // has no influence on it.
    text += QString::fromLatin1(QCryptographicHash::hash(compressed, QCryptographicHash::Sha256).toHex()) + u'\n';
    // Data lines are numbered from 1 while the offset counts from 0. The last chunk may be
    // shorter, as mid stops at the end of the text.
    for (qsizetype i = 0; i < count; ++i)
        text += QStringLiteral("#VREK-BOOK-ARCHIVE-DATA#%1/%2#").arg(i + 1).arg(count)
                + QString::fromLatin1(base64.mid(i * chunk, chunk)) + u'\n';
    return text + QStringLiteral("#VREK-BOOK-ARCHIVE-END#\n");
}

inline QString withMagic(const QString &container)
{
    return QString::fromLatin1(kMagic) + u'\n' + container;
}

// The message of the FormatError `action` raises; "<none>" when it raises nothing, and
// a failure when it raises anything else.
inline QString formatErrorOf(const std::function<void()> &action)
{
    // The handler for FormatError comes first so that the general one cannot take its place.
    // Another standard exception marks the test as failed but still returns a text, so the
    // caller's comparison runs; anything not derived from std::exception passes through.
    try {
        action();
    } catch (const FormatError &e) {
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "not a FormatError: " << e.what();
        return QStringLiteral("<other>");
    }
    return QStringLiteral("<none>");
}

} // namespace bookiotest
