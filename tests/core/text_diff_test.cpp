// The text diff: every segmentation rebuilds both texts (random texts with surrogate
// pairs and line breaks), the semantic clean-up gives readable edits, and an expired
// deadline still gives an exact, coarser answer at once.

#include "core/text_diff.h"

#include "await.h"

#include <QRandomGenerator>

#include <utility>

#include <gtest/gtest.h>

namespace {

using core::TextDiff;
using core::TextDiffSegment;
using Kind = TextDiffSegment::Kind;

QString describeSegments(const QList<TextDiffSegment> &segments)
{
    QString out;
    for (const TextDiffSegment &s : segments) {
        const char *mark = s.kind == Kind::equal ? "=" : s.kind == Kind::deleted ? "-" : "+";
        out += QString::fromLatin1(mark) + QLatin1Char('[') + s.text + QLatin1String("] ");
    }
    return out;
}

// Rebuilds both texts, has no empty segment, never two neighbours of one kind, and no
// boundary inside a surrogate pair.
void expectSound(const QList<TextDiffSegment> &segments, const QString &oldText, const QString &newText)
{
    SCOPED_TRACE(describeSegments(segments).left(400).toStdString());
    EXPECT_EQ(TextDiff::oldTextOf(segments), oldText);
    EXPECT_EQ(TextDiff::newTextOf(segments), newText);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TextDiffSegment &s = segments[i];
        ASSERT_FALSE(s.text.isEmpty()) << "segment " << i;
        EXPECT_FALSE(s.text.front().isLowSurrogate()) << "segment " << i << " starts inside a pair";
        EXPECT_FALSE(s.text.back().isHighSurrogate()) << "segment " << i << " ends inside a pair";
        if (i > 0) {
            EXPECT_NE(segments[i - 1].kind, s.kind) << "segments " << i - 1 << " and " << i;
        }
    }
}

// Text over a small alphabet (so the texts share a lot) of Chinese characters,
// punctuation, emoji outside the BMP and line breaks.
QString randomText(QRandomGenerator &random, int length)
{
    static const QStringList alphabet = {
        QStringLiteral("天"), QStringLiteral("地"), QStringLiteral("人"), QStringLiteral("和"),
        QStringLiteral("，"), QStringLiteral("。"), QStringLiteral("\n"), QStringLiteral(" "),
        QStringLiteral("😀"), QStringLiteral("𠀀"), QStringLiteral("𩸽"), QStringLiteral("a")};
    QString out;
    for (int i = 0; i < length; ++i) out += alphabet[random.bounded(int(alphabet.size()))];
    return out;
}

// `text` with a few random edits: deletions, insertions and replacements at code point
// boundaries.
QString mutate(QRandomGenerator &random, const QString &text, int edits)
{
    QList<uint> points = text.toUcs4();
    const QList<uint> extra = randomText(random, 8).toUcs4();
    for (int e = 0; e < edits; ++e) {
        const int at = points.isEmpty() ? 0 : random.bounded(int(points.size()));
        switch (random.bounded(3)) {
        case 0:
            if (!points.isEmpty()) points.remove(at, std::min<qsizetype>(1 + random.bounded(4), points.size() - at));
            break;
        case 1:
            for (int k = random.bounded(1, 5); k > 0; --k) points.insert(at, extra[random.bounded(int(extra.size()))]);
            break;
        default:
            if (!points.isEmpty()) points[at] = extra[random.bounded(int(extra.size()))];
        }
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
}

TEST(TextDiffTest, SegmentsRebuildBothTextsOnRandomTexts)
{
    QRandomGenerator random(20240305);
    for (int round = 0; round < 400; ++round) {
        const QString oldText = randomText(random, random.bounded(0, 160));
        const QString newText =
            round % 5 == 0 ? randomText(random, random.bounded(0, 160)) : mutate(random, oldText, random.bounded(1, 8));
        SCOPED_TRACE(round);
        expectSound(TextDiff::compute(oldText, newText), oldText, newText);
        expectSound(TextDiff::compute(newText, oldText), newText, oldText);
    }
}

TEST(TextDiffTest, LongTextsWithParagraphsAreComparedParagraphFirst)
{
    QRandomGenerator random(77);
    for (int round = 0; round < 20; ++round) {
        QString oldText;
        for (int p = 0; p < 40; ++p) oldText += randomText(random, random.bounded(20, 80)).remove(QLatin1Char('\n')) + u'\n';
        const QString newText = mutate(random, oldText, random.bounded(1, 30));
        SCOPED_TRACE(round);
        expectSound(TextDiff::compute(oldText, newText), oldText, newText);
    }
}

TEST(TextDiffTest, ReadableSegmentsForTypicalEdits)
{
    struct Case {
        const char *name;
        QString oldText;
        QString newText;
        QList<TextDiffSegment> expected;
    };
    const QList<Case> cases = {
        {"identical", QStringLiteral("山高水长"), QStringLiteral("山高水长"), {{Kind::equal, QStringLiteral("山高水长")}}},
        {"both empty", QString(), QString(), {}},
        {"all new", QString(), QStringLiteral("新写的"), {{Kind::inserted, QStringLiteral("新写的")}}},
        {"all gone", QStringLiteral("删掉的"), QString(), {{Kind::deleted, QStringLiteral("删掉的")}}},
        {"one word replaced",
         QStringLiteral("猫坐在垫子上。"),
         QStringLiteral("狗坐在垫子上。"),
         {{Kind::deleted, QStringLiteral("猫")}, {Kind::inserted, QStringLiteral("狗")},
          {Kind::equal, QStringLiteral("坐在垫子上。")}}},
        // Shared single characters inside a rewritten clause fold into the edit.
        {"coincidental equalities fold",
         QStringLiteral("我们今天去爬山吧"),
         QStringLiteral("你们明天去看海吧"),
         {{Kind::deleted, QStringLiteral("我们今天去爬山")}, {Kind::inserted, QStringLiteral("你们明天去看海")},
          {Kind::equal, QStringLiteral("吧")}}},
        // An insertion lands on a word boundary, not inside a word.
        {"insertion at a word boundary",
         QStringLiteral("The cat"),
         QStringLiteral("The big cat"),
         {{Kind::equal, QStringLiteral("The ")}, {Kind::inserted, QStringLiteral("big ")},
          {Kind::equal, QStringLiteral("cat")}}},
        {"a pair is never split",
         QStringLiteral("😀"),
         QStringLiteral("😁"),
         {{Kind::deleted, QStringLiteral("😀")}, {Kind::inserted, QStringLiteral("😁")}}},
        {"a paragraph inserted",
         QStringLiteral("第一段。\n第三段。\n"),
         QStringLiteral("第一段。\n第二段。\n第三段。\n"),
         {{Kind::equal, QStringLiteral("第一段。\n")}, {Kind::inserted, QStringLiteral("第二段。\n")},
          {Kind::equal, QStringLiteral("第三段。\n")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TextDiffSegment> got = TextDiff::compute(c.oldText, c.newText);
        EXPECT_EQ(describeSegments(got), describeSegments(c.expected));
    }
}

// A text of `paragraphs` paragraphs of about 200 code units and a copy with changes in
// roughly `percent` of its units.
std::pair<QString, QString> chapterPair(int paragraphs, int percent, quint32 seed)
{
    QRandomGenerator random(seed);
    QString oldText;
    for (int p = 0; p < paragraphs; ++p) {
        for (int i = 0; i < 200; ++i) oldText += QChar(char16_t(0x4E00 + random.bounded(3000)));
        oldText += u'\n';
    }
    QString newText = oldText;
    const int edits = int(oldText.size()) * percent / 100 / 20;
    for (int e = 0; e < edits; ++e) {
        const int at = random.bounded(int(newText.size()));
        QString replacement;
        for (int i = random.bounded(1, 30); i > 0; --i) replacement += QChar(char16_t(0x4E00 + random.bounded(3000)));
        newText.replace(at, std::min<qsizetype>(random.bounded(1, 20), newText.size() - at), replacement);
    }
    return {oldText, newText};
}

TEST(TextDiffTest, AnExpiredDeadlineGivesACoarseButExactAnswerAtOnce)
{
    // 200 k units in 1,000 paragraphs, with changes spread all over.
    const auto [oldText, newText] = chapterPair(1000, 5, 11);
    ASSERT_GE(oldText.size(), 200000);

    // Expired from the first question on: the work stops at once, and the answer still
    // stands for both texts.
    int asked = 0;
    const QList<TextDiffSegment> coarse =
        TextDiff::compute(oldText, newText, TextDiff::Expired([&asked] { return ++asked > 0; }));
    EXPECT_EQ(asked, 1) << "once expired, the deadline is not asked again";
    expectSound(coarse, oldText, newText);

    // Expiring midway gives an answer between the coarse and the fine one.
    int budget = 0;
    const QList<TextDiffSegment> partial =
        TextDiff::compute(oldText, newText, TextDiff::Expired([&budget] { return ++budget > 2000; }));
    expectSound(partial, oldText, newText);

    const QList<TextDiffSegment> fine = TextDiff::compute(oldText, newText, 0);
    expectSound(fine, oldText, newText);
    EXPECT_GE(fine.size(), partial.size());
    EXPECT_GE(partial.size(), coarse.size());
    EXPECT_GT(fine.size(), 100) << "spread changes give many segments";
}

TEST(TextDiffTest, RunsOnAWorkerThread)
{
    const QString oldText = QStringLiteral("旧的一行。\n相同的一行。\n");
    const QString newText = QStringLiteral("新的一行。\n相同的一行。\n");
    const QList<TextDiffSegment> segments = testenv::await(TextDiff::computeInWorker(oldText, newText));
    expectSound(segments, oldText, newText);
    EXPECT_EQ(segments, TextDiff::compute(oldText, newText));
}

// The common ends by a full comparison, and as commonEnds answers (remembered or not).
std::pair<qsizetype, qsizetype> textDiffDirectEnds(const QString &a, const QString &b)
{
    const qsizetype prefix = TextDiff::commonPrefix(a, b);
    return {prefix, TextDiff::commonSuffix(a, b, prefix)};
}

std::pair<qsizetype, qsizetype> textDiffAskedEnds(const QString &a, const QString &b)
{
    const TextDiff::Ends e = TextDiff::commonEnds(a, b);
    return {e.prefix, e.suffix};
}

// The remembered answer for a pair is given only for the same two texts: a text changed
// in place after it was asked about, or a new text in a freed buffer, is compared again.
TEST(TextDiffTest, CommonEndsAreRememberedOnlyForTheSameTwoTexts)
{
    QString a(20000, QChar(u'甲'));
    QString b = a;
    b.insert(15000, QStringLiteral("乙丙"));
    EXPECT_EQ(textDiffAskedEnds(a, b), textDiffDirectEnds(a, b));
    EXPECT_EQ(textDiffAskedEnds(a, b), std::pair(qsizetype(15000), qsizetype(5000)));

    // Changed in place (its buffer is shared with the remembered copy, so it moves).
    b[100] = QChar(u'丁');
    EXPECT_EQ(textDiffAskedEnds(a, b), textDiffDirectEnds(a, b));
    EXPECT_EQ(textDiffAskedEnds(a, b).first, 100);
    b.truncate(19000);
    EXPECT_EQ(textDiffAskedEnds(a, b), textDiffDirectEnds(a, b));

    // Freed and made again: every answer agrees with a fresh comparison.
    QRandomGenerator rng(7);
    for (int round = 0; round < 50; ++round) {
        QString x(5000 + rng.bounded(100), QChar(u'戊'));
        QString y = x;
        y[rng.bounded(int(y.size()))] = QChar(u'己');
        if (rng.bounded(2)) y.append(QChar(u'庚'));
        EXPECT_EQ(textDiffAskedEnds(x, y), textDiffDirectEnds(x, y)) << round;
        EXPECT_EQ(textDiffAskedEnds(x, y), textDiffDirectEnds(x, y)) << round;
    }
}

// An editor that made the new text tells which range it replaced: the remembered answer
// is the one a full comparison of the two texts gives, whatever the inserted text has in
// common with its neighbours.
TEST(TextDiffTest, AnEditTheEditorNamesIsRememberedWithTheFullAnswer)
{
    QRandomGenerator rng(11);
    const QString alphabet = QStringLiteral("甲乙丙");
    for (int round = 0; round < 300; ++round) {
        // Few letters: the inserted text often repeats what stands beside it.
        QString a;
        const int size = 4096 + rng.bounded(64);
        for (int i = 0; i < size; ++i) a.append(alphabet.at(rng.bounded(round % 2 ? 1 : 3)));
        const int from = rng.bounded(size + 1);
        const int to = std::min(size, from + rng.bounded(4));
        QString inserted;
        for (int i = rng.bounded(4); i > 0; --i) inserted.append(alphabet.at(rng.bounded(3)));
        if (from == to && inserted.isEmpty()) inserted = QStringLiteral("乙");
        const QString b = QString(a).replace(from, to - from, inserted);
        TextDiff::rememberEdit(a, b, from, to, from + inserted.size());
        EXPECT_EQ(textDiffAskedEnds(a, b), textDiffDirectEnds(a, b)) << round;
    }
    // A range that does not describe the texts is not remembered.
    const QString a(5000, QChar(u'甲'));
    QString b = a;
    b[10] = QChar(u'乙');
    TextDiff::rememberEdit(a, b, 4000, 4000, 4001);
    EXPECT_EQ(textDiffAskedEnds(a, b), textDiffDirectEnds(a, b));
}

} // namespace
