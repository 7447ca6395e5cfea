// Highlight annotations: word matching, focus ranges, the controller's layers and the
// styled runs painted from them.

#include "editor_test_support.h"

#include "pages/book/highlights/editor_focus_range_resolver.h"
#include "pages/book/editor/rich_text_editing_controller.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace editortest;

namespace {

EditorTextStyle colorStyle(QRgb rgb)
{
    EditorTextStyle s;
    s.color = QColor::fromRgba(rgb);
    return s;
}

EditorTextStyle backgroundStyle(QRgb rgb)
{
    EditorTextStyle s;
    s.backgroundColor = QColor::fromRgba(rgb);
    return s;
}

// Builds an annotation over the half-open range [start, end). A style of nullopt leaves the look
// to the controller, and index -1 means the annotation is not numbered.
RichTextAnnotation ann(AnnotationType type, int start, int end, std::optional<EditorTextStyle> style, int index = -1)
{
    RichTextAnnotation a;
    a.type = type;
    a.range = {start, end};
    a.style = style;
    a.index = index;
    return a;
}

// Reduces hits to plain pairs so that a table row can be compared with them in one step.
QList<QPair<int, int>> hitRanges(const QList<RichTextAnnotation> &hits)
{
    QList<QPair<int, int>> out;
    for (const auto &h : hits) out.append({h.range.start, h.range.end});
    return out;
}

TEST(RichTextAnnotationTest, MatchWordListTable)
{
    // Hits never overlap: in "abcdef" the word "bcd" takes [1,4), so "cde" at [2,5) is dropped. In
    // "aaaa" the second hit may start at 2, exactly where the first ends. When two words start at
    // the same offset the list order decides, not the length, so "ab" beats "abc".
    struct Case {
        const char *name;
        QString text;
        QStringList words;
        QList<QPair<int, int>> hits;
    } cases[] = {
        {"back to back", u"aaaa"_qs, {u"aa"_qs}, {{0, 2}, {2, 4}}},
        {"overlap with an earlier-starting hit", u"abcdef"_qs, {u"bcd"_qs, u"cde"_qs}, {{1, 4}}},
        {"a tie keeps the earlier word", u"abc"_qs, {u"ab"_qs, u"abc"_qs}, {{0, 2}}},
        {"words interleave in text order", u"李四和张三，张三和李四"_qs, {u"张三"_qs, u"李四"_qs},
         {{0, 2}, {3, 5}, {6, 8}, {9, 11}}},
        {"empty words skipped", u"abc"_qs, {QString(), u"c"_qs}, {{2, 3}}},
        {"no hits", u"abc"_qs, {u"x"_qs}, {}},
        {"longer than the text", u"ab"_qs, {u"abc"_qs}, {}},
    };
    for (const auto &c : cases) {
        const auto hits = RichTextAnnotation::matchWordList(c.text, backgroundStyle(0x330099FF), c.words);
        EXPECT_EQ(hitRanges(hits), c.hits) << c.name;
        for (int i = 0; i < hits.size(); ++i) {
            // Numbers run in text order over all words together, not per word, because the current
            // hit is picked by this index.
            EXPECT_EQ(hits[i].index, i) << c.name;
            EXPECT_EQ(hits[i].type, AnnotationType::searchResult);
        }
    }
}

TEST(RichTextAnnotationTest, TextForms)
{
    RichTextAnnotation a = ann(AnnotationType::character, 1, 3, std::nullopt);
    a.dataId = u"c1"_qs;
    EXPECT_EQ(a.toString(), u"Annotation(type:AnnotationType.character, range:TextRange(start: 1, end: 3), style:null, "
                            u"index:-1, dataId:c1)"_qs);
    EXPECT_EQ(annotationTypeName(AnnotationType::searchResult), u"AnnotationType.searchResult"_qs);
    // Both start at 4 but differ in type and end, and still compare as equal: neither the type nor
    // the end breaks a tie.
    EXPECT_EQ(ann(AnnotationType::dialogue, 4, 5, std::nullopt).compareTo(ann(AnnotationType::searchResult, 4, 9, std::nullopt)),
              0);
}

TEST(EditorFocusRangeResolverTest, ParagraphAndSentenceTable)
{
    // The paragraph stops before the line feed, so an empty line gives a collapsed range, as {2,2}
    // between two feeds. A caret right after a mark belongs to the following sentence: offset 3 in
    // the sixth row gives [3,5), not [0,3). Both characters of a double ellipsis end the sentence
    // together, and an offset of 9 in a text of 2 is treated as the end of the text.
    struct Case {
        const char *name;
        QString text;
        int offset;
        TextRange paragraph;
        TextRange sentence;
    } cases[] = {
        {"empty text", QString(), 0, TextRange::empty(), TextRange::empty()},
        {"offset 0", u"甲乙\n丙"_qs, 0, {0, 2}, {0, 2}},
        {"right after a line feed", u"甲乙\n丙"_qs, 3, {3, 4}, {3, 4}},
        {"empty line", u"甲\n\n乙"_qs, 2, {2, 2}, {2, 2}},
        {"second sentence", u"一二。三四！五"_qs, 4, {0, 7}, {3, 6}},
        {"caret right after a mark", u"一二。三四"_qs, 3, {0, 5}, {3, 5}},
        {"closing quote joins the sentence", u"他说：“走。”然后"_qs, 4, {0, 9}, {0, 7}},
        {"double ellipsis", u"嗯……好"_qs, 0, {0, 4}, {0, 3}},
        {"offset beyond the text", u"甲乙"_qs, 9, {0, 2}, {0, 2}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EditorFocusRangeResolver::paragraph(c.text, c.offset), c.paragraph) << c.name;
        EXPECT_EQ(EditorFocusRangeResolver::sentence(c.text, c.offset), c.sentence) << c.name;
    }
}

// ---- the controller ---------------------------------------------------------------------

class ControllerTest : public ::testing::Test {
protected:
    // The listener is added after the text is set, so setting it up does not count as a
    // notification.
    void SetUp() override
    {
        controller.setText(u"0123456789"_qs);
        subscription = controller.listeners().listen([this] { ++notifications; });
        base = colorStyle(0xFF000000);
    }
    // Returns the painted runs without the composing underline. A plain span gives an empty list,
    // so a size check of one or more also proves that something was painted.
    QList<EditorStyledRun> runs()
    {
        auto span = controller.buildTextSpan(base, false);
        return span->plain ? QList<EditorStyledRun>{} : span->children;
    }

    RichTextEditingController controller;
    // Declared after the controller so that it is destroyed first, while the controller still
    // exists.
    EditorChangeNotifier::Subscription subscription;
    int notifications = 0;
    EditorTextStyle base;
};

TEST_F(ControllerTest, NothingToLayGivesThePlainCachedText)
{
    auto first = controller.buildTextSpan(base, true);
    EXPECT_TRUE(first->plain);
    EXPECT_EQ(first->text, controller.text());
    // The pointers are compared, not the contents: an equal but newly built span would fail.
    EXPECT_EQ(controller.buildTextSpan(base, true).get(), first.get()) << "cached like any result";

    // A disabled layer paints nothing, even with ranges; enabling the same list paints.
    controller.changeCharacterAnnotations({ann(AnnotationType::character, 2, 4, colorStyle(0xFFFF0000))}, false);
    EXPECT_TRUE(controller.buildTextSpan(base, false)->plain);
    controller.changeCharacterAnnotations({ann(AnnotationType::character, 2, 4, colorStyle(0xFFFF0000))}, true);
    const auto r = runs();
    ASSERT_EQ(r.size(), 3);
    // The coloured piece splits the ten characters into [0,2), [2,4) and [4,10). Its style is the
    // base with the annotation merged over it.
    EXPECT_EQ(r[1], (EditorStyledRun{2, 4, base.merge(colorStyle(0xFFFF0000))}));
}

TEST_F(ControllerTest, InvalidRangesAreIgnored)
{
    // One range is empty, one starts before the text and one ends at 11 in a text of 10. The last
    // two are dropped whole and not cut to fit, since a trimmed [0,2) or [8,10) would make the
    // span styled.
    controller.changeSearchAnnotations(true, {ann(AnnotationType::searchResult, 3, 3, backgroundStyle(0xFF00FF00)),
                                              ann(AnnotationType::searchResult, -1, 2, backgroundStyle(0xFF00FF00)),
                                              ann(AnnotationType::searchResult, 8, 11, backgroundStyle(0xFF00FF00))});
    EXPECT_TRUE(controller.buildTextSpan(base, false)->plain);
}

TEST_F(ControllerTest, LayersMergeInOrderAndCoalesce)
{
    // Character [2,6) text colour; search [4,8) background; dialogue [0,10) colour that
    // the character layer overrides.
    controller.changeDialogueAnnotations({ann(AnnotationType::dialogue, 0, 10, colorStyle(0xFF111111))}, true);
    controller.changeCharacterAnnotations({ann(AnnotationType::character, 2, 6, colorStyle(0xFF222222))}, true);
    controller.changeSearchAnnotations(true, {ann(AnnotationType::searchResult, 4, 8, backgroundStyle(0xFF333333))});
    const auto r = runs();
    // The layer edges 2, 4, 6 and 8 cut the text into five runs.
    ASSERT_EQ(r.size(), 5);
    // The base style sets nothing but a colour, which the layers replace, so the expected styles
    // can be written without it.
    EXPECT_EQ(r[0], (EditorStyledRun{0, 2, colorStyle(0xFF111111)}));
    EXPECT_EQ(r[1], (EditorStyledRun{2, 4, colorStyle(0xFF222222)}));
    // Text colour and background are separate attributes, so here the two layers add up instead of
    // one hiding the other.
    EXPECT_EQ(r[2], (EditorStyledRun{4, 6, colorStyle(0xFF222222).merge(backgroundStyle(0xFF333333))}));
    EXPECT_EQ(r[3], (EditorStyledRun{6, 8, colorStyle(0xFF111111).merge(backgroundStyle(0xFF333333))}));
    EXPECT_EQ(r[4], (EditorStyledRun{8, 10, colorStyle(0xFF111111)}));
}

TEST_F(ControllerTest, NeighbouringEqualStylesBecomeOneRun)
{
    controller.changeCharacterAnnotations({ann(AnnotationType::character, 2, 4, colorStyle(0xFFFF0000)),
                                           ann(AnnotationType::character, 4, 6, colorStyle(0xFFFF0000))},
                                          true);
    const auto r = runs();
    // The two annotations touch at 4 with the same style, so the text splits into [0,2), [2,6) and
    // [6,10) instead of four runs.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[1].start, 2);
    EXPECT_EQ(r[1].end, 6);
}

TEST_F(ControllerTest, FocusDimsOnlyTheLowerLayers)
{
    controller.changeCharacterAnnotations({ann(AnnotationType::character, 0, 2, colorStyle(0xFFFF0000))}, true);
    controller.changeSearchAnnotations(true, {ann(AnnotationType::searchResult, 0, 2, colorStyle(0xFF00FF00))});
    // Expected runs are [0,2) under the search hit, [2,5) dimmed, [5,7) in focus and [7,10)
    // dimmed.
    controller.changeFocusRange({5, 7}, true);
    const auto r = runs();
    ASSERT_EQ(r.size(), 4);
    // [0,2): the search colour is laid after dimming, so it stays opaque.
    EXPECT_EQ(r[0].style.color->alpha(), 255);
    // [2,5): the base colour dimmed.
    EXPECT_EQ(r[1].start, 2);
    // Dimming lowers the opacity of the text colour to about 0.32; the tolerance leaves room for
    // rounding in the stored alpha.
    EXPECT_NEAR(r[1].style.color->alphaF(), 0.32, 0.01);
    EXPECT_EQ(r[2], (EditorStyledRun{5, 7, base}));
    EXPECT_NEAR(r[3].style.color->alphaF(), 0.32, 0.01);

    // An active but empty focus range dims everything.
    controller.changeCharacterAnnotations({}, false);
    controller.changeSearchAnnotations(false, {});
    // Unlike an empty highlight, which is ignored, an empty focus range still counts while it is
    // active: no character lies inside it, so the whole text becomes one dimmed run.
    controller.changeFocusRange({3, 3}, true);
    const auto all = runs();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].end, 10);
    EXPECT_NEAR(all[0].style.color->alphaF(), 0.32, 0.01);
}

TEST_F(ControllerTest, CurrentMarksAndSpeech)
{
    // The annotations carry no style and are numbered 0, the current index of their layers, so the
    // backgrounds come from the controller. The ranges are staggered so that each offset probed
    // below adds one more layer to decide between: 0 has correction alone, 3 adds sensitive, 5
    // adds search, and 7 has search under speech.
    controller.changeCorrectionAnnotations(0, {ann(AnnotationType::correction, 0, 6, std::nullopt, 0)}, true);
    controller.changeSensitiveAnnotations(true, 0, QList{ann(AnnotationType::sensitive, 2, 6, std::nullopt, 0)});
    controller.changeSearchAnnotations(true, {ann(AnnotationType::searchResult, 4, 8, std::nullopt, 0)}, 0);
    controller.changeSpeechRange({7, 9});
    const auto r = runs();
    // Looks up the run holding x, with the end excluded. The result is empty if no run holds x or
    // the run has no background.
    auto backgroundAt = [&](int x) {
        for (const auto &run : r)
            if (run.start <= x && x < run.end) return run.style.backgroundColor;
        return std::optional<QColor>();
    };
    // rgb() leaves the opacity out, so these checks compare the hue and the alpha is checked
    // separately.
    EXPECT_EQ(backgroundAt(0)->rgb(), QColor(0xFF5252).rgb());
    EXPECT_EQ(backgroundAt(3)->rgb(), QColor(0xFF9800).rgb()) << "sensitive wins over correction";
    EXPECT_EQ(backgroundAt(5)->rgb(), QColor(0x0099FF).rgb()) << "search wins over sensitive";
    EXPECT_NEAR(backgroundAt(5)->alphaF(), 0.6, 0.01);
    EXPECT_NEAR(backgroundAt(7)->alphaF(), 0.16, 0.01) << "speech overrides the current search match";
    // The speech range [7,9) excludes 9, and the search hit has already ended at 8.
    EXPECT_FALSE(backgroundAt(9).has_value());
}

TEST_F(ControllerTest, ComposingUnderlineFollowsTheKey)
{
    TextEditingValue v = controller.value();
    v.composingStart = 2;
    v.composingEnd = 4;
    controller.setValue(v);
    auto plainWith = controller.buildTextSpan(base, true);
    EXPECT_TRUE(plainWith->plain);
    // Composing alone does not make the span styled: the range travels beside the plain text.
    EXPECT_EQ(plainWith->composing, (TextRange{2, 4}));
    auto plainWithout = controller.buildTextSpan(base, false);
    // The flag is part of what the cache distinguishes; sharing one entry would show the underline
    // to a caller that did not ask for it.
    EXPECT_NE(plainWith.get(), plainWithout.get());
    EXPECT_EQ(plainWithout->composing, TextRange::empty());

    // A speech range makes the span styled, so the underline now has to be painted as a run. It
    // covers only [0,1), clear of the composing text, so a run still starts at 2.
    controller.changeSpeechRange({0, 1});
    const auto span = controller.buildTextSpan(base, true);
    ASSERT_FALSE(span->plain);
    // Stays false if no run starts at 2, so a missing run fails the test as well.
    bool underlined = false;
    for (const auto &run : span->children)
        if (run.start == 2) underlined = run.style.hasUnderline() && run.style.decorationColor == base.color;
    EXPECT_TRUE(underlined);
}

TEST_F(ControllerTest, EmptyTextWithFocusHasNoChildren)
{
    controller.setText(QString());
    controller.changeFocusRange({0, 0}, true);
    auto span = controller.buildTextSpan(base, false);
    // The active focus rules out the plain form, yet there is no character to make a run of. Code
    // that reads the children must therefore cope with an empty list.
    EXPECT_FALSE(span->plain);
    EXPECT_TRUE(span->children.isEmpty());
}

TEST_F(ControllerTest, SettersChangeOnlyWhatDiffers)
{
    const QList<RichTextAnnotation> hits = {ann(AnnotationType::searchResult, 1, 2, std::nullopt, 0),
                                            ann(AnnotationType::searchResult, 5, 6, std::nullopt, 1)};
    controller.changeSearchAnnotations(true, hits, 0);
    // The layers are sorted during a build, not in the setter, so one build has to come before the
    // count is read.
    runs();
    const int prepared = controller.layerPreparationCount();
    const int notified = notifications;

    // The same hits, switch and index: nothing.
    controller.changeSearchAnnotations(true, QList<RichTextAnnotation>(hits), 0);
    EXPECT_EQ(notifications, notified);
    // Only the index: repaint without sorting the layers again.
    controller.changeSearchAnnotations(true, hits, 1);
    EXPECT_EQ(notifications, notified + 1);
    runs();
    EXPECT_EQ(controller.layerPreparationCount(), prepared);
    EXPECT_EQ(controller.searchAnnotationIndex(), 1);
    // Without an index the current hit resets to -1.
    controller.changeSearchAnnotations(true, hits);
    EXPECT_EQ(controller.searchAnnotationIndex(), -1);
    // Focus and speech changes keep the sorted layers too.
    controller.changeFocusRange({1, 3}, true);
    controller.changeSpeechRange({2, 3});
    runs();
    EXPECT_EQ(controller.layerPreparationCount(), prepared);
    controller.changeFocusRange({1, 3}, true);
    controller.changeSpeechRange({2, 3});
    // Four in all: the index change, its reset, the first focus change and the first speech
    // change. The repeated focus and speech ranges add none.
    EXPECT_EQ(notifications, notified + 4);

    // Sensitive: a given index alone repaints; nothing given changes nothing.
    controller.changeSensitiveAnnotations(std::nullopt);
    EXPECT_EQ(notifications, notified + 4);
    controller.changeSensitiveAnnotations(std::nullopt, 3);
    EXPECT_EQ(notifications, notified + 5);
    EXPECT_EQ(controller.sensitiveAnnotationIndex(), 3);

    // A stored layer is a copy: changing the caller's list later changes nothing.
    QList<RichTextAnnotation> mine = {ann(AnnotationType::character, 0, 1, colorStyle(0xFFFF0000))};
    controller.changeCharacterAnnotations(mine, true);
    // If the layer still referred to the caller's list, its first range would now read [5,9).
    mine[0].range = {5, 9};
    EXPECT_EQ(controller.layerAnnotations(RichTextEditingController::Character).first().range, (TextRange{0, 1}));
}

TEST_F(ControllerTest, TextChangesArePublishedAndCacheFollowsTheRevision)
{
    RichTextEditingController fresh;
    QList<TextChange> changes;
    // The listener gets no argument and reads the change from the controller, so the change must
    // be stored before it is published.
    auto sub = fresh.textChanges().listen([&] { changes.append(*fresh.lastTextChange()); });
    fresh.setText(u"甲"_qs);
    fresh.setText(u"甲乙"_qs);
    TextEditingValue moved = fresh.value();
    // Moves the caret and leaves the text alone, which is why two changes are expected after three
    // calls.
    moved.selectionBase = moved.selectionExtent = 0;
    fresh.setValue(moved);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[0].first) << "the first change has no old text";
    EXPECT_FALSE(changes[1].first);
    // Appending one character to a text of one: nothing is replaced, so start and old end are both
    // 1, and the new end is 2.
    EXPECT_EQ(changes[1].start, 1);
    EXPECT_EQ(changes[1].oldEnd, 1);
    EXPECT_EQ(changes[1].newEnd, 2);
    EXPECT_EQ(changes[1].removed, QString());
    EXPECT_EQ(changes[1].inserted, u"乙"_qs);

    controller.changeCharacterAnnotations({ann(AnnotationType::character, 0, 2, colorStyle(0xFFFF0000))}, true);
    auto before = controller.buildTextSpan(base, false);
    const int prepared = controller.layerPreparationCount();
    controller.setText(u"abcdefghij"_qs); // same length, other text
    auto after = controller.buildTextSpan(base, false);
    // A cache that compared only lengths would return the old span here, as both texts have ten
    // characters.
    EXPECT_NE(before.get(), after.get());
    controller.setText(u"abcdefghijk"_qs); // another length: the sorted layers survive
    controller.buildTextSpan(base, false);
    EXPECT_EQ(controller.layerPreparationCount(), prepared);
    // A shorter text drops the ranges that no longer fit.
    controller.setText(u"a"_qs);
    // The range [0,2) no longer fits a text of one character and is left out whole, not cut to
    // [0,1).
    EXPECT_TRUE(controller.buildTextSpan(base, false)->plain);
}

TEST_F(ControllerTest, CorrectionInsertionOffsetAndSelectionBounds)
{
    EXPECT_FALSE(controller.correctionInsertionOffset());
    controller.changeCorrectionAnnotations(1, {ann(AnnotationType::correction, 2, 4, std::nullopt, 0),
                                               ann(AnnotationType::correction, 6, 6, std::nullopt, 1)},
                                           true);
    // The current correction, number 1, has the empty range [6,6), which marks an insertion, so
    // its start is the offset.
    EXPECT_EQ(controller.correctionInsertionOffset(), 6);
    controller.changeCorrectionAnnotations(0, controller.layerAnnotations(RichTextEditingController::Correction), true);
    EXPECT_FALSE(controller.correctionInsertionOffset()) << "the current edit replaces text";
    // The end may equal the length, because a selection can reach the end of the text; 11 is one
    // too far.
    EXPECT_TRUE(controller.isSelectionWithinTextBounds(0, 10));
    EXPECT_FALSE(controller.isSelectionWithinTextBounds(0, 11));
    EXPECT_FALSE(controller.isSelectionWithinTextBounds(-1, 2));
}

// The runs of one paragraph are those of the whole text cut to it: the binary searches
// that place the layer cursors must agree with a walk from the start.
TEST(RichTextRunsTest, RangeRunsMatchTheWholeText)
{
    // The fixed seed repeats the same layers and cuts on each run, so a failure can be reproduced.
    QRandomGenerator rng(1234);
    const int length = 400;
    RichTextEditingController controller;
    // One repeated character is enough, since only offsets and styles are compared.
    controller.setText(QString(length, QChar(0x7532)));
    auto randomLayer = [&](AnnotationType type, int count, bool numbered) {
        QList<RichTextAnnotation> list;
        for (int i = 0; i < count; ++i) {
            // Starts go from -5 to 399 and lengths from 0 to 39, so the lists also hold ranges
            // that are empty, start before the text or end beyond 400. Both ways of building the
            // runs must skip the same ones.
            const int start = rng.bounded(-5, length);
            const int end = start + rng.bounded(0, 40);
            // The upper bound is excluded, so there are just three greys. With so few colours
            // neighbouring pieces often match, which exercises the joining of runs.
            list.append(ann(type, start, end, colorStyle(0xFF000000 | rng.bounded(1, 4) * 0x404040),
                            numbered ? i : -1));
        }
        return list;
    };
    controller.changeDialogueAnnotations(randomLayer(AnnotationType::dialogue, 30, false), true);
    controller.changeCharacterAnnotations(randomLayer(AnnotationType::character, 60, false), true);
    controller.changeForeshadowAnnotations(randomLayer(AnnotationType::foreshadow, 10, false), true);
    controller.changeCorrectionAnnotations(3, randomLayer(AnnotationType::correction, 10, true), true);
    controller.changeSensitiveAnnotations(true, 2, randomLayer(AnnotationType::sensitive, 20, true));
    controller.changeSearchAnnotations(true, randomLayer(AnnotationType::searchResult, 20, true), 5);
    controller.changeFocusRange({100, 250}, true);
    controller.changeSpeechRange({120, 130});
    const EditorTextStyle base = colorStyle(0xFF101010);
    const auto whole = controller.buildTextSpan(base, false)->children;

    // Finds the style at an offset. A gap between the runs is reported as a failure instead of
    // passing as an empty style.
    auto styleAt = [](const QList<EditorStyledRun> &runs, int x) {
        for (const auto &r : runs)
            if (r.start <= x && x < r.end) return r.style;
        ADD_FAILURE() << "no run at " << x;
        return EditorTextStyle{};
    };
    // Each step moves on by 1 to 59 characters and each cut is 1 to 89 long, so cuts overlap,
    // leave gaps and often begin in the middle of a run.
    for (int from = 0; from < length; from += rng.bounded(1, 60)) {
        const int to = std::min(length, from + rng.bounded(1, 90));
        const auto part = controller.runsInRange(from, to, base, false);
        ASSERT_FALSE(part.isEmpty());
        // The cut must be filled exactly: a run that reaches over its edge has to be trimmed to
        // it.
        EXPECT_EQ(part.first().start, from);
        EXPECT_EQ(part.last().end, to);
        for (int i = 1; i < part.size(); ++i) {
            EXPECT_EQ(part[i].start, part[i - 1].end);
            EXPECT_FALSE(part[i].style == part[i - 1].style) << "runs are coalesced";
        }
        // Styles are compared per character and not run by run, because a cut shortens the runs at
        // its edges. ASSERT stops at the first difference rather than reporting each offset after
        // it.
        for (int x = from; x < to; ++x) ASSERT_EQ(styleAt(part, x), styleAt(whole, x)) << "offset " << x;
    }
}

} // namespace
