// The application's text diff: what a person reads in a comparison (edits at word and
// sentence boundaries, small common bits swallowed by the edits around them), that every
// result rebuilds both texts exactly, also when the deadline cuts the comparison short,
// and that the comparison of long texts runs in a worker.

#include "await.h"

#include "core/text_diff.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using TextDiff::Op;
using TextDiff::Piece;

QString describePieces(const QList<Piece> &pieces)
{
    QString out;
    for (const Piece &p : pieces) {
        out += p.op == Op::equal ? QStringLiteral("=") : p.op == Op::insert ? QStringLiteral("+") : QStringLiteral("-");
        out += QStringLiteral("[") + p.text + QStringLiteral("]");
    }
    return out;
}

// Rebuilds both sides, has no empty piece and never two equal pieces side by side.
void expectWellFormed(const QList<Piece> &pieces, const QString &oldText, const QString &newText)
{
    EXPECT_EQ(TextDiff::oldTextOf(pieces), oldText);
    EXPECT_EQ(TextDiff::newTextOf(pieces), newText);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_FALSE(pieces[i].text.isEmpty()) << describePieces(pieces).toStdString();
        if (i > 0) EXPECT_FALSE(pieces[i].op == pieces[i - 1].op) << describePieces(pieces).toStdString();
    }
}

} // namespace

TEST(TextDiff, ReadableComparisonsOfShortTexts)
{
    struct Case {
        QString oldText;
        QString newText;
        QString expected;
    };
    const QList<Case> cases = {
        {QString(), QString(), QString()},
        {QStringLiteral("雨夜"), QStringLiteral("雨夜"), QStringLiteral("=[雨夜]")},
        {QString(), QStringLiteral("新写的"), QStringLiteral("+[新写的]")},
        {QStringLiteral("删掉的"), QString(), QStringLiteral("-[删掉的]")},
        {QStringLiteral("今天天气很好。"), QStringLiteral("今天天气不好。"),
         QStringLiteral("=[今天天气]-[很]+[不]=[好。]")},
        // A line typed in between is one insertion, ending at the line break.
        {QStringLiteral("第一段\n第三段\n"), QStringLiteral("第一段\n第二段\n第三段\n"),
         QStringLiteral("=[第一段\n]+[第二段\n]=[第三段\n]")},
        // One shared character inside a rewrite reads as part of the rewrite.
        {QStringLiteral("mouse"), QStringLiteral("sofas"), QStringLiteral("-[mouse]+[sofas]")},
        // A deletion and an insertion that overlap share the overlap.
        {QStringLiteral("他走了过来"), QStringLiteral("走了过来的人"), QStringLiteral("-[他]=[走了过来]+[的人]")},
    };
    for (const Case &c : cases) {
        const TextDiff::Result result = TextDiff::diff(c.oldText, c.newText);
        EXPECT_EQ(describePieces(result.pieces), c.expected) << c.oldText.toStdString() << " → " << c.newText.toStdString();
        EXPECT_FALSE(result.timedOut);
        expectWellFormed(result.pieces, c.oldText, c.newText);
    }
}

TEST(TextDiff, CleanUpStepsTable)
{
    struct Case {
        QList<Piece> pieces;
        QString semantic;
    };
    const QList<Case> cases = {
        // A small equality between two edits joins them.
        {{{Op::remove, QStringLiteral("a")}, {Op::equal, QStringLiteral("b")}, {Op::remove, QStringLiteral("c")}},
         QStringLiteral("-[abc]+[b]")},
        // A long one stays.
        {{{Op::remove, QStringLiteral("ab")}, {Op::insert, QStringLiteral("cd")}, {Op::equal, QStringLiteral("12")},
          {Op::remove, QStringLiteral("e")}},
         QStringLiteral("-[ab]+[cd]=[12]-[e]")},
        // An edit slides to the sentence boundary.
        {{{Op::equal, QStringLiteral("他笑了。她")}, {Op::insert, QStringLiteral("哭了。她")},
          {Op::equal, QStringLiteral("走了。")}},
         QStringLiteral("=[他笑了。]+[她哭了。]=[她走了。]")},
    };
    for (const Case &c : cases) {
        QList<Piece> pieces = c.pieces;
        TextDiff::cleanupSemantic(pieces);
        EXPECT_EQ(describePieces(pieces), c.semantic);
        expectWellFormed(pieces, TextDiff::oldTextOf(c.pieces), TextDiff::newTextOf(c.pieces));
    }
    QList<Piece> merged = {{Op::insert, QStringLiteral("甲")}, {Op::insert, QStringLiteral("乙")},
                           {Op::remove, QStringLiteral("甲丙")},
                           {Op::equal, QStringLiteral("丁")}};
    TextDiff::cleanupMerge(merged);
    EXPECT_EQ(describePieces(merged), QStringLiteral("=[甲]-[丙]+[乙]=[丁]"));
}

TEST(TextDiff, RandomEditsAlwaysRebuildBothTexts)
{
    QRandomGenerator random(20240611);
    const QString alphabet = QStringLiteral("夜雨客栈门，。\n李四老人笑ab");
    for (int round = 0; round < 300; ++round) {
        QString oldText;
        const int length = int(random.bounded(0, 120));
        for (int i = 0; i < length; ++i) oldText += alphabet.at(random.bounded(int(alphabet.size())));
        QString newText = oldText;
        const int edits = int(random.bounded(0, 6));
        for (int e = 0; e < edits; ++e) {
            const int at = newText.isEmpty() ? 0 : int(random.bounded(int(newText.size()) + 1));
            if (random.bounded(2) == 0) {
                QString insert;
                for (int i = 0, n = int(random.bounded(1, 12)); i < n; ++i)
                    insert += alphabet.at(random.bounded(int(alphabet.size())));
                newText.insert(at, insert);
            } else {
                newText.remove(at, int(random.bounded(1, 10)));
            }
        }
        const TextDiff::Result result = TextDiff::diff(oldText, newText);
        expectWellFormed(result.pieces, oldText, newText);
        if (HasFailure()) FAIL() << "round " << round;
    }
}

TEST(TextDiff, LongTextsCompareByParagraphAndKeepEditsLocal)
{
    QString oldText;
    for (int i = 0; i < 400; ++i) oldText += QStringLiteral("第%1段。夜色沉沉，李四推开客栈的木门。\n").arg(i);
    QString newText = oldText;
    newText.replace(QStringLiteral("第200段。夜色沉沉"), QStringLiteral("第200段。月色皎皎"));
    newText.remove(QStringLiteral("第300段。夜色沉沉，李四推开客栈的木门。\n"));
    const TextDiff::Result result = TextDiff::diff(oldText, newText);
    expectWellFormed(result.pieces, oldText, newText);
    QStringList edits;
    for (const Piece &p : result.pieces)
        if (p.op != Op::equal) edits << (p.op == Op::insert ? QStringLiteral("+") : QStringLiteral("-")) + p.text;
    EXPECT_EQ(edits, (QStringList{QStringLiteral("-夜色沉沉"), QStringLiteral("+月色皎皎"),
                                  QStringLiteral("-第300段。夜色沉沉，李四推开客栈的木门。\n")}));
}

TEST(TextDiff, APassedDeadlineGivesACoarseButCompleteResult)
{
    QRandomGenerator random(7);
    QString oldText, newText;
    for (int i = 0; i < 30000; ++i) {
        oldText += QChar(char16_t(0x4E00 + random.bounded(2000)));
        newText += QChar(char16_t(0x4E00 + random.bounded(2000)));
    }
    const TextDiff::Result late =
        TextDiff::diff(oldText, newText, std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    EXPECT_TRUE(late.timedOut);
    expectWellFormed(late.pieces, oldText, newText);

    // In a worker, with no time at all: still both texts.
    const TextDiff::Result worked = testenv::await(TextDiff::diffInWorker(oldText, newText, 0));
    EXPECT_TRUE(worked.timedOut);
    expectWellFormed(worked.pieces, oldText, newText);
    const TextDiff::Result small =
        testenv::await(TextDiff::diffInWorker(QStringLiteral("本机标题"), QStringLiteral("云端标题"), 1000));
    EXPECT_FALSE(small.timedOut);
    EXPECT_EQ(describePieces(small.pieces), QStringLiteral("-[本机]+[云端]=[标题]"));
}
