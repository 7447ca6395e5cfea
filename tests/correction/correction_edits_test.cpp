// Proving suggested edits against the checked text, applying them, shifting the rest,
// the text hash and the limit message.

#include "data/correction/correction_edits.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Checks how suggested edits are proved against a text, applied to it and moved along as the text
// changes. Edits are half-open ranges in UTF-16 units that carry the original text they expect to
// find. `validate` returns a sorted list, `apply` builds the new text, and `remaining` takes the
// validated list and one applied edit and returns the others at their new offsets. Most tests
// build edits over a string of sixteen distinct characters, and a random test ties the three steps
// together.
CorrectionEditEntity editAt(const QString &id, qint64 start, qint64 end, const QString &original,
                            const QString &replacement)
{
    CorrectionEditEntity e;
    e.id = id;
    e.start = start;
    e.end = end;
    e.original = original;
    e.replacement = replacement;
    e.type = QStringLiteral("typo");
    return e;
}

// "0123456789abcdef": the text at [a, b) is easy to name.
const QString kDigits = QStringLiteral("0123456789abcdef");

// Takes the original from kDigits itself, so the edit matches that text and a refusal must have
// another cause. Ranges that are reversed or out of bounds are built with `editAt` instead.
CorrectionEditEntity over(const QString &id, qint64 start, qint64 end, const QString &replacement)
{
    return editAt(id, start, end, kDigits.mid(start, end - start), replacement);
}

// Returns the message of a CorrectionFormatError, or empty text when nothing was raised, so the
// tests read empty as accepted. Other exceptions pass through and fail the test.
QString messageOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const CorrectionFormatError &e) {
        return e.message();
    }
    return QString();
}

TEST(CorrectionEdits, WellFormedTextAndCutPositions)
{
    const QString pair = QString::fromUtf16(u"a\U0001F600b"); // a, high, low, b
    EXPECT_EQ(messageOf([&] { CorrectionEdits::unicode(pair); }), QString());
    const QString loneHighAtEnd = QStringLiteral("ab") + QChar(0xD83D);
    const QString loneLowAtStart = QChar(0xDE00) + QStringLiteral("ab");
    const QString highThenLetter = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    for (const QString &bad : {loneHighAtEnd, loneLowAtStart, highThenLetter})
        EXPECT_EQ(messageOf([&] { CorrectionEdits::unicode(bad); }), QStringLiteral("无效 Unicode"));

    // The text has four units, so offsets 0 to 4 are in range, with 4 being the end. Offset 2
    // falls between the high and the low surrogate and is the only inner position refused.
    struct Case {
        qint64 offset;
        bool cut;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, false}};
    for (const Case &c : cases) EXPECT_EQ(CorrectionEdits::boundary(pair, c.offset), c.cut) << c.offset;

    // Four units count as three because the pair is one character.
    EXPECT_EQ(CorrectionEdits::codePoints(pair), 3);
    EXPECT_EQ(CorrectionEdits::codePoints(loneHighAtEnd), 3) << "a lone surrogate counts once";
}

TEST(CorrectionEdits, ValidationTable)
{
    struct Case {
        const char *name;
        QList<CorrectionEditEntity> edits;
        bool accepted;
    };
    // Its range 6 to 7 lies clear of 2 to 4, so only the repeated id can get it refused.
    auto sameId = over(QStringLiteral("a"), 6, 7, QStringLiteral("x"));
    auto wrongOriginal = editAt(QStringLiteral("w"), 2, 4, QStringLiteral("zz"), QStringLiteral("y"));
    // A lone high surrogate as replacement gives a different message from the other refusals, so
    // it is checked apart from the table.
    auto badReplacement = over(QStringLiteral("u"), 2, 4, QString(QChar(0xD800)));
    // Ranges that only touch are accepted, as 2 to 4 and 4 to 6 are. Two edits may not start at
    // the same offset, so an insertion at 4 clashes with a replacement from 4 but not with one
    // that ends there. An insertion at 16, the length of the text, appends.
    const QList<Case> cases = {
        {"adjacent edits", {over("a", 2, 4, "x"), over("b", 4, 6, "y")}, true},
        {"overlap", {over("a", 2, 5, "x"), over("b", 4, 6, "y")}, false},
        {"two insertions at one offset", {over("a", 4, 4, "x"), over("b", 4, 4, "y")}, false},
        {"insertion at a replacement's start", {over("a", 4, 4, "x"), over("b", 4, 6, "y")}, false},
        {"insertion at a replacement's end", {over("a", 2, 4, "x"), over("b", 4, 4, "y")}, true},
        {"duplicate id", {over("a", 2, 4, "x"), sameId}, false},
        {"empty id", {over("", 2, 4, "x")}, false},
        {"original differs from the text", {wrongOriginal}, false},
        {"replacement equals original", {over("a", 2, 4, "23")}, false},
        {"end before start", {editAt("a", 4, 2, "", "x")}, false},
        {"beyond the text", {editAt("a", 15, 17, "f", "x")}, false},
        {"negative start", {editAt("a", -1, 1, "0", "x")}, false},
        {"deletion and insertion", {over("a", 0, 1, ""), over("b", 16, 16, "!")}, true},
    };
    for (const Case &c : cases) {
        const QString message = messageOf([&] { CorrectionEdits::validate(kDigits, c.edits); });
        EXPECT_EQ(message.isEmpty(), c.accepted) << c.name << " " << message.toStdString();
        if (!c.accepted) EXPECT_EQ(message, QStringLiteral("纠错建议与正文不匹配")) << c.name;
    }
    EXPECT_EQ(messageOf([&] { CorrectionEdits::validate(kDigits, {badReplacement}); }), QStringLiteral("无效 Unicode"));

    // An edit may not cut a surrogate pair.
    const QString pair = QString::fromUtf16(u"a\U0001F600b");
    // The original is copied from the text, so it does match; the range 1 to 2 is refused for
    // taking just half of the pair.
    EXPECT_FALSE(messageOf([&] {
                     CorrectionEdits::validate(pair, {editAt("p", 1, 2, pair.mid(1, 1), "x")});
                 }).isEmpty());
    EXPECT_TRUE(messageOf([&] {
                    CorrectionEdits::validate(pair, {editAt("p", 1, 3, pair.mid(1, 2), "x")});
                }).isEmpty());
}

TEST(CorrectionEdits, ValidationSortsACopy)
{
    const QList<CorrectionEditEntity> given = {over("late", 10, 12, "X"), over("early", 2, 4, "Y")};
    const auto sorted = CorrectionEdits::validate(kDigits, given);
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0].id, QStringLiteral("early"));
    EXPECT_EQ(sorted[1].id, QStringLiteral("late"));
    EXPECT_EQ(given[0].id, QStringLiteral("late")) << "the caller's list keeps its order";
}

// An edit behind the applied one moves by the replacement's length less the length replaced.
// `later` starts at 10, so five units for two give 10 + 5 - 2 = 13, deleting two gives 8 and
// inserting one gives 11.
TEST(CorrectionEdits, RemainingShiftsOnlyEditsAfterTheAppliedOne)
{
    const auto before = over("before", 0, 2, "Z");
    const auto later = over("later", 10, 12, "X");
    struct Case {
        const char *name;
        CorrectionEditEntity applied;
        qint64 laterStart;
    } cases[] = {
        {"2 units by 5", over("applied", 2, 4, "ABCDE"), 13},
        {"deletion", over("applied", 2, 4, ""), 8},
        {"insertion of 1", over("applied", 4, 4, "+"), 11},
    };
    for (const Case &c : cases) {
        const auto validated = CorrectionEdits::validate(kDigits, {before, c.applied, later});
        const auto rest = CorrectionEdits::remaining(validated, c.applied);
        ASSERT_EQ(rest.size(), 2) << c.name;
        EXPECT_EQ(rest[0], before) << c.name;
        EXPECT_EQ(rest[1].start, c.laterStart) << c.name;
        EXPECT_EQ(rest[1].end, c.laterStart + 2) << c.name;
        // Validating the rest against the changed text proves that each original is found again at
        // its shifted place, not just that the numbers add up.
        const QString after = CorrectionEdits::apply(kDigits, {c.applied});
        EXPECT_NO_THROW(CorrectionEdits::validate(after, rest)) << c.name;
    }
}

// Random non-overlapping edit lists over random texts with surrogate pairs: applying
// all at once equals applying one at a time through `remaining`.
TEST(CorrectionEdits, ApplyingAllEqualsApplyingOneAtATime)
{
    // The fixed seed repeats the same texts and edits on every run, so a failing round can be run
    // again.
    QRandomGenerator random(20260105);
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int length = 5 + random.bounded(60);
        while (text.size() < length) {
            if (random.bounded(6) == 0) text += QString::fromUtf16(u"\U0001F600");
            else text += QChar(u'一' + random.bounded(50));
        }
        QList<CorrectionEditEntity> edits;
        qint64 at = 0;
        int n = 0;
        while (at < text.size()) {
            qint64 start = at + random.bounded(4);
            // A start equal to the length is kept and becomes an insertion at the end of the text.
            if (start > text.size()) break;
            // One step is enough to leave the middle of a pair, and it cannot pass the end since
            // every pair in the text is whole.
            if (!CorrectionEdits::boundary(text, start)) ++start;
            qint64 end = std::min<qint64>(text.size(), start + random.bounded(4));
            if (!CorrectionEdits::boundary(text, end)) ++end;
            // 改 is not among the fifty characters the text is drawn from, so a replacement never
            // equals its original, which `validate` would refuse.
            QString replacement = random.bounded(3) == 0 ? QString() : QStringLiteral("改%1").arg(n);
            // An empty range with an empty replacement would change nothing and be refused, so it
            // is turned into an insertion.
            if (start == end && replacement.isEmpty()) replacement = QStringLiteral("插");
            edits.append(editAt(QStringLiteral("e%1").arg(n++), start, end, text.mid(start, end - start), replacement));
            at = end + 1; // never two edits starting at one offset
        }
        // Shuffle: the service gives no order.
        for (qsizetype i = edits.size() - 1; i > 0; --i) edits.swapItemsAt(i, random.bounded(int(i + 1)));

        // The edits go in shuffled, so `apply` must not depend on the order of its list.
        const QString all = CorrectionEdits::apply(text, edits);
        QString stepwise = text;
        QList<CorrectionEditEntity> rest = CorrectionEdits::validate(text, edits);
        while (!rest.isEmpty()) {
            // The pick is a copy, as `rest` is replaced while the pick is still in use.
            const CorrectionEditEntity pick = rest.at(random.bounded(int(rest.size())));
            // This must run before the pick is applied, because the rest still carries offsets
            // into the text as it stands now. It also raises if an earlier shift went wrong. Each
            // pass removes one edit, so the loop ends.
            const auto validated = CorrectionEdits::validate(stepwise, rest);
            stepwise = CorrectionEdits::apply(stepwise, {pick});
            rest = CorrectionEdits::remaining(validated, pick);
        }
        ASSERT_EQ(stepwise, all) << "round " << round;
    }
}

TEST(CorrectionEdits, HashAndLimitMessage)
{
    // The empty text is hashed as well and gives the SHA-256 of no input.
    EXPECT_EQ(CorrectionEdits::hash(QString()),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // The hash is taken over the UTF-8 bytes, not the UTF-16 units, and written as lower-case hex,
    // two digits for each of its 32 bytes.
    EXPECT_EQ(CorrectionEdits::hash(QStringLiteral("正文")),
              QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("正文").toUtf8(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(CorrectionEdits::hash(QStringLiteral("abc")).size(), 64);
    // The excess is worked out from the two counts, 12345 - 10000 = 2345, and all three numbers
    // are grouped by thousands.
    EXPECT_EQ(correctionTextLimitMessage(12345, 10000, QStringLiteral("专业")),
              QStringLiteral("当前正文 12,345 字符，超过“专业”单篇 10,000 字符上限，超出 2,345 字符。请缩减正文或拆分章节后重试。"));
}

} // namespace
