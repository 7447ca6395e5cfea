// The foreshadow layer of an editor pane: plant anchors found again by their context
// while the author types, stale loads dropped, the anchor under the caret, renumbered
// records after a sync.

#include "pages/book/highlights/foreshadow_highlight_controller.h"

#include "pages/book/editor/rich_text_editing_controller.h"

#include "log_capture.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace {

// Runs the highlight controller on a real text controller, with a loader that stops at a gate and
// with virtual time. A refresh calls the loader, finishLoads opens the gate, and the anchors found
// then appear as annotations in the Foreshadow layer, which marks() reads. Changed text reaches
// the marks after a pause of 220 ms, or at once when foreshadowAt asks. The callbacks read scope,
// items, brand and failLoads from the fixture each time they run, so a test changes conditions by
// assigning to these members.
BookForeshadowEntity plantedForeshadow(const QString &id, const QString &chapter, const QString &text, const QString &prefix,
                                       const QString &suffix, qint64 hint)
{
    BookForeshadowEntity f;
    f.id = id;
    f.bookId = QStringLiteral("b1");
    f.status = 1;
    f.plantChapterId = chapter;
    f.plantText = text;
    f.plantPrefix = prefix;
    f.plantSuffix = suffix;
    f.plantOffsetHint = hint;
    return f;
}

class ForeshadowHighlights : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the controller is created, so that its timers run on the virtual clock.
        time = testenv::VirtualTime::install();
        EditorForeshadowHighlighter::Params params;
        // The controller works on this member through a pointer. Since body is declared before
        // controller, it is destroyed after it.
        params.controller = &body;
        params.scope = [this] { return scope; };
        params.style = [this](const BookForeshadowEntity &) {
            EditorTextStyle style;
            style.backgroundColor = brand;
            return style;
        };
        params.loader = [this](QString bookId) -> QCoro::Task<QList<BookForeshadowEntity>> {
            loadedBooks.append(bookId);
            // The list and the loader hold copies of one completer, so completing the copy in the
            // list resumes this coroutine.
            core::Completer<void> gate;
            gates.append(gate);
            co_await gate;
            // Read after the gate, so what counts is the flag at the moment the load finishes, not
            // when it began. The same holds for the items copied below.
            if (failLoads) throw std::runtime_error("数据库已关闭");
            QList<BookForeshadowEntity> copy = items;
            co_return copy;
        };
        controller = ForeshadowHighlightController::create(std::move(params));
    }
    void TearDown() override { controller->dispose(); }

    void finishLoads()
    {
        // The list is copied and cleared first, because completing a gate resumes code that may
        // start another load and append to it. Such a new gate waits for the next call.
        const auto pending = gates;
        gates.clear();
        for (auto gate : pending) gate.complete();
    }
    void refreshNow(bool reload)
    {
        // Counts on the refresh running up to the gate before this returns; if no load is needed,
        // no gate is waiting and finishLoads does nothing.
        core::spawnDetached(controller->refresh(reload), QStringLiteral("test"));
        finishLoads();
    }
    // Writes each mark as start-end:id, with the end exclusive.
    QStringList marks() const
    {
        QStringList out;
        for (const auto &a : body.layerAnnotations(RichTextEditingController::Foreshadow))
            out.append(QStringLiteral("%1-%2:%3").arg(a.range.start).arg(a.range.end).arg(a.dataId));
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> time;
    // 0 甲 1 玉 2 佩 3 乙 4 … 5 丙 6 玉 7 佩 8 丁 9 ， 10 信 11 物
    RichTextEditingController body{QStringLiteral("甲玉佩乙…丙玉佩丁，信物")};
    QColor brand = QColor(0x33, 0x66, 0xCC);
    std::optional<EditorHighlightScope> scope = EditorHighlightScope{0, QStringLiteral("b1"), QStringLiteral("c1")};
    // In chapter c1 only f1 and f2 end up marked. The hint 0 of f1 is nearer to the first place at
    // 1, yet its context picks the one at 6; f5 fits at 1 and 6 equally well and gets no mark.
    QList<BookForeshadowEntity> items = {
        plantedForeshadow("f1", "c1", "玉佩", "丙", "丁", 0),        // the second 玉佩 by its context
        plantedForeshadow("f2", "c1", "信物", "，", "", 11),
        plantedForeshadow("f3", "c2", "信物", "", "", 0),            // another chapter
        plantedForeshadow("f4", "c1", "", "", "", 0),                // no anchor text
        plantedForeshadow("f5", "c1", "玉", "", "", -1),             // two equal places
    };
    QStringList loadedBooks;
    QList<core::Completer<void>> gates;
    bool failLoads = false;
    std::shared_ptr<ForeshadowHighlightController> controller;
};

} // namespace

TEST_F(ForeshadowHighlights, MarksThePlantAnchorsOfThisChapterFoundByContext)
{
    refreshNow(true);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("6-8:f1"), QStringLiteral("10-12:f2")}));
    EXPECT_TRUE(body.isLayerEnabled(RichTextEditingController::Foreshadow));
    EXPECT_EQ(loadedBooks, QStringList{QStringLiteral("b1")});

    // The same book in another chapter: the records stay loaded.
    scope->chapterId = QStringLiteral("c2");
    body.setText(QStringLiteral("一块信物"));
    // No refresh is asked for here; the changed text alone makes the controller read the new scope
    // after the pause.
    time->advance(220);
    finishLoads();
    EXPECT_EQ(marks(), QStringList{QStringLiteral("2-4:f3")});
    // Still one load, so the f3 mark came from the records loaded for the first chapter.
    EXPECT_EQ(loadedBooks.size(), 1);
}

TEST_F(ForeshadowHighlights, MarksFollowTypingAfterAPauseAndNeverWhileComposing)
{
    refreshNow(false);
    ASSERT_EQ(marks().size(), 2);

    body.setText(QStringLiteral("开头甲玉佩乙…丙玉佩丁，信物"));
    // One millisecond short of the pause, so the old marks still stand although the text has moved
    // by two units.
    time->advance(219);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("6-8:f1"), QStringLiteral("10-12:f2")})) << "not before the pause";
    time->advance(1);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("8-10:f1"), QStringLiteral("12-14:f2")}));

    // Typing inside the anchored place: the only 玉佩 left is taken, whatever its context.
    body.setText(QStringLiteral("开头甲玉佩乙…丙玉x佩丁，信物"));
    time->advance(220);
    // The x splits the place at 8, which leaves 3 as the single match; a lone match needs no
    // fitting context.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("3-5:f1"), QStringLiteral("13-15:f2")}));
    // Both gone: no mark.
    body.setText(QStringLiteral("开头甲玉y佩乙…丙玉x佩丁，信物"));
    time->advance(220);
    EXPECT_EQ(marks(), QStringList{QStringLiteral("14-16:f2")});
    // Undone: found again.
    body.setText(QStringLiteral("开头甲玉佩乙…丙玉佩丁，信物"));
    time->advance(220);
    EXPECT_EQ(marks().size(), 2);

    TextEditingValue value = body.value();
    value.text = QStringLiteral("开头甲玉佩乙…丙玉佩丁，信物zh");
    // The text had 14 units, so the composed letters take 14 to 16.
    value.composingStart = 14;
    value.composingEnd = 16;
    body.setValue(value);
    // Far longer than the pause, so it is the composing and not the timer that holds the update
    // back.
    time->advance(1000);
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("8-10:f1"), QStringLiteral("12-14:f2")})) << "left alone while composing";
    // Offset 9 lies inside the mark 8-10, so without the composing f1 would be the answer.
    EXPECT_FALSE(controller->foreshadowAt(9).has_value()) << "no answer while composing";
}

TEST_F(ForeshadowHighlights, TheAnchorUnderTheCaretIsAnsweredAtOnce)
{
    refreshNow(false);
    body.setText(QStringLiteral("序甲玉佩乙…丙玉佩丁，信物"));
    // No pause: the click applies first.
    const auto found = controller->foreshadowAt(8);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("f1"));
    EXPECT_FALSE(controller->foreshadowAt(9).has_value()) << "end exclusive";
    EXPECT_FALSE(controller->foreshadowAt(2).has_value()) << "the ambiguous 玉 is not marked";
}

TEST_F(ForeshadowHighlights, StaleLoadsAndFailuresLeaveNothingBehind)
{
    // The book changes while its records load: the old load installs nothing.
    core::spawnDetached(controller->refresh(true), QStringLiteral("test"));
    // The load for b1 is still held at its gate when the scope moves to b2, and its records must
    // not be installed once it completes.
    scope->bookId = QStringLiteral("b2");
    body.setText(QStringLiteral("甲玉佩乙…丙玉佩丁，信物。"));
    finishLoads();
    EXPECT_TRUE(marks().isEmpty());

    // A failed load is only logged; the next refresh loads again.
    testenv::LogCapture log;
    failLoads = true;
    refreshNow(true);
    EXPECT_TRUE(log.contains(QStringLiteral("伏笔高亮加载失败: ")));
    EXPECT_TRUE(marks().isEmpty());
    failLoads = false;
    scope->bookId = QStringLiteral("b1");
    // Loads although reload is false, because no records for b1 are held at this point.
    refreshNow(false);
    EXPECT_EQ(marks().size(), 2);

    // Takes away the marks and switches the layer off as well.
    controller->reset();
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(body.isLayerEnabled(RichTextEditingController::Foreshadow));
}

TEST_F(ForeshadowHighlights, RenumberedRecordsKeepTheirMarks)
{
    refreshNow(false);
    // The scope gets the new ids together with the records; if one side kept the old ids, book and
    // chapter would no longer match.
    scope = EditorHighlightScope{0, QStringLiteral("B1"), QStringLiteral("C1")};
    controller->replaceIdentities({{QStringLiteral("b1"), QStringLiteral("B1")}},
                                  {{QStringLiteral("c1"), QStringLiteral("C1")}},
                                  {{QStringLiteral("f1"), QStringLiteral("F1")}});
    finishLoads();
    // f2 is not in the map and keeps its id, while its book and chapter are renumbered with the
    // others.
    EXPECT_EQ(marks(), (QStringList{QStringLiteral("6-8:F1"), QStringLiteral("10-12:f2")}));
    EXPECT_EQ(loadedBooks.size(), 1) << "renumbering reads nothing again";

    // A new brand colour redraws over unchanged text.
    brand = QColor(0xCC, 0x33, 0x33);
    // The call is what brings the controller to notice the new style, since no time passes and the
    // text is unchanged. Offset 7 lies inside the mark 6-8.
    EXPECT_TRUE(controller->foreshadowAt(7).has_value());
    EXPECT_EQ(body.layerAnnotations(RichTextEditingController::Foreshadow).front().style->backgroundColor, brand);
}
