/*
 * Turns a chapter's text and the characters' names into one row of mentions per character, plus a
 * hash of the inputs behind them. scanChapterPayload drives the work: it hashes the names together
 * with the content, lets scanMentions group the matches by id, and has positionsJson encode each
 * group. The names' hash and the stored positions share one JSON dump, so a change to its format
 * alters both.
 */
#include "utils/character/character_mention_scan.h"

#include "core/json/json.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>

namespace {

QString characterScanDump(const core::Json &value)
{
    // The replace handler writes U+FFFD for invalid UTF-8 instead of throwing, and the indent of
    // -1 keeps the output on one line.
    return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

} // namespace

QList<QPair<QString, QList<CharacterMentionPosition>>>
CharacterMentionScan::scanMentions(const CharacterMentionPayload &payload)
{
    // Later entries of one id replace the names of earlier ones, in the earlier place.
    CharacterNameList unique;
    QHash<QString, qsizetype> placeOf;
    for (const auto &entry : payload.characters) {
        const auto it = placeOf.constFind(entry.first);
        if (it != placeOf.constEnd()) {
            unique[*it].second = entry.second;
            continue;
        }
        placeOf.insert(entry.first, unique.size());
        unique.append(entry);
    }

    QList<QPair<QString, QList<CharacterMentionPosition>>> result;
    result.reserve(unique.size());
    for (const auto &entry : unique) result.append({entry.first, {}});

    const CharacterHighlightIndex index(unique);
    for (const CharacterHighlightMatch &m : index.match(payload.content)) {
        const qsizetype place = placeOf.value(m.characterId, -1);
        if (place < 0) continue;
        // The match end is exclusive, so [4, 6) becomes offset 4 and length 2. The text is cut
        // from the content itself and keeps its letter case.
        result[place].second.append({m.start, m.end - m.start, payload.content.mid(m.start, m.end - m.start)});
    }
    return result;
}

CharacterChapterScanResult CharacterMentionScan::scanChapterPayload(const CharacterMentionPayload &payload)
{
    CharacterChapterScanResult result;
    result.contentHash = mentionContentHash(matcherHash(payload.characters), payload.content);
    // A character without mentions still gets a row, with count 0 and "[]".
    for (const auto &[id, positions] : scanMentions(payload))
        result.rows.append({id, qint64(positions.size()), positionsJson(positions)});
    return result;
}

QString CharacterMentionScan::positionsJson(const QList<CharacterMentionPosition> &positions)
{
    if (positions.isEmpty()) return QStringLiteral("[]");
    core::Json array = core::Json::array();
    for (const auto &p : positions) {
        core::Json item = core::Json::object();
        item["offset"] = p.offset;
        item["length"] = p.length;
        item["text"] = p.text.toStdString();
        array.push_back(std::move(item));
    }
    return characterScanDump(array);
}

QString CharacterMentionScan::sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString CharacterMentionScan::matcherHash(const CharacterNameList &characters)
{
    CharacterNameList sorted = characters;
    // Sorting makes the hash independent of the order of different ids. The sort is stable because
    // the order of entries sharing an id matters: the last one's names are those scanMentions
    // uses.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
    core::Json array = core::Json::array();
    for (const auto &[id, names] : sorted) {
        core::Json item = core::Json::object();
        item["id"] = id.toStdString();
        core::Json list = core::Json::array();
        for (const QString &name : names) list.push_back(name.toStdString());
        item["names"] = std::move(list);
        array.push_back(std::move(item));
    }
    return sha256Hex(characterScanDump(array));
}

QString CharacterMentionScan::mentionContentHash(const QString &matcherHash, const QString &content)
{
    return sha256Hex(matcherHash + content);
}
