/*
 * Checks the name matcher and the chapter scan built around it, without widgets or a database.
 * Fixed cases pin the selection rules, and a slow brute-force matcher written from the same rules
 * then serves as the reference for edge cases and for random texts. The last test covers the scan:
 * mentions per character, the rows with their JSON, and the hashes. All positions are UTF-16 units
 * with an exclusive end, which is why lower-casing must never change a text's length.
 */
#include "entity/character/book_character_entity.h"
#include "utils/character/character_highlight_index.h"
#include "utils/character/character_mention_scan.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Spans = QList<QPair<int, int>>;

// Drops the ids so that cases can be written as plain ranges. When ids is given, it receives one
// entry per span in the same order; it is appended to, not cleared.
Spans matcherSpans(const CharacterNameList &names, const QString &text, QStringList *ids = nullptr)
{
    Spans out;
    for (const auto &m : CharacterHighlightIndex(names).match(text)) {
        out.append({m.start, m.end});
        if (ids) ids->append(m.characterId);
    }
    return out;
}

// The rules by brute force: every occurrence of every accepted name, the per-name
// filter, then leftmost-longest selection.
QList<CharacterHighlightMatch> matcherBruteForce(const CharacterNameList &names, const QString &text)
{
    QList<QPair<QString, QString>> patterns; // normalised name, id
    QHash<QString, QSet<QString>> owners;
    QStringList order;
    for (const auto &[id, list] : names) {
        for (const QString &name : list) {
            // Trimming and lower-casing are borrowed from the production code, so the reference
            // checks searching and selection but not these two helpers. Those have fixed
            // expectations in the tests below.
            const QString n = CharacterHighlightIndex::lowerPreservingLength(BookCharacterEntity::trimmedName(name));
            if (n.isEmpty()) continue;
            if (!owners.contains(n)) order.append(n);
            // A set, so one character listing a name twice still counts as a single owner, while
            // two characters sharing it make two and the name is dropped for both.
            owners[n].insert(id);
        }
    }
    for (const QString &n : order)
        if (owners[n].size() == 1) patterns.append({n, *owners[n].begin()});
    const QString lowered = CharacterHighlightIndex::lowerPreservingLength(text);
    struct C {
        int start, end;
        QString id;
    };
    QList<C> candidates;
    for (const auto &[n, id] : patterns) {
        // Hits of one name may not overlap each other, and this is settled before names compete.
        // For "aa" in "aaaaa", 0 and 2 are kept, 1 and 3 overlap an earlier hit, and at 4 the name
        // no longer fits.
        int lastEnd = 0;
        for (int start = 0; start + n.size() <= lowered.size(); ++start) {
            if (lowered.mid(start, n.size()) != n || start < lastEnd) continue;
            lastEnd = start + int(n.size());
            candidates.append({start, lastEnd, id});
        }
    }
    // Earlier start first, then the longer hit. Two candidates never tie on both, because equal
    // text at one start would be the same name and each name is listed once.
    std::sort(candidates.begin(), candidates.end(),
              [](const C &l, const C &r) { return l.start != r.start ? l.start < r.start : l.end > r.end; });
    QList<CharacterHighlightMatch> out;
    int keptEnd = -1;
    for (const C &c : candidates) {
        // A hit that begins before the last kept one ends is dropped for good. Touching is
        // allowed: a hit ending at 4 leaves room for one starting at 4.
        if (c.start < keptEnd) continue;
        keptEnd = c.end;
        out.append({c.start, c.end, c.id});
    }
    return out;
}

} // namespace

TEST(CharacterMatcher, SelectionCases)
{
    struct Case {
        const char *label;
        CharacterNameList names;
        QString text;
        Spans spans;
    };
    // In the per-name case, "aa" in "xaaa" is found at 1 and therefore not at 2. "xa" wins 0 to 2,
    // the hit at 1 falls away, and the free "aa" at 2 is not brought back, so a single span
    // remains.
    const QList<Case> cases = {
        {"leftmost wins", {{"a", {"林远"}}, {"b", {"远山"}}}, QStringLiteral("林远山"), {{0, 2}}},
        {"overlap inside", {{"a", {"远"}}, {"b", {"林远"}}}, QStringLiteral("林远"), {{0, 2}}},
        {"same start longest", {{"a", {"林"}}, {"b", {"林远"}}}, QStringLiteral("林远"), {{0, 2}}},
        {"per-name filter", {{"a", {"xa"}}, {"b", {"aa"}}}, QStringLiteral("xaaa"), {{0, 2}}},
        {"repeats of one name", {{"a", {"aa"}}}, QStringLiteral("aaaaa"), {{0, 2}, {2, 4}}},
        {"case folded", {{"a", {"Lin"}}}, QStringLiteral("LIN lin"), {{0, 3}, {4, 7}}},
        {"trimmed names", {{"a", {"\u3000林远\u00a0", " ", "\ufeff"}}}, QStringLiteral("林远"), {{0, 2}}},
        {"shared name dropped", {{"a", {"阿远", "林远"}}, {"b", {"林远 ", "远山"}}}, QStringLiteral("林远阿远远山"),
         {{2, 4}, {4, 6}}},
        {"one character twice", {{"a", {"林远", "林远"}}}, QStringLiteral("林远"), {{0, 2}}},
        {"surrogate before", {{"a", {"林远"}}}, QStringLiteral("😀林远"), {{2, 4}}},
        {"no patterns", {{"a", {" "}}}, QStringLiteral("林远"), {}},
        {"empty text", {{"a", {"林远"}}}, QString(), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(matcherSpans(c.names, c.text), c.spans) << c.label;

    QStringList ids;
    // 林远 has two owners and is skipped, so the text's first two characters match nothing. 阿远 then
    // belongs to a and 远山 to b.
    matcherSpans({{"a", {"阿远", "林远"}}, {"b", {"林远", "远山"}}}, QStringLiteral("林远阿远远山"), &ids);
    EXPECT_EQ(ids, (QStringList{"a", "b"}));
}

TEST(CharacterMatcher, LowerCasingKeepsEveryCodePointsLength)
{
    // U+0130 lower-cases to two units by the full mapping; here it must stay one.
    const QString samples[] = {QStringLiteral("\u0130stanbul İ"), QStringLiteral("ΣΑΣ ǅ ẞ"), QStringLiteral("𐐀𐐁 😀 林"),
                               QString(QChar(0xD800)) + QStringLiteral("A")};
    for (const QString &s : samples) {
        const QString lowered = CharacterHighlightIndex::lowerPreservingLength(s);
        ASSERT_EQ(lowered.size(), s.size());
        // Surrogates must also stay in place, including the lone high one in the last sample;
        // otherwise a position in the lowered text could split a pair in the original.
        for (int i = 0; i < s.size(); ++i) EXPECT_EQ(lowered[i].isHighSurrogate(), s[i].isHighSurrogate());
    }
    // Keeping the length does not mean leaving such letters alone: a capital outside the basic
    // plane still folds, pair to pair.
    EXPECT_EQ(CharacterHighlightIndex::lowerPreservingLength(QStringLiteral("𐐀")), QStringLiteral("𐐨"));
    // A match after U+0130 still fits the text.
    const auto matches = CharacterHighlightIndex(CharacterNameList{{"a", {"ali"}}}).match(QStringLiteral("\u0130 ALI"));
    ASSERT_EQ(matches.size(), 1);
    // U+0130 and the space take one unit each, so ALI spans 2 to 5. Had the first letter grown to
    // two units, the span would be 3 to 6 and run past the end of the text.
    EXPECT_EQ(matches.front().start, 2);
    EXPECT_EQ(matches.front().end, 5);
}

TEST(CharacterMatcher, AgreesWithBruteForceOnRandomTexts)
{
    // The seed is fixed, so a failing round comes back on every run. Adding or moving a draw
    // changes all rounds after it.
    QRandomGenerator random(20261216);
    // Few letters, with a and A folding together, make overlapping, repeated and shared names
    // frequent even in short texts.
    const QString alphabet = QStringLiteral("abA林远山");
    auto word = [&](int maxLength) {
        QString w;
        const int length = 1 + int(random.bounded(maxLength));
        for (int i = 0; i < length; ++i) w += alphabet[int(random.bounded(alphabet.size()))];
        return w;
    };
    for (int round = 0; round < 300; ++round) {
        CharacterNameList names;
        const int characters = 1 + int(random.bounded(5));
        for (int c = 0; c < characters; ++c) {
            QStringList list;
            const int count = 1 + int(random.bounded(3));
            for (int k = 0; k < count; ++k) list.append(word(3));
            names.append({QStringLiteral("c%1").arg(c), list});
        }
        const QString text = word(40);
        ASSERT_EQ(CharacterHighlightIndex(names).match(text), matcherBruteForce(names, text)) << text.toStdString();
    }
}

TEST(CharacterMatcher, EdgeCasesAgreeWithBruteForce)
{
    const QString face = QStringLiteral("😀");
    QString longText;
    // The extra ＡＢ on every seventh repeat shifts what follows by two units, so the hits do not
    // sit at one constant distance.
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("林远山林远，") + (i % 7 == 0 ? QStringLiteral("ＡＢ") : QString());
    struct Case {
        const char *label;
        CharacterNameList names;
        QString text;
    };
    // Brute force compares single units, which settles the odd cases: a lone half is also found
    // inside the whole 😀, and in 林😀😀林 the second face goes to the longer name, giving 1 to 3 and 3
    // to 6.
    const QList<Case> cases = {
        {"names at the very end", {{"a", {"远"}}, {"b", {"林远"}}, {"c", {"山林远"}}}, QStringLiteral("山林远")},
        {"a name that is the whole text", {{"a", {"林远"}}}, QStringLiteral("林远")},
        {"a name longer than the text", {{"a", {"林远山"}}}, QStringLiteral("林远")},
        {"overlapping names over and over", {{"a", {"林远", "远山"}}, {"b", {"林远山", "山林"}}}, longText},
        {"full-width letters fold", {{"a", {"ａｂ"}}, {"b", {"Ｌｉｎ"}}}, longText + QStringLiteral("ＬＩＮ")},
        {"supplementary names", {{"a", {face}}, {"b", {face + QStringLiteral("林")}}},
         QStringLiteral("林") + face + face + QStringLiteral("林")},
        {"supplementary letters fold", {{"a", {QStringLiteral("𐐨𐐩")}}}, QStringLiteral("x𐐀𐐁𐐀")},
        {"a lone surrogate stays", {{"a", {face.left(1)}}}, face.left(1) + QStringLiteral("a") + face},
        {"signs with a case of their own", {{"a", {QStringLiteral("ω")}}, {"b", {QStringLiteral("ⅱ")}}},
         QStringLiteral("Ω\u2126ωⅡ“ⅱ”")},
        {"no names at all", {}, QStringLiteral("林远")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharacterHighlightIndex(c.names).match(c.text), matcherBruteForce(c.names, c.text)) << c.label;
}

TEST(CharacterMatcher, LongNamesAndTextsAgreeWithBruteForce)
{
    // Longer names, surrogate pairs and letters with case on texts of hundreds of units.
    QRandomGenerator random(20261217);
    // A list of strings and not one string, so that a draw takes a whole surrogate pair and never
    // half of one.
    const QList<QString> alphabet{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("林"), QStringLiteral("远"),
                                  QStringLiteral("，"), QStringLiteral("😀"), QStringLiteral("𐐀"), QStringLiteral("𐐨")};
    auto word = [&](int minLength, int maxLength) {
        QString w;
        // The upper bound is exclusive, hence the + 1. The length counts picks, so 300 of them can
        // give up to 600 units. A minimum of 0 lets empty texts occur, and a round may also have
        // no characters.
        const int length = random.bounded(minLength, maxLength + 1);
        for (int i = 0; i < length; ++i) w += alphabet[int(random.bounded(alphabet.size()))];
        return w;
    };
    for (int round = 0; round < 150; ++round) {
        CharacterNameList names;
        const int characters = int(random.bounded(8));
        for (int c = 0; c < characters; ++c) {
            QStringList list;
            const int count = 1 + int(random.bounded(3));
            for (int k = 0; k < count; ++k) list.append(word(1, 8));
            names.append({QStringLiteral("c%1").arg(c), list});
        }
        const QString text = word(0, 300);
        ASSERT_EQ(CharacterHighlightIndex(names).match(text), matcherBruteForce(names, text)) << "round " << round;
    }
}

TEST(CharacterMatcher, ScanPayloadRowsAndHashes)
{
    CharacterMentionPayload payload;
    payload.content = QStringLiteral("LIN说：“林远\"来了”。");
    // The id a appears twice but yields one result, at its first place, so four entries give
    // three.
    payload.characters = {{"a", {"lin"}}, {"b", {"林远"}}, {"c", {"无名"}}, {"a", {"LIN", "林远"}}};
    const auto mentions = CharacterMentionScan::scanMentions(payload);
    ASSERT_EQ(mentions.size(), 3);
    EXPECT_EQ(mentions[0].first, QStringLiteral("a"));
    // "a" now also lists 林远, which "b" lists too: that name is shared and dropped.
    EXPECT_EQ(mentions[0].second, (QList<CharacterMentionPosition>{{0, 3, QStringLiteral("LIN")}}));
    EXPECT_TRUE(mentions[1].second.isEmpty());

    payload.characters = {{"a", {"lin"}}, {"b", {"林远\"来"}}, {"c", {"无名"}}};
    const CharacterChapterScanResult result = CharacterMentionScan::scanChapterPayload(payload);
    ASSERT_EQ(result.rows.size(), 3);
    // The stored text is cut from the content, so it reads LIN although the name is lin. The quote
    // inside 林远"来 starts no new field: it is escaped in the JSON and still counts as one unit in
    // the length of 4.
    EXPECT_EQ(result.rows[0], (CharacterMentionRow{"a", 1, QStringLiteral(R"([{"offset":0,"length":3,"text":"LIN"}])")}));
    EXPECT_EQ(result.rows[1],
              (CharacterMentionRow{"b", 1, QStringLiteral(R"([{"offset":6,"length":4,"text":"林远\"来"}])")}));
    // A character without a hit still gets a row, with count 0 and an empty array.
    EXPECT_EQ(result.rows[2], (CharacterMentionRow{"c", 0, QStringLiteral("[]")}));
    EXPECT_EQ(result.contentHash.size(), 64);
    EXPECT_EQ(CharacterMentionScan::sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));

    // The hash follows ids, names and their order, not the characters' order.
    const CharacterNameList one = {{"b", {"x"}}, {"a", {"y", "z"}}};
    const CharacterNameList same = {{"a", {"y", "z"}}, {"b", {"x"}}};
    const CharacterNameList reordered = {{"a", {"z", "y"}}, {"b", {"x"}}};
    EXPECT_EQ(CharacterMentionScan::matcherHash(one), CharacterMentionScan::matcherHash(same));
    EXPECT_NE(CharacterMentionScan::matcherHash(one), CharacterMentionScan::matcherHash(reordered));
    // Pins the hashed form exactly: compact JSON sorted by id, with names in their given order.
    // Any change to that form changes every hash.
    EXPECT_EQ(CharacterMentionScan::matcherHash(same),
              CharacterMentionScan::sha256Hex(QStringLiteral(R"([{"id":"a","names":["y","z"]},{"id":"b","names":["x"]}])")));

    CharacterMentionPayload empty;
    empty.characters = {{"a", {"林远"}}};
    const auto emptyResult = CharacterMentionScan::scanChapterPayload(empty);
    // Empty content is scanned like any other and still reports each character.
    EXPECT_EQ(emptyResult.rows, (QList<CharacterMentionRow>{{"a", 0, QStringLiteral("[]")}}));
}
