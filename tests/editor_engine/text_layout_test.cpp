// The body's paragraph layout: pieces laid out on demand, edits that re-lay only what
// they touch, and line breaks that never depend on where pieces were cut.

#include "pages/book/editor/editor_text_layout.h"

#include <QFont>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QFont bodyFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(17);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

// Chinese with punctuation, some Latin words and spaces, now and then a line feed.
QString sampleText(QRandomGenerator &rng, int length, bool breaks = true)
{
    static const QString han = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏");
    static const QString marks = QStringLiteral("，。“”！？：《》");
    static const QStringList words = {QStringLiteral("word"), QStringLiteral("Sorvantine"), QStringLiteral("a"),
                                      QStringLiteral("editor")};
    QString s;
    while (s.size() < length) {
        const int r = rng.bounded(100);
        if (r < 70) s += han.at(rng.bounded(int(han.size())));
        else if (r < 82) s += marks.at(rng.bounded(int(marks.size())));
        else if (r < 92) s += QLatin1Char(' ') + words.at(rng.bounded(int(words.size())));
        else if (r < 95) s += QString::fromUcs4(U"\U0001F600");
        else if (breaks) s += QLatin1Char('\n');
        else s += QLatin1Char(' ');
    }
    return s.left(length);
}

void configure(EditorTextLayout &layout, const QString &text)
{
    layout.setFont(bodyFont(), 30.6);
    layout.setWidth(300);
    layout.setText(text);
}

// Every line of the text as (start, end), walking from the first line.
QList<QPair<int, int>> allLines(EditorTextLayout &layout)
{
    QList<QPair<int, int>> lines;
    for (auto line = layout.firstLine(); line.isValid(); line = layout.nextLine(line))
        lines.append({line.start, line.end});
    return lines;
}

TEST(EditorTextLayoutTest, PieceCutsNeverMoveLineBreaks)
{
    QRandomGenerator rng(7);
    const QString text = sampleText(rng, 6000);
    EditorTextLayout small(64), whole(1 << 20);
    configure(small, text);
    configure(whole, text);
    EXPECT_EQ(allLines(small), allLines(whole));
    QString why;
    EXPECT_TRUE(small.verify(&why)) << why.toStdString();
    EXPECT_EQ(small.textHeight(), whole.textHeight());
}

class RandomEdits : public ::testing::TestWithParam<int> {};

TEST_P(RandomEdits, KeepTheLayoutTrue)
{
    QRandomGenerator rng(GetParam());
    QString text = sampleText(rng, 3000);
    EditorTextLayout layout(64);
    configure(layout, text);
    allLines(layout);

    for (int step = 0; step < 1000; ++step) {
        const int size = int(text.size());
        int start = rng.bounded(size + 1);
        // Never split a surrogate pair: the field edits whole characters.
        if (start > 0 && start < size && text.at(start).isLowSurrogate()) --start;
        int oldEnd = std::min(size, start + (rng.bounded(4) == 0 ? rng.bounded(200) : rng.bounded(3)));
        if (oldEnd < size && oldEnd > 0 && text.at(oldEnd).isLowSurrogate()) ++oldEnd;
        const QString inserted = rng.bounded(3) == 0 ? QString() : sampleText(rng, rng.bounded(1, 40), rng.bounded(3) == 0);
        QString next = text;
        next.replace(start, oldEnd - start, inserted);
        layout.applyEdit(next, start, oldEnd, start + int(inserted.size()));
        text = next;

        // Ask for what a view would: the lines around the edit and somewhere else.
        layout.lineForPosition(start);
        layout.lineForPosition(rng.bounded(int(text.size()) + 1));
        layout.lineAtY(rng.bounded(int(std::max<qreal>(1, layout.textHeight()))));
        if (rng.bounded(5) == 0) layout.setPreedit(start, QStringLiteral("zhong"), {}, 2);
        layout.lineForPosition(start);
        if (rng.bounded(5) == 0) layout.setPreedit(-1, QString());

        QString why;
        ASSERT_TRUE(layout.verify(&why)) << "step " << step << ": " << why.toStdString();
        if (step % 25 == 0) {
            layout.setPreedit(-1, QString());
            EditorTextLayout fresh(1 << 20);
            configure(fresh, text);
            const auto mine = allLines(layout), theirs = allLines(fresh);
            ASSERT_EQ(mine, theirs) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EditorTextLayoutTest, RandomEdits, ::testing::Values(42, 5, 99));

TEST(EditorTextLayoutTest, TypingInALongParagraphRelaysOnlyNearby)
{
    QRandomGenerator rng(3);
    QString text = sampleText(rng, 200000, false);
    EditorTextLayout layout;
    configure(layout, text);
    allLines(layout);
    const qint64 before = layout.piecesLaidOut();

    // One character in the middle, then the lines a screen shows from there.
    const int at = 100000;
    text.insert(at, QChar(0x5B57));
    layout.applyEdit(text, at, at, at + 1);
    auto line = layout.lineForPosition(at);
    for (int i = 0; i < 40 && line.isValid(); ++i) line = layout.nextLine(line);
    EXPECT_LE(layout.piecesLaidOut() - before, 4) << "a keystroke lays out pieces near the caret only";

    EditorTextLayout fresh;
    configure(fresh, text);
    EXPECT_EQ(allLines(layout), allLines(fresh));
}

// Writing on, key by key, at the end of a long paragraph and inside it (Chinese, words
// with spaces, punctuation that may not start a line, deletions): the layout stays the
// one a fresh layout gives, and a key at the paragraph's end shapes a couple of lines,
// not its piece.
TEST(EditorTextLayoutTest, KeysReLayOnlyTheLinesFromTheOneBeforeTheEdit)
{
    QRandomGenerator rng(21);
    const QString keys = QStringLiteral("天地玄黄，宇宙洪荒。“日月”！ word a editor ");
    struct Case {
        const char *what;
        int paragraph;  // units of the paragraph typed into
        bool atEnd;     // at its end, else in its middle
        int pieceTarget;
    };
    for (const Case c : {Case{"end of a long paragraph", 1900, true, EditorTextLayout::kDefaultPieceTarget},
                         Case{"end, small pieces", 1900, true, 64},
                         Case{"middle of a long paragraph", 1900, false, EditorTextLayout::kDefaultPieceTarget},
                         Case{"end of a short paragraph", 30, true, EditorTextLayout::kDefaultPieceTarget}}) {
        QString text = sampleText(rng, 4000) + QLatin1Char('\n') + sampleText(rng, c.paragraph, false);
        if (!c.atEnd) text += QLatin1Char('\n') + sampleText(rng, 500);
        int at = c.atEnd ? int(text.size()) : int(text.size()) - 501 - c.paragraph / 2;
        EditorTextLayout layout(c.pieceTarget);
        configure(layout, text);
        allLines(layout);
        qint64 shapedAtEnd = 0;
        for (int k = 0; k < 240; ++k) {
            const qint64 before = layout.unitsShaped();
            if (k % 12 == 11) { // a backspace
                text.remove(at - 1, 1);
                layout.applyEdit(text, at - 1, at, at - 1);
                --at;
            } else {
                text.insert(at, keys.at(k % keys.size()));
                layout.applyEdit(text, at, at, at + 1);
                ++at;
            }
            layout.lineForPosition(at);
            if (c.atEnd) shapedAtEnd = std::max(shapedAtEnd, layout.unitsShaped() - before);
            QString why;
            ASSERT_TRUE(layout.verify(&why)) << c.what << " key " << k << ": " << why.toStdString();
            if (k % 20 == 19) {
                EditorTextLayout fresh(1 << 20);
                configure(fresh, text);
                ASSERT_EQ(allLines(layout), allLines(fresh)) << c.what << " key " << k;
                ASSERT_NEAR(layout.textHeight(), fresh.textHeight(), 1e-6) << c.what << " key " << k;
            }
        }
        // Two lines of a 300-pixel field hold well under 100 units.
        if (c.atEnd) EXPECT_LE(shapedAtEnd, 100) << c.what;
    }
}

// Key after key in the middle of a long paragraph, each followed by the screen of lines
// below the caret (what a paint asks for): a re-laid piece that reaches the start of a
// piece kept from before the edit ends there and the kept one is taken as it is; the
// lines stay those of a fresh layout.
TEST(EditorTextLayoutTest, KeysInALongParagraphCatchUpWithTheKeptPieces)
{
    QRandomGenerator rng(17);
    QString text = sampleText(rng, 40000, false);
    EditorTextLayout layout;
    configure(layout, text);
    allLines(layout);
    int at = 20000;
    for (int k = 0; k < 60; ++k) {
        if (k % 9 == 8) { // a backspace
            text.remove(at - 1, 1);
            layout.applyEdit(text, at - 1, at, at - 1);
            --at;
        } else {
            text.insert(at, k % 7 == 6 ? QStringLiteral(" word") : QStringLiteral("字"));
            const int n = k % 7 == 6 ? 5 : 1;
            layout.applyEdit(text, at, at, at + n);
            at += n;
        }
        auto line = layout.lineForPosition(at);
        for (int i = 0; i < 150 && line.isValid(); ++i) line = layout.nextLine(line);
        QString why;
        ASSERT_TRUE(layout.verify(&why)) << "key " << k << ": " << why.toStdString();
        if (k % 10 == 9) {
            EditorTextLayout fresh(1 << 20);
            configure(fresh, text);
            ASSERT_EQ(allLines(layout), allLines(fresh)) << "key " << k;
            ASSERT_NEAR(layout.textHeight(), fresh.textHeight(), 1e-6) << "key " << k;
        }
    }
}

TEST(EditorTextLayoutTest, DistantLayoutsAreReleasedWithTheirHeightsKept)
{
    QRandomGenerator rng(11);
    const QString text = sampleText(rng, 60000);
    EditorTextLayout layout(256);
    configure(layout, text);
    const auto lines = allLines(layout);
    const qreal height = layout.textHeight();
    const int last = layout.paragraphCount() - 1;
    const qreal lastTop = layout.paragraphTop(last);
    ASSERT_GT(layout.laidOutUnits(), 20000);

    layout.releaseDistantLayouts({{0, 3}, {last, last}}, 20000);
    EXPECT_LE(layout.laidOutUnits(), 10000 + 4 * 256);
    EXPECT_EQ(layout.textHeight(), height);
    EXPECT_EQ(layout.paragraphTop(last), lastTop);
    QString why;
    EXPECT_TRUE(layout.verify(&why)) << why.toStdString();
    EXPECT_EQ(allLines(layout), lines) << "laid out again, the lines are the same";
}

TEST(EditorTextLayoutTest, LinesAndPositions)
{
    EditorTextLayout layout(64);
    configure(layout, QStringLiteral("第一段\n\n第三段很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长"));
    EXPECT_EQ(layout.paragraphCount(), 3);
    const auto empty = layout.lineForPosition(4);
    EXPECT_EQ(empty.start, 4);
    EXPECT_EQ(empty.end, 4);
    EXPECT_DOUBLE_EQ(empty.top, 30.6);
    // The long paragraph wraps; a position at a wrap belongs to the later line.
    auto third = layout.lineForPosition(5);
    auto wrapped = layout.nextLine(third);
    ASSERT_TRUE(wrapped.isValid());
    EXPECT_EQ(layout.lineForPosition(wrapped.start), wrapped);
    EXPECT_EQ(third.end, wrapped.start);
    // Hit testing answers the line under a point and the position under an x.
    EXPECT_EQ(layout.lineAtY(wrapped.top + 5), wrapped);
    EXPECT_EQ(layout.positionForX(wrapped, -10), wrapped.start);
    EXPECT_EQ(layout.positionForX(wrapped, 10000), wrapped.end);
    EXPECT_EQ(layout.lineAtY(-50), layout.firstLine());
    EXPECT_EQ(layout.lineAtY(1e9), layout.lastLine());
    EXPECT_FALSE(layout.nextLine(layout.lastLine()).isValid());
    EXPECT_FALSE(layout.previousLine(layout.firstLine()).isValid());
}

TEST(EditorTextLayoutTest, PreeditWidensItsLineWithoutTouchingTheText)
{
    EditorTextLayout layout;
    configure(layout, QStringLiteral("甲乙"));
    const auto line = layout.lineForPosition(1);
    const qreal before = layout.lineWidth(line);
    layout.setPreedit(1, QStringLiteral("nihao"), {}, 5);
    const auto composed = layout.lineForPosition(1);
    EXPECT_GT(layout.lineWidth(composed), before);
    EXPECT_EQ(layout.text(), QStringLiteral("甲乙"));
    EXPECT_EQ(composed.end, 2);
    // The caret sits inside the composing text; the character after it moved right.
    EXPECT_GT(layout.xForPosition(composed, 1), layout.xForPosition(composed, 0));
    EXPECT_GT(layout.spanX(composed, 1, 2).first, layout.xForPosition(composed, 1) - 1);
    ASSERT_TRUE(layout.preeditSpan(composed));
    layout.setPreedit(-1, QString());
    EXPECT_DOUBLE_EQ(layout.lineWidth(layout.lineForPosition(1)), before);
    QString why;
    EXPECT_TRUE(layout.verify(&why)) << why.toStdString();
}

} // namespace
