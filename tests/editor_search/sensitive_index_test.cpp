// The word-list index and text search: the merge rules over several lists, a
// differential check against a plain per-offset trie walk, word-list normalisation and
// the literal keyword search.

#include "utils/sensitive_word_index.h"
#include "utils/sensitive_word_input_util.h"
#include "utils/text_search.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <map>
#include <memory>
#include <set>

namespace {

using Matches = QList<SensitiveWordMatch>;

QString sensitiveTestSupplementary()
{
    // U+1F600 takes two UTF-16 units, 0xD83D and 0xDE00. Match offsets count units, so this one
    // character is 2 long, and left(1) or right(1) yields half of it.
    return QString::fromUcs4(U"\U0001F600");
}

struct MatchCase {
    const char *name;
    // One entry per index, in order of priority: a word in an earlier list goes before one in a
    // later list when both start at the same place.
    QList<QStringList> lists;
    QString text;
    Matches expected;
};

TEST(SensitiveWordIndexTest, MatchIndexesFollowsTheMergeRules)
{
    const QString face = sensitiveTestSupplementary();
    // At equal starts the order in the list decides, not the length: "ab" before "abc" gives {0,
    // 2}, the reverse {0, 3}. In "xaaa" the word "aa" takes {1, 3} first, which bars its own {2,
    // 4}; then {1, 3} falls to the overlap with "xa" at {0, 2}. So only one match is left,
    // although {2, 4} would have fitted.
    QList<MatchCase> cases = {
        {"prefix words keep the lower word index", {{"ab", "abc"}}, "abcd", {{0, 2}}},
        {"prefix words, longer first in the list", {{"abc", "ab"}}, "abcd", {{0, 3}}},
        {"own list before built-in", {{"敏感"}, {"敏感", "词"}}, "敏感词敏感", {{0, 2}, {2, 3}, {3, 5}}},
        {"one word never overlaps itself", {{"aa"}}, "aaaa", {{0, 2}, {2, 4}}},
        {"different words overlapping", {{"ab", "bc"}}, "abc", {{0, 2}}},
        {"xa and aa in xaaa", {{"xa", "aa"}}, "xaaa", {{0, 2}}},
        {"supplementary word", {{QStringLiteral("a") + face}}, QStringLiteral("a") + face + face.left(1) + "a" + face,
         {{0, 3}, {4, 7}}},
        {"lone high surrogate is no match", {{face}}, face.left(1) + "x" + face.right(1), {}},
        {"empty text", {{"a"}}, "", {}},
        {"no lists", {}, "abc", {}},
        {"empty list", {{}}, "abc", {}},
        {"blanks belong to the text only", {{" a "}}, "b a b", {{2, 3}}},
    };
    for (const MatchCase &c : cases) {
        QList<SensitiveWordIndex::Ptr> indexes;
        for (const QStringList &words : c.lists) indexes.append(SensitiveWordIndex::fromWords(words));
        EXPECT_EQ(SensitiveWordIndex::matchIndexes(c.text, indexes), c.expected) << c.name;
    }
}

TEST(SensitiveWordIndexTest, FortyMatchesAtOneStartKeepCollectionOrder)
{
    // Forty lists whose words all start at 0: the first list's word wins although it is
    // the shortest, and every later one overlaps it.
    QList<SensitiveWordIndex::Ptr> indexes;
    for (int i = 0; i < 40; ++i) indexes.append(SensitiveWordIndex::fromWords({QStringLiteral("x") + QString(i + 1, QLatin1Char('y'))}));
    EXPECT_EQ(SensitiveWordIndex::matchIndexes(QStringLiteral("x") + QString(40, QLatin1Char('y')), indexes),
              (Matches{{0, 2}}));
    // Reversed, the list with the 41-unit word comes first and its match wins. Together with the
    // check above, this shows that the order of the lists decides and that length has no say. A
    // sort that does not keep equal starts in order can show up with this many ties.
    const QList<SensitiveWordIndex::Ptr> reversed(indexes.rbegin(), indexes.rend());
    EXPECT_EQ(SensitiveWordIndex::matchIndexes(QStringLiteral("x") + QString(40, QLatin1Char('y')), reversed),
              (Matches{{0, 41}}));

    // Forty words of one list all starting at 0 with the same first unit: the lowest word
    // index survives even though it is the longest.
    QStringList words;
    for (int i = 0; i < 40; ++i) words.append(QStringLiteral("x") + QString(40 - i, QLatin1Char('y')));
    const auto index = SensitiveWordIndex::fromWords(words);
    EXPECT_EQ(SensitiveWordIndex::matchIndexes(QStringLiteral("x") + QString(40, QLatin1Char('y')), {index}),
              (Matches{{0, 41}}));
}

TEST(SensitiveWordIndexTest, ContentSplitsAtEveryKindOfLineEnd)
{
    const QString text = QStringLiteral("一二三四五");
    const Matches expected{{0, 1}, {2, 3}, {4, 5}};
    // The contents hold the same three words behind CRLF, lone CR and lone LF. The last one adds a
    // byte order mark, an empty line and blanks around the words, none of which may end up in a
    // word or make one of their own.
    for (const QString &content : {QStringLiteral("一\r\n三\r\n五"), QStringLiteral("一\r三\r五"),
                                   QStringLiteral("一\n三\n五\n"), QStringLiteral("\xFEFF一\r\n\r\n三 \n\t五\r")}) {
        const auto index = SensitiveWordIndex::fromContent(content);
        EXPECT_EQ(index->words(), (QStringList{"一", "三", "五"})) << content.toStdString();
        EXPECT_EQ(SensitiveWordIndex::matchIndexes(text, {index}), expected);
    }
}

TEST(SensitiveWordInputUtilTest, NormalizeTrimsLimitsAndDropsRepeats)
{
    // The limit is 128 code points. The emoji string has 256 UTF-16 units and still passes, while
    // the 129 ideographs are refused whole and not cut to fit.
    const QString long128 = QString(128, QChar(0x4E00));
    const QString long129 = QString(129, QChar(0x4E00));
    // 128 emoji: 128 visible characters but 512 bytes and 128 code points: kept.
    QString emoji128;
    for (int i = 0; i < 128; ++i) emoji128 += sensitiveTestSupplementary();
    // 129 code points via combining marks that make fewer graphemes: refused by storage.
    QString combining = QStringLiteral("e") + QString(128, QChar(0x0301));
    // The first two entries both trim to 词, so the second is dropped as a repeat; the ideographic
    // space and the byte order mark count as blanks. Empty and blank entries vanish, "Ab" and "ab"
    // stay apart because case matters, and the rest keep the order of their first appearance.
    const QStringList input{QStringLiteral("  词  "), QStringLiteral("\u3000词"), QStringLiteral("\xFEFF词二"),
                            QString(), QStringLiteral(" \t "), long128, long129, emoji128, combining,
                            QStringLiteral("Ab"), QStringLiteral("ab")};
    EXPECT_EQ(SensitiveWordInputUtil::normalizeWordList(input),
              (QStringList{QStringLiteral("词"), QStringLiteral("词二"), long128, emoji128, QStringLiteral("Ab"),
                           QStringLiteral("ab")}));
}

// ---- differential check against the plain trie walk ---------------------------------

// The per-offset walk exactly as the word lists were first matched: a trie per list,
// every start offset walked, greedy per word, words matched earlier skipped, a stable
// sort by start and the overlap filter.
struct PlainTrieNode {
    std::map<char16_t, std::unique_ptr<PlainTrieNode>> children;
    // Index of the word that ends at this node, in the normalised list, or -1 if none does. A node
    // with a word may still have children, as "ab" does when "abc" is in the list too.
    int word = -1;
};

Matches plainTrieMatch(const QString &text, const QList<QStringList> &lists)
{
    if (text.isEmpty()) return {};
    // Words that matched in an earlier list. They are added only once a list has been walked to
    // the end, so a word can match many times in its own list but not again through a later one.
    std::set<QString> matchedWords;
    Matches collected;
    for (const QStringList &raw : lists) {
        // The same clean-up that the index applies to its words. It also removes repeats, so no
        // two words end at one node and the word stored there is never overwritten.
        const QStringList words = SensitiveWordInputUtil::normalizeWordList(raw);
        if (words.isEmpty()) continue;
        PlainTrieNode root;
        for (int w = 0; w < words.size(); ++w) {
            PlainTrieNode *node = &root;
            for (QChar ch : words.at(w)) {
                auto &slot = node->children[ch.unicode()];
                if (!slot) slot = std::make_unique<PlainTrieNode>();
                node = slot.get();
            }
            node->word = w;
        }
        // Ordered by word index, so the matches are collected list by list and, within a list,
        // word by word. The stable sort below relies on that order to settle equal starts.
        std::map<int, Matches> perWord;
        for (int i = 0; i < text.size(); ++i) {
            PlainTrieNode *node = &root;
            for (int j = i; j < text.size(); ++j) {
                auto it = node->children.find(text.at(j).unicode());
                if (it == node->children.end()) break;
                node = it->second.get();
                // The walk goes on past a node where no word ends, and also past a word already
                // found, so that longer words with the same beginning are reached from the same
                // start.
                if (node->word < 0) continue;
                if (matchedWords.count(words.at(node->word))) continue;
                Matches &list = perWord[node->word];
                // A word may not overlap its own last match: for "aa" in "aaaa" start 1 is refused
                // because {0, 2} ends at 2, and start 2 is taken. Other words are not looked at
                // here; overlaps between them are left to the last loop.
                if (!list.isEmpty() && i < list.last().end) continue;
                list.append({i, j + 1});
            }
        }
        for (auto &[w, list] : perWord) {
            matchedWords.insert(words.at(w));
            collected += list;
        }
    }
    std::stable_sort(collected.begin(), collected.end(),
                     [](const SensitiveWordMatch &a, const SensitiveWordMatch &b) { return a.compareTo(b) < 0; });
    Matches accepted;
    for (const SensitiveWordMatch &m : collected)
        if (accepted.isEmpty() || m.start >= accepted.last().end) accepted.append(m);
    return accepted;
}

TEST(SensitiveWordIndexTest, AgreesWithThePlainTrieWalkOnRandomInput)
{
    // A small alphabet with a surrogate pair's halves, so words overlap, nest and repeat.
    const QList<char16_t> alphabet{u'a', u'b', u'c', 0xD83D, 0xDE00, u'词'};
    // The fixed seed gives the same input on every run, so the round number in a failure message
    // is enough to find the case again.
    QRandomGenerator random(20261216);
    auto randomText = [&](int maxLength) {
        QString s;
        // bounded() leaves out its upper limit, so lengths run from 0 to maxLength. Empty words
        // therefore occur and must be dropped alike on both sides.
        const int n = random.bounded(maxLength + 1);
        for (int i = 0; i < n; ++i) s.append(QChar(alphabet.at(random.bounded(alphabet.size()))));
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        QList<QStringList> lists;
        const int listCount = random.bounded(1, 4);
        for (int l = 0; l < listCount; ++l) {
            QStringList words;
            const int wordCount = random.bounded(0, 8);
            for (int w = 0; w < wordCount; ++w) words.append(randomText(4));
            lists.append(words);
        }
        const QString text = randomText(60);
        QList<SensitiveWordIndex::Ptr> indexes;
        for (const QStringList &words : lists) indexes.append(SensitiveWordIndex::fromWords(words));
        ASSERT_EQ(SensitiveWordIndex::matchIndexes(text, indexes), plainTrieMatch(text, lists))
            << "round " << round << " text " << text.toStdString();
    }
}

TEST(SensitiveWordIndexTest, EdgeCasesAgreeWithThePlainTrieWalk)
{
    const QString face = sensitiveTestSupplementary();
    const QString laugh = QStringLiteral("哈哈哈哈哈，啊啊啊啊！呜呜呜呜呜呜。\n");
    QString longLaugh;
    for (int i = 0; i < 50; ++i) longLaugh += laugh;
    const QString longWord = QString(40, QChar(u'长'));
    struct EdgeCase {
        const char *name;
        QList<QStringList> lists;
        QString text;
    };
    // In the row with the long word, 100 times 长 gives the 40-unit word at {0, 40} and {40, 80}.
    // It comes before the single 长 in its list and so wins both ties. The last 20 units are too
    // few for it and go to 20 single matches, which in turn beat 长长 from the later list.
    const QList<EdgeCase> cases = {
        {"overlapping words of one list", {{"哈哈", "哈哈哈", "啊啊", "呜呜呜呜", "哈，啊"}}, longLaugh},
        {"the same words over two lists", {{"啊啊", "哈哈哈"}, {"哈哈", "哈哈哈", "啊啊"}}, longLaugh},
        {"words at the very end", {{"尾", "结尾", "在结尾"}}, QStringLiteral("在结尾在结尾")},
        {"a word that is the whole text", {{"全文"}}, QStringLiteral("全文")},
        {"a word longer than the text", {{"长长的词"}}, QStringLiteral("长长")},
        {"long and short words together", {{longWord, "长"}, {"长长"}}, QString(100, QChar(u'长'))},
        {"supplementary words at the end", {{face, face + face}}, QStringLiteral("a") + face + face + face},
        {"a supplementary word split by the text", {{face}}, face.left(1) + face + face.right(1)},
        {"empty lists between words", {{}, {"词"}, {}, {"词语"}}, QStringLiteral("词语词")},
        {"only empty lists", {{}, {}}, QStringLiteral("词语")},
        {"case is kept apart", {{"Ab", "ab"}}, QStringLiteral("AbabAB")},
    };
    for (const EdgeCase &c : cases) {
        QList<SensitiveWordIndex::Ptr> indexes;
        for (const QStringList &words : c.lists) indexes.append(SensitiveWordIndex::fromWords(words));
        EXPECT_EQ(SensitiveWordIndex::matchIndexes(c.text, indexes), plainTrieMatch(c.text, c.lists)) << c.name;
    }
    // A missing index is passed over like an empty list.
    const QList<SensitiveWordIndex::Ptr> withGap{nullptr, SensitiveWordIndex::fromWords({"词"})};
    EXPECT_EQ(SensitiveWordIndex::matchIndexes(QStringLiteral("词"), withGap), (Matches{{0, 1}}));
}

TEST(SensitiveWordIndexTest, LongWordsAndTextsAgreeWithThePlainTrieWalk)
{
    // Longer words than the random check above, on longer texts: a start stays open
    // for up to the longest word's length before it is settled.
    const QList<char16_t> alphabet{u'a', u'b', 0xD83D, 0xDE00, u'词'};
    QRandomGenerator random(20261217);
    auto randomText = [&](int minLength, int maxLength) {
        QString s;
        const int n = random.bounded(minLength, maxLength + 1);
        for (int i = 0; i < n; ++i) s.append(QChar(alphabet.at(random.bounded(alphabet.size()))));
        return s;
    };
    for (int round = 0; round < 150; ++round) {
        QList<QStringList> lists;
        const int listCount = random.bounded(1, 5);
        for (int l = 0; l < listCount; ++l) {
            QStringList words;
            const int wordCount = random.bounded(0, 12);
            for (int w = 0; w < wordCount; ++w) words.append(randomText(1, 12));
            // Lists share words now and then.
            if (l > 0 && !lists.first().isEmpty() && random.bounded(2)) words.append(lists.first().first());
            lists.append(words);
        }
        const QString text = randomText(0, 400);
        QList<SensitiveWordIndex::Ptr> indexes;
        for (const QStringList &words : lists) indexes.append(SensitiveWordIndex::fromWords(words));
        ASSERT_EQ(SensitiveWordIndex::matchIndexes(text, indexes), plainTrieMatch(text, lists)) << "round " << round;
    }
}

// ---- literal search -------------------------------------------------------------------

TEST(TextSearchTest, FindsNonOverlappingLiteralHits)
{
    struct Case {
        QString text;
        QString key;
        QList<qsizetype> hits;
    };
    // The first "ab" sits at 37 after 37 fillers, and the second at 37 + 2 + 20 = 59.
    const QString longText = QString(37, QLatin1Char('x')) + QStringLiteral("ab") + QString(20, QLatin1Char('x'))
                             + QStringLiteral("ab");
    const QList<Case> cases = {
        {"aaaa", "aa", {0, 2}},
        {"ab", "Ab", {}},
        {" a a", " a", {0, 2}},
        {"abc", "", {}},
        {"", "a", {}},
        {"a", "ab", {}},
        {longText, "ab", {37, 59}},
        {longText, "x", {}},
        {QString(100, QLatin1Char('a')), QString(33, QLatin1Char('a')), {0, 33, 66}},
        {QStringLiteral("第一章第二章第三章"), QStringLiteral("章第"), {2, 5}},
    };
    for (const Case &c : cases) {
        QList<qsizetype> expected = c.hits;
        // The row for "x" leaves its hits empty in the table because there are 57 of them; they
        // are worked out here from the text.
        if (c.text == longText && c.key == "x") {
            expected.clear();
            for (qsizetype i = 0; i < longText.size(); ++i)
                if (longText.at(i) == QLatin1Char('x')) expected.append(i);
        }
        EXPECT_EQ(text_search::findAll(c.text, c.key), expected) << c.text.toStdString() << " / " << c.key.toStdString();
        EXPECT_EQ(text_search::count(c.text, c.key), expected.size());
        // No hit is reported as -1, and an empty key counts as no hit rather than as one at every
        // position.
        EXPECT_EQ(text_search::firstIndex(c.text, c.key), expected.isEmpty() ? -1 : expected.first());
    }
    // The start position is where a hit may begin: from 38 the hit at 37 is behind and 59 is next,
    // and from 60 nothing is left, although the last hit reaches up to 61.
    EXPECT_EQ(text_search::firstIndex(longText, QStringLiteral("ab"), 38), 59);
    EXPECT_EQ(text_search::firstIndex(longText, QStringLiteral("ab"), 60), -1);
}

TEST(TextSearchTest, AgreesWithIndexOfOnRandomInput)
{
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int n = random.bounded(0, 200);
        for (int i = 0; i < n; ++i) text.append(QChar(u'a' + random.bounded(3)));
        QString key;
        // Keys have 1 to 4 units and must not be empty: the loop below moves on by key.size(), and
        // with 0 it would find the same place for ever.
        const int m = random.bounded(1, 5);
        for (int i = 0; i < m; ++i) key.append(QChar(u'a' + random.bounded(3)));
        QList<qsizetype> expected;
        for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + key.size())) expected.append(at);
        ASSERT_EQ(text_search::findAll(text, key), expected) << text.toStdString() << " / " << key.toStdString();
    }
}

TEST(TextSearchTest, CommonKeysAgreeWithIndexOfAcrossBlocks)
{
    // Keys of one unit or two different units hit every few characters; texts long
    // enough for the wide scan, with hits at its block edges and at the very end.
    QRandomGenerator random(11);
    const QList<QString> keys{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ba"), QStringLiteral("aa"),
                              QStringLiteral("的了"), QStringLiteral("abc")};
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int n = random.bounded(0, 300);
        for (int i = 0; i < n; ++i)
            text.append(QChar(random.bounded(4) == 0 ? u'的' : char16_t(u'a' + random.bounded(3))));
        if (random.bounded(3) == 0) text += QStringLiteral("的了");
        for (const QString &key : keys) {
            QList<qsizetype> expected;
            for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + key.size()))
                expected.append(at);
            ASSERT_EQ(text_search::findAll(text, key), expected) << text.toStdString() << " / " << key.toStdString();
            ASSERT_EQ(text_search::count(text, key), expected.size());
        }
    }
    // Lengths one short of, equal to and one past 32 and 64. With 33 units the closing "ab" lies
    // at 31 and 32, on either side of the edge at 32. A search for "a" must report every unit
    // there, with none lost or counted twice where one block meets the next.
    for (const int length : {31, 32, 33, 63, 64, 65}) {
        const QString all(length, QLatin1Char('a'));
        QList<qsizetype> every;
        for (qsizetype i = 0; i < length; ++i) every.append(i);
        EXPECT_EQ(text_search::findAll(all, QStringLiteral("a")), every) << length;
        const QString tail = QString(length - 2, QLatin1Char('x')) + QStringLiteral("ab");
        EXPECT_EQ(text_search::findAll(tail, QStringLiteral("ab")), (QList<qsizetype>{length - 2})) << length;
        EXPECT_EQ(text_search::count(tail, QStringLiteral("ab")), 1) << length;
    }
}

} // namespace

