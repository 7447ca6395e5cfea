// The full-book panel cuts its excerpts by the one rule every search list uses: the
// same text as the global search's snippet, in three parts, and never half of an emoji
// at either end; a narrow row keeps the hit in view.

#include "data/search/book_text_snapshot.h"
#include "pages/book/search/book_full_search_widget.h"
#include "utils/text_snippet.h"
#include "utils/theme_util.h"

#include <gtest/gtest.h>

namespace {

// Each half of a surrogate pair is checked against its neighbour, so a high half in the last place
// or a low half in the first counts as split, which is what a bad cut leaves behind. An empty text
// gives false.
bool holdsHalfAPair(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())) return true;
        if (c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate())) return true;
    }
    return false;
}

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

TEST(BookFullSearchExcerpt, CutsAsTheGlobalSearchDoesAndNeverSplitsAnEmoji)
{
    // A face is two UTF-16 units and a family eight, so the odd characters put before the faces
    // shift the pairs against the cut. With 20 units kept before a hit, the first case has its hit
    // at 32 and a plain cut at 12, the second half of the pair at 11. With 100 kept after it, the
    // second case would end between 101 and 102, again inside a pair.
    const QString face = QStringLiteral("\U0001F600");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const struct {
        const char *name;
        QString text;
        QString keyword;
    } cases[] = {
        {"an emoji across the excerpt's start", QStringLiteral("x") + repeated(face, 15) + QStringLiteral("yab"), QStringLiteral("ab")},
        {"an emoji across the excerpt's end", QStringLiteral("abz") + repeated(face, 60), QStringLiteral("ab")},
        {"joined emoji on both sides", repeated(family, 6) + QStringLiteral("ab") + repeated(family, 20), QStringLiteral("ab")},
        {"the paragraph before and after", QStringLiteral("首段\n前文ab后文\n末段"), QStringLiteral("ab")},
        {"the hit at the very start", QStringLiteral("ab") + QString(150, QLatin1Char('z')), QStringLiteral("ab")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<BookTextHit> hits = scanBookTexts({BookTextEntry{nullptr, c.text}}, c.keyword);
        // One entry gives one hit, placed at its first match; the null in the entry stands where a
        // chapter would be, and the checks below do not read it.
        ASSERT_EQ(hits.size(), 1);
        const BookTextHit &hit = hits.first();
        EXPECT_EQ(hit.match, c.keyword);
        // firstMatch is an offset into the whole text, so it can go straight to the snippet
        // function, and the three parts must join to the same string.
        EXPECT_EQ(hit.before + hit.match + hit.after, text_search::snippet(c.text, hit.firstMatch, c.keyword.size()));
        EXPECT_FALSE(holdsHalfAPair(hit.before)) << hit.before.toStdString();
        EXPECT_FALSE(holdsHalfAPair(hit.after)) << hit.after.toStdString();
    }
}

TEST(BookFullSearchExcerpt, ThePartsJoinToTheSnippetForEveryCut)
{
    // Every hit position and length over text with pairs and line breaks: the three parts
    // are the snippet, the hit whole in the middle.
    const QString text = QStringLiteral("甲\U0001F600乙\n") + repeated(QStringLiteral("丙\U0001F601"), 70) + QStringLiteral("\t丁");
    // The text has 217 units, and the starts 6, 9 and so on up to 213 each fall on the first half
    // of a pair. A length of 1 then covers half a pair, and a length of 4 ends after the first
    // half of the next one.
    for (qsizetype start = 0; start < text.size(); start += 3) {
        for (const qsizetype length : {qsizetype(0), qsizetype(1), qsizetype(4)}) {
            const text_search::SnippetParts parts = text_search::snippetParts(text, start, length);
            EXPECT_EQ(parts.before + parts.match + parts.after, text_search::snippet(text, start, length)) << start;
            // An upper bound, because a range can run past the end: start 216 with length 4 has
            // one unit left to take.
            EXPECT_LE(parts.match.size(), length) << start;
        }
    }
    // A start of -1 means there is no hit: the whole snippet then comes back in the last part.
    const text_search::SnippetParts none = text_search::snippetParts(text, -1, 0);
    EXPECT_TRUE(none.before.isEmpty());
    EXPECT_TRUE(none.match.isEmpty());
    EXPECT_EQ(none.after, text_search::snippet(text, -1, 0));
}

TEST(BookFullSearchExcerpt, ANarrowRowKeepsTheHitInViewAndCutsTheTextBeforeIt)
{
    // Text widths depend on the font, so the checks below compare measured widths and not fixed
    // pixel numbers.
    const QFontMetrics metrics(ThemeUtil::uiFont(10));
    const QString before = QChar(0x2026) + QString(20, QChar(0x4E00));
    const QString after = QString(100, QLatin1Char('z')) + QChar(0x2026);
    const struct {
        const char *name;
        int room;
        bool beforeCut;
    } cases[] = {
        {"a wide row shows everything before the hit", 2000, false},
        {"a side-bar row cuts the start", 200, true},
        {"a row narrower than the hit shows the hit alone", 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = BookFullSearchWidget::shownExcerpt(before, QStringLiteral("ab"), after, metrics, c.room);
        EXPECT_EQ(shown.match, QStringLiteral("ab"));
        EXPECT_EQ(shown.after, after) << "the row cuts what follows as it paints";
        if (!c.beforeCut) {
            EXPECT_EQ(shown.before, before);
            continue;
        }
        EXPECT_NE(shown.before, before);
        // A cut start is one leading character followed by a tail of the original text; mid(1)
        // drops that character before the tail is compared.
        EXPECT_TRUE(shown.before.isEmpty() || before.endsWith(shown.before.mid(1))) << shown.before.toStdString();
        // In a room of 5 the match alone is wider than the row, so the bound becomes the width of
        // the match and leaves nothing for the text before it.
        EXPECT_LE(metrics.horizontalAdvance(shown.before) + metrics.horizontalAdvance(shown.match), std::max(c.room, metrics.horizontalAdvance(shown.match)));
    }
}
