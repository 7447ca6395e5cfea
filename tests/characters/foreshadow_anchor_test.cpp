// Foreshadow anchors: taking one from a selection, finding it again in changed text,
// and the per-pane occurrence index kept equal to a full rescan after random edits.

#include "utils/character/foreshadow_anchor.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Follows an anchor from a selection to its place in changed text. ForeshadowAnchorSnapshot yields
// the text, its offset and the context on both sides; ForeshadowAnchorLocator takes text, context
// and offset back as search terms and a hint; ForeshadowOccurrenceIndex keeps lists of offsets of
// the kind the locator accepts as candidates. Offsets and lengths count UTF-16 units, as QString
// does, so an emoji takes two. Long runs of one repeated unit let the tests hit the length limits
// exactly.
QString anchorRepeat(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

} // namespace

TEST(ForeshadowAnchor, SnapshotTakesOnlyUsableSelections)
{
    // Offsets: two wide spaces at 0 and 1, the comma at 6, two spaces at 7 and 8, the full stop at
    // 15, line breaks at 16 and 17, and 600 repeated units from 18 on, 618 in all.
    const QString chapter = QStringLiteral("　　他推开门，  屋里一片寂静。\n\n") + anchorRepeat(QStringLiteral("雨"), 600);
    struct Case {
        const char *name;
        int base;
        int extent;
        bool taken;
    };
    // Base and extent may come in either order, as from a selection dragged backwards. The
    // 501-unit case ends at 519, well inside the chapter, so it is refused for its length and not
    // for its end.
    const Case cases[] = {
        {"empty", 3, 3, false},
        {"spaces only", 7, 9, false},
        {"line breaks only", 16, 18, false},
        {"reversed past the end", int(chapter.size()) + 1, 2, false},
        {"negative", -1, 4, false},
        {"501 units", 18, 18 + 501, false},
        {"500 units", 18, 18 + 500, true},
        {"reversed inside", 6, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto snapshot = ForeshadowAnchorSnapshot::fromSelection(chapter, c.base, c.extent);
        EXPECT_EQ(snapshot.has_value(), c.taken);
    }
    // Near the start the prefix is shorter; the text keeps its surrounding spaces.
    const auto early = ForeshadowAnchorSnapshot::fromSelection(chapter, 6, 11);
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->text, QStringLiteral("，  屋里"));
    EXPECT_EQ(early->offset, 6);
    // Just 6 units lie before the selection, so the prefix is all of them and not the usual 80.
    EXPECT_EQ(early->prefix, chapter.left(6));
    EXPECT_EQ(early->suffix, chapter.mid(11, 80));
}

TEST(ForeshadowAnchor, ContextIsWidenedOverASplitEmoji)
{
    const QString emoji = QStringLiteral("😀");
    // Guards the arithmetic below, which counts the emoji as a surrogate pair.
    ASSERT_EQ(emoji.size(), 2);
    // 79 units, then an emoji whose low half is the 80th unit before the selection.
    const QString before = emoji + anchorRepeat(QStringLiteral("甲"), 79);
    const QString after = anchorRepeat(QStringLiteral("乙"), 79) + emoji;
    const QString text = QStringLiteral("前") + before + QStringLiteral("伏笔") + after + QStringLiteral("后");
    // The selection starts at 82, after one unit and the 81 of "before". Going back 80 units lands
    // on 2, the low half of the emoji at 1 and 2, so the prefix starts at 1 and has 81 units. The
    // suffix mirrors this: it would end at 164, between the halves at 163 and 164, and is widened
    // to 165.
    const int start = 1 + int(before.size());
    const auto snapshot = ForeshadowAnchorSnapshot::fromSelection(text, start, start + 2);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->prefix.size(), 81);
    EXPECT_EQ(snapshot->prefix, before);
    EXPECT_EQ(snapshot->suffix.size(), 81);
    EXPECT_EQ(snapshot->suffix, after);
}

TEST(ForeshadowAnchor, LocatorScoresContextAndBreaksTiesByTheHint)
{
    const QString ctx80a = anchorRepeat(QStringLiteral("甲"), 80);
    const QString ctx80b = anchorRepeat(QStringLiteral("乙"), 80);
    struct Case {
        const char *name;
        QString text;
        QString prefix;
        QString suffix;
        int hint;
        std::optional<int> offset;
        bool ambiguous;
    };
    // In the second case the places are 1 and 7; the hint 0 is nearer to 1, but both neighbours
    // match at 7. With places 0 and 4, a hint of 2 is equally far from both, so the first is
    // returned and flagged ambiguous, as with the hint -1. In the last case the first place, 80,
    // matches 79 units on each side before X and Y break the run, so 244 wins with 80 on each
    // side.
    const Case cases[] = {
        {"single occurrence without context match", QStringLiteral("他说：玉佩碎了。"), QStringLiteral("完全不同"),
         QStringLiteral("也不同"), 99, 3, false},
        {"better context wins over the hint", QStringLiteral("甲玉佩乙……丙玉佩丁"), QStringLiteral("丙"),
         QStringLiteral("丁"), 0, 7, false},
        {"equal scores, the nearer wins", QStringLiteral("玉佩……玉佩……玉佩"), QString(), QString(), 9, 8, false},
        {"equal scores at an equal distance", QStringLiteral("玉佩……玉佩"), QString(), QString(), 2, 0, true},
        {"no hint and equal scores", QStringLiteral("玉佩……玉佩"), QString(), QString(), -1, 0, true},
        {"absent", QStringLiteral("没有那块玉"), QString(), QString(), 0, std::nullopt, false},
        {"full 80/80 beats 79/79",
         QStringLiteral("X") + ctx80a.left(79) + QStringLiteral("玉佩") + ctx80b.left(79) + QStringLiteral("Y")
             + QStringLiteral("||") + ctx80a + QStringLiteral("玉佩") + ctx80b,
         ctx80a, ctx80b, 0, 1 + 79 + 2 + 79 + 1 + 2 + 80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ForeshadowAnchorLocator::locate(c.text, QStringLiteral("玉佩"), c.prefix, c.suffix, c.hint);
        // Must be an ASSERT: once both sides agree, c.offset holds a value whenever the lines
        // below dereference it.
        ASSERT_EQ(found.has_value(), c.offset.has_value());
        if (!found) continue;
        EXPECT_EQ(found->offset, *c.offset);
        EXPECT_EQ(found->ambiguous, c.ambiguous);
    }
    // An empty anchor text finds nothing, although a plain string search would match it at 0.
    EXPECT_FALSE(ForeshadowAnchorLocator::locate(QStringLiteral("玉佩"), QString(), QString(), QString(), 0));
    EXPECT_FALSE(ForeshadowAnchorLocator::locate(QString(), QStringLiteral("玉佩"), QString(), QString(), 0));
}

TEST(ForeshadowAnchor, GivenCandidatesAreCheckedAgainstTheText)
{
    const QString text = QStringLiteral("玉佩……玉佩");
    // Stale offsets from an index out of step: outside the text, or where the text no
    // longer occurs. They are dropped, never read past the end.
    const QList<int> stale{-5, 1, 4, 6, 1000};
    // The text has 6 units with occurrences at 0 and 4. Of the candidates only 4 holds: 1 reads
    // other characters and the rest lie outside. Offset 0 was not offered, so it is not found
    // despite the hint, and the result is not ambiguous.
    const auto found = ForeshadowAnchorLocator::locate(text, QStringLiteral("玉佩"), QString(), QString(), 0, stale);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->offset, 4);
    EXPECT_FALSE(found->ambiguous);
    // An empty list of candidates is not the same as leaving the argument out: it gives no result
    // and starts no search of the text.
    EXPECT_FALSE(ForeshadowAnchorLocator::locate(text, QStringLiteral("玉佩"), QString(), QString(), 0, QList<int>{}));
}

TEST(ForeshadowAnchor, OccurrenceIndexFollowsEditsLikeAFullRescan)
{
    // Small alphabet so that anchored texts occur often, overlapping ones included.
    const QString alphabet = QStringLiteral("玉佩碎了😀");
    const QStringList wanted{QStringLiteral("玉玉"), QStringLiteral("玉佩"), QStringLiteral("碎了玉"), QStringLiteral("😀")};
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator random(2026);
    const auto randomText = [&](int length) {
        QString out;
        while (out.size() < length) {
            const int i = int(random.bounded(alphabet.size()));
            // The index counts units, so either half of the emoji may be drawn; the whole emoji is
            // added in both cases. The result can therefore be one unit longer than asked.
            if (alphabet.at(i).isSurrogate()) out += QStringLiteral("😀");
            else out += alphabet.at(i);
        }
        return out;
    };
    ForeshadowOccurrenceIndex index;
    QString text = randomText(60);
    for (int round = 0; round < 3000; ++round) {
        // The position may equal the size, which appends, or fall between the halves of an emoji,
        // so the index also has to cope with split pairs.
        const int at = int(random.bounded(int(text.size()) + 1));
        // Removes at most 5 units and never more than remain after the position.
        const int removed = std::min(int(random.bounded(6)), int(text.size()) - at);
        text = text.left(at) + randomText(int(random.bounded(5))) + text.mid(at + removed);
        // Now and then a text stops or starts being wanted.
        QStringList asked = wanted;
        // Hits rounds 5, 102, 199 and so on. The text dropped there is wanted again in the next
        // round, so the index must find it without having followed it through the edit between.
        if (round % 97 == 5) asked.removeAt(int(random.bounded(asked.size())));
        index.update(text, asked);
        for (const QString &s : asked) {
            ASSERT_EQ(index.occurrences().value(s), ForeshadowAnchorLocator::occurrences(text, s))
                << "round " << round << " text " << text.toStdString() << " anchored " << s.toStdString();
        }
        // value() gives an empty list for a missing key as well, so the size is compared too: a
        // wanted text without occurrences keeps its entry, and a dropped one loses it.
        ASSERT_EQ(index.occurrences().size(), asked.size());
    }
    // With nothing wanted the index also forgets the text it last saw.
    index.update(text, {});
    EXPECT_FALSE(index.lastText().has_value());
    EXPECT_TRUE(index.occurrences().isEmpty());
}

TEST(ForeshadowAnchor, TypingInsideBeforeAndAfterOccurrences)
{
    ForeshadowOccurrenceIndex index;
    const QString anchored = QStringLiteral("玉佩");
    QString text = QStringLiteral("一玉佩二玉佩三");
    // The updates build on each other, since each one is applied to the state the previous one
    // left. Their order is part of the test.
    index.update(text, {anchored});
    EXPECT_EQ(index.occurrences().value(anchored), (QList<int>{1, 4}));

    index.update(QStringLiteral("开头一玉佩二玉佩三"), {anchored});
    EXPECT_EQ(index.occurrences().value(anchored), (QList<int>{3, 6})) << "typing before shifts every offset";
    index.update(QStringLiteral("开头一玉佩二玉佩三结尾"), {anchored});
    EXPECT_EQ(index.occurrences().value(anchored), (QList<int>{3, 6})) << "typing after leaves them";
    index.update(QStringLiteral("开头一玉x佩二玉佩三结尾"), {anchored});
    // The first occurrence is broken by the x, and the second moves from 6 to 7.
    EXPECT_EQ(index.occurrences().value(anchored), (QList<int>{7})) << "typing inside removes one";
    index.update(QStringLiteral("开头一玉佩二玉佩三结尾"), {anchored});
    EXPECT_EQ(index.occurrences().value(anchored), (QList<int>{3, 6})) << "undoing brings it back";
    // Text and wanted list change in the same call, so nothing from the previous state can be
    // reused.
    index.update(QStringLiteral("玉玉玉"), {QStringLiteral("玉玉")});
    EXPECT_EQ(index.occurrences().value(QStringLiteral("玉玉")), (QList<int>{0, 1})) << "overlapping occurrences";
}
