#include "pages/book/highlights/character_highlight_controller.h"

#include "pages/book/editor/rich_text_editing_controller.h"

#include "core/worker_task.h"
#include "virtual_time.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

BookCharacterEntity highlightCharacter(const QString &id, const QString &name, const QString &color = {})
{
    BookCharacterEntity c;
    c.id = id;
    c.bookId = QStringLiteral("b1");
    c.name = name;
    c.highlightColor = color;
    return c;
}

// A pane as the controller sees it: its text, its scope, its mode and a loader whose
// loads the test completes by hand.
class CharacterHighlights : public ::testing::Test {
protected:
    void SetUp() override
    {
        time = testenv::VirtualTime::install();
        EditorCharacterHighlighter::Params params;
        params.controller = &body;
        params.mode = [this] { return mode; };
        params.scope = [this] { return scope; };
        params.style = [](const BookCharacterEntity &c, int m) { return CharacterHighlightController::styleFor(c, m); };
        params.loader = [this](QString bookId) -> QCoro::Task<QList<BookCharacterEntity>> {
            loadedBooks.append(bookId);
            core::Completer<void> gate;
            gates.append(gate);
            co_await gate;
            if (failLoads) throw std::runtime_error("数据库已关闭");
            QList<BookCharacterEntity> copy = characters; // co_return of a member would move it out
            co_return copy;
        };
        controller = CharacterHighlightController::create(std::move(params));
    }
    void TearDown() override { controller->dispose(); }

    void finishLoads()
    {
        const auto pending = gates;
        gates.clear();
        for (auto gate : pending) gate.complete();
    }
    void refreshNow(bool reload)
    {
        core::spawnDetached(controller->refresh(reload), QStringLiteral("test"));
        finishLoads();
    }
    QStringList marks() const
    {
        QStringList out;
        for (const auto &a : body.layerAnnotations(RichTextEditingController::Character))
            out.append(QStringLiteral("%1-%2:%3").arg(a.range.start).arg(a.range.end).arg(a.dataId));
        return out;
    }
    bool enabled() const { return body.isLayerEnabled(RichTextEditingController::Character); }
    void setComposing(int start, int end)
    {
        TextEditingValue value = body.value();
        value.composingStart = start;
        value.composingEnd = end;
        body.setValue(value);
    }

    std::shared_ptr<testenv::VirtualTime> time;
    RichTextEditingController body{QStringLiteral("林远见苏晴。")};
    int mode = 1;
    std::optional<EditorHighlightScope> scope = EditorHighlightScope{0, QStringLiteral("b1"), QStringLiteral("c1")};
    QList<BookCharacterEntity> characters = {highlightCharacter("a", "林远", "#5B8FF9"), highlightCharacter("b", "苏晴")};
    QStringList loadedBooks;
    QList<core::Completer<void>> gates;
    bool failLoads = false;
    std::shared_ptr<CharacterHighlightController> controller;
};

} // namespace

TEST_F(CharacterHighlights, AppliesAfterThePauseAndAnswersTheCharacterUnderTheCaret)
{
    refreshNow(true);
    EXPECT_EQ(marks(), QStringList({"0-2:a", "3-5:b"}));
    EXPECT_TRUE(enabled());
    const auto style = body.layerAnnotations(RichTextEditingController::Character).front().style;
    ASSERT_TRUE(style.has_value());
    EXPECT_EQ(style->color, QColor::fromRgba(0xFF5B8FF9));
    EXPECT_EQ(style->fontWeight, 600);

    struct Case {
        int offset;
        QString id;
    };
    for (const Case &c : QList<Case>{{0, "a"}, {1, "a"}, {2, ""}, {3, "b"}, {5, ""}, {-1, ""}, {99, ""}}) {
        const auto found = controller->characterAt(c.offset);
        EXPECT_EQ(found ? found->id : QString(), c.id) << c.offset;
    }

    // An edit re-applies only after 220 ms of quiet, with the cached characters.
    body.setText(QStringLiteral("苏晴说，林远来了"));
    time->advance(219);
    EXPECT_EQ(marks(), QStringList({"0-2:a", "3-5:b"}));
    time->advance(1);
    EXPECT_EQ(marks(), QStringList({"0-2:b", "4-6:a"}));
    EXPECT_EQ(loadedBooks.size(), 1);
}

TEST_F(CharacterHighlights, EmptyChapterModeZeroAndOutlinesShowNothing)
{
    body.setText(QString());
    refreshNow(true);
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(enabled());

    body.setText(QStringLiteral("林远"));
    mode = 0;
    loadedBooks.clear();
    refreshNow(true);
    EXPECT_TRUE(loadedBooks.isEmpty());
    EXPECT_FALSE(enabled());

    mode = 1;
    scope.reset(); // an outline, or a pane of another account
    refreshNow(true);
    EXPECT_TRUE(loadedBooks.isEmpty());
    EXPECT_TRUE(marks().isEmpty());

    // Names shared by every character leave nothing to mark.
    scope = EditorHighlightScope{0, QStringLiteral("b1"), QStringLiteral("c1")};
    characters = {highlightCharacter("a", "林远"), highlightCharacter("b", " 林远")};
    refreshNow(true);
    EXPECT_TRUE(marks().isEmpty());
    EXPECT_FALSE(enabled());
}

TEST_F(CharacterHighlights, NothingIsAppliedWhileTheInputMethodComposes)
{
    refreshNow(true);
    body.setText(QStringLiteral("苏晴林远"));
    setComposing(0, 2);
    time->advance(1000);
    EXPECT_EQ(marks(), QStringList({"0-2:a", "3-5:b"})); // the old layer stays
    EXPECT_FALSE(controller->characterAt(0).has_value());
    refreshNow(false);
    EXPECT_EQ(marks(), QStringList({"0-2:a", "3-5:b"}));

    setComposing(-1, -1);
    time->advance(220);
    EXPECT_EQ(marks(), QStringList({"0-2:b", "2-4:a"}));
}

TEST_F(CharacterHighlights, ChapterSwitchClearsAtOnceAndKeepsTheCacheBookSwitchReloads)
{
    refreshNow(true);
    scope->chapterId = QStringLiteral("c2");
    body.setText(QStringLiteral("又见林远"));
    EXPECT_TRUE(marks().isEmpty());
    time->advance(220);
    EXPECT_EQ(marks(), QStringList({"2-4:a"}));
    EXPECT_EQ(loadedBooks.size(), 1);

    scope->bookId = QStringLiteral("b2");
    body.setText(QStringLiteral("林远"));
    time->advance(220);
    finishLoads();
    EXPECT_EQ(loadedBooks, QStringList({"b1", "b2"}));
}

TEST_F(CharacterHighlights, OvertakenLoadAppliesNothingAndLoadsAreShared)
{
    core::spawnDetached(controller->refresh(true), QStringLiteral("first"));
    core::spawnDetached(controller->refresh(false), QStringLiteral("second"));
    EXPECT_EQ(loadedBooks.size(), 1); // one load for the session and book
    // The pane moves to another book before the load returns.
    scope->bookId = QStringLiteral("b2");
    body.setText(QStringLiteral("苏晴"));
    finishLoads();
    EXPECT_TRUE(marks().isEmpty());

    // A failed load is logged, keeps the layer and leaves no load behind.
    failLoads = true;
    refreshNow(true);
    EXPECT_TRUE(marks().isEmpty());
    failLoads = false;
    refreshNow(false);
    EXPECT_EQ(marks(), QStringList({"0-2:b"}));
}

TEST_F(CharacterHighlights, IdentityRepairRenamesWithoutReloading)
{
    refreshNow(true);
    EditorIdMap books;
    books.insert(QStringLiteral("b1"), QStringLiteral("B1"));
    EditorIdMap renamed;
    renamed.insert(QStringLiteral("a"), QStringLiteral("A"));
    // The pane's own records are repaired first, then the highlighters.
    scope->bookId = QStringLiteral("B1");
    const EditorIdMap none;
    controller->replaceIdentities(books, none, renamed, none);
    time->advance(0);
    const auto found = controller->characterAt(0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, QStringLiteral("A"));
    EXPECT_EQ(found->bookId, QStringLiteral("B1"));
    EXPECT_EQ(loadedBooks.size(), 1);
    EXPECT_EQ(marks().front(), QStringLiteral("0-2:A"));
}

TEST_F(CharacterHighlights, ColourTextsAndModes)
{
    struct Case {
        QString text;
        QRgb rgba;
    };
    const QList<Case> cases = {{"#5B8FF9", 0xFF5B8FF9}, {"#805B8FF9", 0x805B8FF9}, {"#FFF", 0xFF000FFF},
                               {"", 0xFFE85D75},        {"red", 0xFFE85D75},       {"#12345678901", 0xFFE85D75}};
    for (const Case &c : cases)
        EXPECT_EQ(CharacterHighlightController::parseHighlightColor(c.text).rgba(), c.rgba) << c.text.toStdString();

    const BookCharacterEntity c = highlightCharacter("a", "林远", "#5B8FF9");
    const EditorTextStyle background = CharacterHighlightController::styleFor(c, 2);
    ASSERT_TRUE(background.backgroundColor.has_value());
    EXPECT_NEAR(background.backgroundColor->alphaF(), 0.2, 0.01);
    const EditorTextStyle underline = CharacterHighlightController::styleFor(c, 3);
    EXPECT_TRUE(underline.hasUnderline());
    EXPECT_EQ(underline.decorationThickness, 2.0);
    EXPECT_FALSE(underline.color.has_value());
}

// A long chapter is matched on a worker: the marks arrive without the UI thread matching,
// and a result the text moved past while it was computed is never laid over the new text.
TEST_F(CharacterHighlights, ALongChapterIsMatchedOnAWorkerAndAnOvertakenResultIsDropped)
{
    const QString filler(CharacterHighlightController::kWorkerPaintUnits, QChar(u'。'));
    body.setText(filler + QStringLiteral("林远"));
    refreshNow(true);
    // The worker's answer may land at once (a quick worker finishes before it is awaited)
    // or on a later turn: either way it is the worker's.
    ASSERT_TRUE(testenv::pumpFrames(*time, [&] { return !marks().isEmpty(); }));
    const int start = int(filler.size());
    EXPECT_EQ(marks(), QStringList({QStringLiteral("%1-%2:a").arg(start).arg(start + 2)}));
    EXPECT_EQ(controller->characterAt(start)->id, QStringLiteral("a"));

    // A refresh whose text is edited before its answer lands: dropped; the edit's own
    // refresh lays the marks of the new text.
    // The worker is held until the edit is made: a worker that finished first would be
    // awaited as done and its (then current) marks laid at once, which proves nothing.
    QSemaphore edited;
    core::setWorkerProbe([&edited](const char *what) {
        if (QByteArrayView(what) == "editor.layerPaint") edited.acquire();
    });
    body.setText(QStringLiteral("苏晴") + filler + QStringLiteral("林远"));
    core::spawnDetached(controller->refresh(false), QStringLiteral("test"));
    body.setText(QStringLiteral("苏晴") + filler);
    edited.release();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    core::setWorkerProbe(nullptr);
    QCoreApplication::processEvents();
    EXPECT_NE(marks(), QStringList({QStringLiteral("0-2:b"), QStringLiteral("%1-%2:a").arg(start + 2).arg(start + 4)}));
    time->advance(220);
    ASSERT_TRUE(testenv::pumpFrames(*time, [&] { return marks() == QStringList({QStringLiteral("0-2:b")}); }));
}
