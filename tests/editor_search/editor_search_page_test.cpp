// The find-and-replace box and the sensitive-word highlights on a real editor page over
// a guest database, with the real word lists, the real pane and its widgets offscreen;
// screenshots of both in build/shots/editor_search_*.png.

#include "../editor_page/editor_page_fixture.h"

#include "data/sensitive/sensitive_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "pages/book/search/editor_search_box_widget.h"
#include "pages/book/search/editor_sensitive_widget.h"
#include "utils/theme_util.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QSemaphore>
#include <QMouseEvent>

using namespace editorpage;

namespace {

// The configuration's neighbours with an account session that tests move on.
class SwitchingConfigNeighbours final : public EditorConfigNeighbours {
public:
    // Tests raise this before they fire AccountSessionChangedEvent with the same number, so
    // sessionGeneration() already agrees with the event when a listener asks for it.
    qint64 generation = 0;
    int clears = 0;
    QStringList keyboardSoundSetNames() const override { return {QStringLiteral("钢琴")}; }
    void setupSoundConfig(bool, const QString &, double, double) override {}
    void syncFishingReminderTimer() override {}
    void clearCustomSensitiveIndexes() override
    {
        // The count is there for a test to read. The call still goes on to the real SensitiveUtil,
        // so the indexes of the user's own words are dropped as well as counted.
        ++clears;
        SensitiveUtil::instance().clearCustomIndexes();
    }
    bool isLogin() const override { return false; }
    bool isSessionReady() const override { return true; }
    std::optional<qint64> userId() const override { return std::nullopt; }
    qint64 sessionGeneration() const override { return generation; }
    void setKeepAwake(bool) override {}
};

// The first widget of type T under `root` (the types carry no meta-object of their own).
template<typename T>
T *searchTestWidget(QWidget *root)
{
    if (!root) return nullptr;
    // findChildren walks the whole tree below root and dynamic_cast picks the type; findChildren<T
    // *> would need T's own meta-object to tell it from its base class. A null root or no match
    // gives nullptr, so a caller can poll until the widget exists.
    for (QWidget *child : root->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<T *>(child)) return typed;
    return nullptr;
}

// Several tests rely on the offsets in this body. Two ideographic spaces and 这是 take units 0 to 3,
// so 敏感示例 covers {4, 8} and again {12, 16}, and 寻常 is at {24, 26}. With the built-in list the
// title has one hit and the body two, which makes the 3 on the badge.
const QString kSearchChapterTitle = QStringLiteral("第一章 测试敏感词");
const QString kSearchChapterBody = QStringLiteral("\u3000\u3000这是敏感示例，那也是敏感示例。\n\u3000\u3000其余都是寻常文字。\n");

// Fixture for the tests that need a page. It seeds one book with two chapters and puts a
// configuration built on accountNeighbours in place, so a test can move the account session on.
// Tests of the highlights make their settings on config before openBook(), so the settings already
// hold while the first chapter loads.
class EditorSearchPageTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        // SensitiveUtil is shared by the whole test process, so state left by one test would reach
        // the next. It is reset on both sides of a test, here and in TearDown.
        SensitiveUtil::instance().reset();
        // Any configuration registered so far has to go before registerGlobal, so that lookups
        // made once the page opens find the one that asks accountNeighbours for its session.
        Get::remove<EditorConfigLogic>();
        accountNeighbours = std::make_shared<SwitchingConfigNeighbours>();
        config = EditorConfigLogic::registerGlobal(accountNeighbours);
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), kSearchChapterTitle, kSearchChapterBody));
        // This chapter holds one hit against the two of c1, so the number of highlights tells
        // which chapter was detected.
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("别的章节里也有敏感示例。"), -1, 1));
    }
    void TearDown() override
    {
        EditorPageTest::TearDown();
        SensitiveUtil::instance().reset();
    }
    void openBook()
    {
        openPage(QStringLiteral("b1"));
        // Opening is asynchronous, so this pumps until c1 is really shown. A failed ASSERT_TRUE
        // returns from this helper only: the test is marked as failed, but its body runs on.
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    }
    std::shared_ptr<EditorSearchBoxLogic> search() const { return Get::find<EditorSearchBoxLogic>(); }
    std::shared_ptr<EditorSensitiveLogic> sensitive() const
    {
        // The sensitive-word logic is registered per pane under the pane's tag, while the search
        // box logic above is found without a tag and serves the active pane.
        return Get::find<EditorSensitiveLogic>(QStringLiteral("pane_1"));
    }
    // Both widget lookups run afresh on each call and keep no pointer. Tests that close and reopen
    // the page depend on this, and check badge() for null until the new pane has one.
    EditorSearchBoxWidget *searchBox() const { return searchTestWidget<EditorSearchBoxWidget>(page); }
    EditorSensitiveWidget *badge() const { return searchTestWidget<EditorSensitiveWidget>(paneView()); }
    int sensitiveCount(RichTextEditingController &controller) const
    {
        return int(controller.layerAnnotations(RichTextEditingController::Sensitive).size());
    }
    static QList<TextRange> rangesOf(const QList<RichTextAnnotation> &annotations)
    {
        QList<TextRange> ranges;
        for (const auto &a : annotations) ranges.append(a.range);
        return ranges;
    }
    void shot(const QString &name)
    {
        advance(100);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        // The appearance is part of the file name, so the light and dark runs of one test do not
        // overwrite each other: "box" becomes editor_search_box_light.png and
        // editor_search_box_dark.png.
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/editor_search_%1_%2.png").arg(name, suffix)));
    }

    std::shared_ptr<SwitchingConfigNeighbours> accountNeighbours;
};

// ---- the find-and-replace box ------------------------------------------------------------

TEST_F(EditorSearchPageTest, SearchBoxFindsStepsAndReplacesAsOneUndoStep)
{
    openBook();
    auto box = search();
    auto pane = tab();
    // The two ...ThenUndo acts are single steps because the text has to be checked between the
    // replacement and the undo; the table itself only compares the state after the last act.
    enum class Act { none, next, prev, caret, replace, replaceAll, replaceThenUndo, replaceAllThenUndo };
    struct Case {
        const char *name;
        QString text;
        QString keyword;
        QString replacement;
        int caret;
        QList<Act> acts;
        QList<TextRange> ranges;
        QString counter;
        QString textAfter;
    };
    // The counter reads current/total. With the caret at 2 in "abab" the first match ends and the
    // second starts there, and the second wins: "2/2". Replacing match 2 of 3 in "ab-ab-ab" leaves
    // {0, 2} and {6, 8} with the following match current, again "2/2". The keyword " a" is not
    // trimmed: in "a b a" it hits only {3, 5}, where "a" would hit twice.
    const QList<Case> cases = {
        {"aa in aaaa", "aaaa", "aa", "", 0, {}, {{0, 2}, {2, 4}}, "2/2", "aaaa"},
        {"case-sensitive", "ab", "Ab", "x", 0, {Act::next, Act::replace, Act::replaceAll}, {}, "0/0", "ab"},
        {"blanks belong to the keyword", "a b a", " a", "", 0, {}, {{3, 5}}, "1/1", "a b a"},
        {"empty keyword", "abc", "", "x", 0, {Act::replaceAll}, {}, "0/0", "abc"},
        {"previous wraps to the last", "ab-ab-ab", "ab", "", 0, {Act::prev}, {{0, 2}, {3, 5}, {6, 8}}, "3/3", "ab-ab-ab"},
        {"next wraps to the first", "ab-ab-ab", "ab", "", 0, {Act::prev, Act::next}, {{0, 2}, {3, 5}, {6, 8}}, "1/3",
         "ab-ab-ab"},
        {"caret at 2 in abab", "abab", "ab", "", 2, {Act::caret}, {{0, 2}, {2, 4}}, "2/2", "abab"},
        {"replace at 2/3", "ab-ab-ab", "ab", "XY", 0, {Act::next, Act::replace}, {{0, 2}, {6, 8}}, "2/2", "ab-XY-ab"},
        {"replace, then undo", "ab-ab-ab", "ab", "XY", 0, {Act::next, Act::replaceThenUndo}, {{0, 2}, {3, 5}, {6, 8}},
         "2/3", "ab-ab-ab"},
        {"replace all with nothing", "ab-ab-ab", "ab", "", 0, {Act::replaceAll}, {}, "0/0", "--"},
        {"replace all, then undo", "ab-ab-ab", "ab", "", 0, {Act::replaceAllThenUndo}, {{0, 2}, {3, 5}, {6, 8}}, "1/3",
         "ab-ab-ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a closed box, so no keyword of the previous case is searched in
        // the new text. The history is cleared after the text is set, so that the undo in a case
        // can take back nothing but that case's own replacement.
        box->closeSearchBox();
        pane->setContentWithUndo({c.text, 0, 0});
        pane->undoHistory().clear();
        box->openSearchBox();
        box->setReplaceText(c.replacement);
        box->setSearchText(c.keyword);
        pump();
        for (Act act : c.acts) {
            switch (act) {
            case Act::none: break;
            case Act::next: box->selectNext(); break;
            case Act::prev: box->selectPrev(); break;
            // This moves the selection alone: the text is handed back unchanged, and the value
            // goes straight to the controller instead of through setContentWithUndo.
            case Act::caret: pane->bodyController().setValue({pane->bodyController().text(), c.caret, c.caret}); break;
            case Act::replace: box->replace(); break;
            case Act::replaceAll: box->replaceAll(); break;
            case Act::replaceThenUndo:
                box->replace();
                // Without this check a replacement that did nothing would pass, since the text
                // expected after the undo is the original one. For replaceAll, one undo() must
                // bring back all three matches of "ab-ab-ab", which shows that they were replaced
                // as one step.
                EXPECT_NE(pane->bodyController().text(), c.text);
                pane->undo();
                break;
            case Act::replaceAllThenUndo:
                box->replaceAll();
                EXPECT_NE(pane->bodyController().text(), c.text);
                pane->undo();
                break;
            }
            // Pumped after each act, so the next one starts from the matches and counter that the
            // previous one led to.
            pump();
        }
        EXPECT_EQ(rangesOf(box->annotations()), c.ranges);
        EXPECT_EQ(box->counterText(), c.counter);
        EXPECT_EQ(pane->bodyController().text(), c.textAfter);
        // The counter is checked twice, in the logic and on the label, so a widget that missed an
        // update fails here even when the logic is right.
        EXPECT_EQ(searchBox()->counterLabel()->text(), c.counter);
    }
}

TEST_F(EditorSearchPageTest, ReplacingSelectsTheInsertedTextAndHighlightsFollowThePane)
{
    openBook();
    auto box = search();
    auto pane = tab();
    pane->setContentWithUndo({QStringLiteral("ab-ab-ab"), 0, 0});
    box->openSearchBox();
    EXPECT_TRUE(box->isShown());
    EXPECT_TRUE(searchBox()->isVisible());
    EXPECT_EQ(reminder()->activeSurface(), EditorWorkSurface::search);
    box->setSearchText(QStringLiteral("ab"));
    pump();
    EXPECT_EQ(pane->bodyController().layerAnnotations(RichTextEditingController::Search).size(), 3);
    EXPECT_TRUE(pane->bodyController().isLayerEnabled(RichTextEditingController::Search));

    box->selectNext();
    box->setReplaceText(QStringLiteral("XY"));
    box->replace();
    pump();
    const TextEditingValue value = pane->bodyController().value();
    // A selection may run in either direction, so its ends are ordered before comparing. The
    // second match was {3, 5}, and "XY" is just as long, so the inserted text is selected at 3 to
    // 5.
    EXPECT_EQ(std::min(value.selectionBase, value.selectionExtent), 3);
    EXPECT_EQ(std::max(value.selectionBase, value.selectionExtent), 5);
    EXPECT_EQ(pane->undoHistory().undoCount(), 2) << "the first text and one replacement";

    // The former third match is current now; deleting it makes the new last one current.
    EXPECT_EQ(box->counterText(), QStringLiteral("2/2"));
    pane->setContentWithUndo({QStringLiteral("ab-XY-"), 6, 6});
    pump();
    EXPECT_EQ(box->counterText(), QStringLiteral("1/1"));

    // Closing has to undo all that opening did: the field is emptied, the Search layer of the
    // controller is cleared and the active surface goes back to the document. The next opening
    // therefore starts without the old keyword.
    box->closeSearchBox();
    pump();
    EXPECT_FALSE(searchBox()->isVisible());
    EXPECT_TRUE(searchBox()->searchField()->text().isEmpty());
    EXPECT_TRUE(pane->bodyController().layerAnnotations(RichTextEditingController::Search).isEmpty());
    EXPECT_EQ(reminder()->activeSurface(), EditorWorkSurface::mainDocument);

    // The editor hot key toggles it.
    editor()->onEditorHotKey(HotKeyType::currentChapterFindReplace, std::nullopt);
    EXPECT_TRUE(box->isShown());
}

TEST_F(EditorSearchPageTest, ALongChapterIsSearchedOnAWorkerAndTheNewestTextWins)
{
    openBook();
    auto box = search();
    auto pane = tab();
    // Past the size searched on the spot: a hit every 1,000 units.
    QString text;
    // Each round adds 998 filler units and the two-unit keyword, so the length is a multiple of
    // 1,000 and size / 1000 is the exact number of hits. The 5,000 units on top keep the text well
    // past the threshold.
    while (text.size() < EditorSearchBoxLogic::kWorkerSearchThreshold + 5000)
        text += QString(998, QChar(u'文')) + QStringLiteral("青玉");
    const int hits = int(text.size() / 1000);
    pane->setContentWithUndo({text, 0, 0});
    box->openSearchBox();
    box->setSearchText(QStringLiteral("青玉"));
    // There is no pump before this line, so the matches must be there when setSearchText returns,
    // even for a text of this length. Only changes of the text are left to the worker.
    EXPECT_EQ(box->annotations().size(), hits) << "a new keyword is searched at once";

    // Two quick edits: the matches follow the second text once the scan ends.
    pane->setContentWithUndo({QStringLiteral("青玉") + text, 0, 0});
    pane->setContentWithUndo({QStringLiteral("青玉青玉") + text, 0, 0});
    ASSERT_TRUE(pump([&] { return box->annotations().size() == hits + 2; }));
    EXPECT_EQ(box->annotations().first().range, (TextRange{0, 2}));
    EXPECT_EQ(pane->bodyController().layerAnnotations(RichTextEditingController::Search).size(), hits + 2);

    // A scan that ends after the box closed applies nothing.
    pane->setContentWithUndo({text, 0, 0});
    // Closed without a pump after the edit, so the scan of that text has had no chance to deliver
    // its result yet.
    box->closeSearchBox();
    pump();
    EXPECT_TRUE(box->annotations().isEmpty());
    EXPECT_TRUE(pane->bodyController().layerAnnotations(RichTextEditingController::Search).isEmpty());
}

TEST_F(EditorSearchPageTest, FullBookSearchAndTheTopBarItemOpenTheBox)
{
    openBook();
    auto box = search();
    auto *item = searchTestWidget<EditorSearchToggleItem>(page);
    ASSERT_TRUE(item);
    item->refresh();
    EXPECT_TRUE(item->isEnabledItem());
    EXPECT_FALSE(item->isSelectedItem());

    // From a full-book search hit: shown at once, searched after the next frame.
    box->fullSearchHandle(QStringLiteral("敏感示例"));
    EXPECT_TRUE(box->isShown());
    pump();
    EXPECT_EQ(box->searchText(), QStringLiteral("敏感示例"));
    EXPECT_EQ(searchBox()->searchField()->text(), QStringLiteral("敏感示例"));
    // The ranges count from the start of the stored body, with its two leading ideographic spaces
    // included, hence 4 and not 2.
    EXPECT_EQ(rangesOf(box->annotations()), (QList<TextRange>{{4, 8}, {12, 16}}));
    EXPECT_TRUE(item->isSelectedItem());

    const QPoint centre = item->rect().center();
    // The item acts on the release alone, so no press is sent. sendEvent delivers at once and
    // leaves the event with the caller, which is why the same object can be sent a second time
    // below.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, item->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(item, &release);
    EXPECT_FALSE(box->isShown());
    EXPECT_FALSE(item->isSelectedItem());

    // Without a chapter in the active pane the item does nothing.
    tab()->clearDeletedChapter(QStringLiteral("c1"));
    pump();
    item->refresh();
    EXPECT_FALSE(item->isEnabledItem());
    QCoreApplication::sendEvent(item, &release);
    EXPECT_FALSE(box->isShown());
}

TEST(EditorSearchBoxPlacement, DragStaysInsideTheAreaAndRatiosWaitForOne)
{
    struct Case {
        QSizeF area;
        QPointF pointerDelta;
        QPointF expected;
    };
    // The expected places follow from a box of 300 by 180. In 800 by 600 it starts centred at
    // ((800 - 300) / 2, (600 - 180) / 2) = (250, 210) and can go no further than (500, 420). An
    // area of 200 by 100 is smaller than the box, so no drag moves it from (0, 0).
    const QList<Case> cases = {
        {{800, 600}, {0, 0}, {250, 210}},
        {{800, 600}, {10000, 10000}, {500, 420}},
        {{800, 600}, {-10000, -10000}, {0, 0}},
        {{800, 600}, {-100, 50}, {150, 260}},
        {{200, 100}, {0, 0}, {0, 0}},
        {{200, 100}, {500, 500}, {0, 0}},
        {{200, 100}, {-500, -500}, {0, 0}},
    };
    for (const Case &c : cases) {
        auto logic = std::make_shared<EditorSearchBoxLogic>();
        logic->layoutArea(0, 0); // not laid out yet: no ratios from a zero area
        logic->layoutArea(c.area.width(), c.area.height());
        // The box moves by the distance the pointer travels, so the point where it is grabbed does
        // not matter: a delta of (-100, 50) takes (250, 210) to (150, 260).
        const QPointF start = logic->boxOffset() + QPointF(20, 20);
        logic->dragStart(start);
        logic->dragUpdate(start + c.pointerDelta);
        logic->dragEnd();
        EXPECT_EQ(logic->boxOffset(), c.expected) << c.area.width() << "x" << c.area.height();
        // The place is kept as ratios: a larger area keeps the relative place.
        logic->layoutArea(c.area.width() * 2, c.area.height() * 2);
        if (c.area.width() >= EditorSearchBoxLogic::kBoxWidth * 2)
            EXPECT_EQ(logic->boxOffset(), c.expected * 2);
    }
}

TEST_F(EditorSearchPageTest, TheBoxDragsByTheMouseWithinTheEditorArea)
{
    openBook();
    search()->openSearchBox();
    pump();
    EditorSearchBoxWidget *box = searchBox();
    ASSERT_TRUE(box);
    QWidget *area = box->parentWidget();
    // boxGeometry() is in the coordinates of the parent area, while mouse events need the widget's
    // own, so pos() is taken off. The grab point lies 8 pixels below the top edge of the box.
    const QPoint grab = box->boxGeometry().topLeft() - box->pos() + QPoint(150, 8);
    QMouseEvent press(QEvent::MouseButtonPress, grab, box->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    const QPoint far = grab + QPoint(5000, 5000);
    // Qt reports a move with no button of its own and the held ones in buttons(), so the left
    // button appears only in the second place. The target is far outside the area, which forces
    // the box into the bottom right corner.
    QMouseEvent move(QEvent::MouseMove, far, box->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, far, box->mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
    // QRect::right() and bottom() give the last pixel inside, one less than the edge, hence the +
    // 1 here and in the badge checks.
    EXPECT_EQ(box->boxGeometry().right() + 1, area->width());
    EXPECT_EQ(box->boxGeometry().bottom() + 1, area->height());
}

// ---- sensitive words ------------------------------------------------------------------------

TEST_F(EditorSearchPageTest, HighlightsFollowTheSettingsAndTheBadgeCounts)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    openBook();
    auto pane = tab();
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 2; }));
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->titleController()) == 1; }));
    ASSERT_TRUE(badge());
    EXPECT_TRUE(badge()->isVisible());
    EXPECT_EQ(badge()->text(), QStringLiteral("敏感词: 3个"));
    const QRect area = badge()->parentWidget()->rect();
    EXPECT_EQ(badge()->geometry().right() + 1, area.width() - EditorSensitiveWidget::kRightInset);
    EXPECT_EQ(badge()->geometry().bottom() + 1, area.height() - EditorSensitiveWidget::kBottomInset);
    const auto first = pane->bodyController().layerAnnotations(RichTextEditingController::Sensitive).first();
    EXPECT_EQ(first.range, (TextRange{4, 8}));
    // rgb() leaves the alpha out, so this pins the hue of the highlight and not how opaque it is.
    EXPECT_EQ(first.style->backgroundColor->rgb(), QColor::fromRgba(0xFFFF9800).rgb());

    // Typing runs no detection until a pause of 220 ms.
    const int buildsBefore = SensitiveUtil::instance().buildCount();
    TextEditingValue typed = pane->bodyController().value();
    typed.text += QStringLiteral("又一个敏感示例");
    typed.selectionBase = typed.selectionExtent = int(typed.text.size());
    pane->setContentWithUndo(typed);
    // 100 ms is short of the pause, so the old count of 2 still stands. The next 200 ms make 300
    // in all, past 220, and the typed word brings the body to 3 and the badge, with the title, to
    // 4.
    advance(100);
    EXPECT_EQ(sensitiveCount(pane->bodyController()), 2);
    advance(200);
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 3; }));
    EXPECT_EQ(SensitiveUtil::instance().buildCount(), buildsBefore) << "the built-in index is reused";
    pump();
    EXPECT_EQ(badge()->text(), QStringLiteral("敏感词: 4个"));

    // Moving the caret into a word makes it current; nothing is scheduled.
    pane->bodyController().setValue({pane->bodyController().text(), 5, 5});
    EXPECT_EQ(pane->bodyController().sensitiveAnnotationIndex(), 0);

    // Switching highlighting off clears everything at once and hides the badge.
    config->setIsSensitiveHighlight(false);
    EXPECT_EQ(sensitiveCount(pane->bodyController()), 0);
    EXPECT_EQ(sensitiveCount(pane->titleController()), 0);
    EXPECT_FALSE(badge()->isVisible());

    // ... and switching it on again detects every field at once.
    config->setIsSensitiveHighlight(true);
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 3; }));
    EXPECT_TRUE(pump([&] { return badge()->isVisible(); }));
}

TEST_F(EditorSearchPageTest, OwnWordsComeFirstAndANewAccountClearsAtOnce)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    config->setIsUseDiySensitive(true);
    // 敏感示例 is in the built-in list too, yet it must not count twice. The expected 3 are its two
    // places in the body and the single 寻常.
    config->setDiySensitiveList({QStringLiteral("寻常"), QStringLiteral("敏感示例")});
    openBook();
    auto pane = tab();
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 3; }));

    QList<int> seen;
    // The highlights may drop to 0 and be back at 3 within one pump, where polling the count would
    // miss the gap. The listener notes the count at every change of the controller instead, and
    // the test looks for a 0 among them.
    auto watch = pane->bodyController().listeners().listen(
        [&] { seen.append(sensitiveCount(pane->bodyController())); });
    ++accountNeighbours->generation;
    eventBus.fire(AccountSessionChangedEvent(accountNeighbours->generation));
    ASSERT_TRUE(pump([&] { return seen.contains(0); })) << "the old account's highlights go at once";
    EXPECT_EQ(accountNeighbours->clears, 1);
    // The own words are still in the configuration after the switch, so their index is built
    // again; without 寻常 the count would stop at 2.
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 3; }));
}

TEST_F(EditorSearchPageTest, AFailingListLogsOnceAndKeepsTheHighlights)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    openBook();
    auto pane = tab();
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 2; }));

    const int failuresBefore = int(logs.matching(QStringLiteral("敏感词检测失败: ")).size());
    // The new reader has to be asked although the built-in index was already built, so setting a
    // reader must also make the next detection read the list again.
    SensitiveUtil::instance().setAssetReader([](const QString &) -> QString { throw std::runtime_error("词库损坏"); });
    TextEditingValue typed = pane->bodyController().value();
    // The added full stop changes the text, which starts a detection, but adds no word. A count of
    // 2 afterwards means that the old highlights were neither cleared nor doubled.
    typed.text += QStringLiteral("。");
    pane->setContentWithUndo(typed);
    advance(300);
    ASSERT_TRUE(pump([&] { return logs.matching(QStringLiteral("敏感词检测失败: ")).size() > failuresBefore; }));
    // Pumped once more after the first log line, so that a second one still on its way would be
    // counted below.
    pump();
    EXPECT_EQ(logs.matching(QStringLiteral("敏感词检测失败: ")).size(), failuresBefore + 1);
    EXPECT_EQ(sensitiveCount(pane->bodyController()), 2) << "the previous highlights stay";

    // The failed index is not kept: the next change builds again and succeeds.
    SensitiveUtil::instance().setAssetReader({});
    typed.text += QStringLiteral("敏感示例");
    pane->setContentWithUndo(typed);
    advance(300);
    EXPECT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 3; }));
}

TEST_F(EditorSearchPageTest, TheBadgeGoesToTheTitleFirstAndNowhereOnceTheChapterChanged)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    openBook();
    auto pane = tab();
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->titleController()) == 1 && badge()->isVisible(); }));

    const QPoint centre = badge()->rect().center();
    QMouseEvent release(QEvent::MouseButtonRelease, centre, badge()->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(badge(), &release);
    pump();
    const TextRange titleHit =
        pane->titleController().layerAnnotations(RichTextEditingController::Sensitive).first().range;
    EXPECT_EQ(pane->titleController().value().selectionExtent, titleHit.end);

    // Only body hits: the first one is revealed with the caret at its end.
    pane->titleController().setText(QStringLiteral("第一章"));
    run(sensitive()->scrollToFirstSensitive());
    EXPECT_TRUE(pump([&] { return pane->bodyController().value().selectionExtent == 8; }));
    advance(300);

    // The pane loads another chapter before the detection ends: nothing moves. The word
    // list is held back on its worker until the other chapter is shown.
    auto gate = std::make_shared<QSemaphore>(0);
    SensitiveUtil::instance().setAssetReader([gate](const QString &assetPath) {
        gate->acquire();
        QFile file(QStringLiteral(":/") + assetPath);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("unreadable");
        return QString::fromUtf8(file.readAll());
    });
    auto scrolling = sensitive()->scrollToFirstSensitive();
    run(pane->updateEditChapterInfo(QStringLiteral("c2")));
    advance(300); // the loaded chapter's own positioning settles first
    EXPECT_TRUE(showsChapter(QStringLiteral("c2")));
    const TextEditingValue before = pane->bodyController().value();
    // Each asset read takes one permit, so there are plenty for further reads, such as those for
    // the chapter shown now.
    gate->release(16);
    run(std::move(scrolling));
    // The single hit of c2 shows that detection did finish, so the unchanged selection below is
    // not just a jump that has yet to come.
    ASSERT_TRUE(pump([&] { return sensitiveCount(pane->bodyController()) == 1; }));
    advance(300);
    EXPECT_EQ(pane->bodyController().value().selectionBase, before.selectionBase);
    EXPECT_EQ(pane->bodyController().value().selectionExtent, before.selectionExtent);
}

// The badge sits over the chapter text in the corner of the pane: its words are read
// against its own fill in both appearances. Measured on what is painted: the fill in the
// middle of the top edge, the words at their strongest pixel.
TEST_F(EditorSearchPageTest, TheBadgeReadsClearlyInBothAppearances)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    // Relative luminance as WCAG defines it: each sRGB channel is made linear and then weighted,
    // with weights that add up to 1, so black gives 0 and white 1.
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    auto contrast = [&](QColor a, QColor b) {
        const double la = luminance(a), lb = luminance(b);
        // The lighter colour goes on top, so the order of the arguments does not matter. The ratio
        // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openBook();
        ASSERT_TRUE(pump([&] { return badge() && badge()->isVisible(); }));
        advance(100);
        // The badge as the window shows it, over whatever lies behind it.
        const QImage shown = window->grab(QRect(badge()->mapTo(window.get(), QPoint(0, 0)), badge()->size())).toImage();
        const QColor fill = shown.pixelColor(shown.width() / 2, 3);
        // Glyph edges are blended with the fill, so only the strongest pixel shows the real colour
        // of the words. The scan leaves out 12 pixels at either side. 4.5 is the WCAG AA minimum
        // for text of normal size.
        double strongest = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 12; x < shown.width() - 12; ++x) strongest = std::max(strongest, contrast(shown.pixelColor(x, y), fill));
        EXPECT_GE(strongest, 4.5) << "words " << strongest << ":1 against the fill " << fill.name().toStdString();
        // The fill is the badge's own: what lies behind does not show through it.
        EXPECT_EQ(fill.rgb(), EditorSensitiveWidget::colors(dark).background.rgb());
    }
    // The appearance outlasts the test, and the loop ends in dark, so it is switched back for the
    // tests that follow.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

TEST_F(EditorSearchPageTest, Screens)
{
    config->setIsSensitiveHighlight(true);
    config->setIsUseLocalSensitive(true);
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        switchAppearanceClosingPage(dark);
        openBook();
        ASSERT_TRUE(pump([&] { return badge() && badge()->isVisible(); }));
        shot(QStringLiteral("sensitive_badge"));
        search()->openSearchBox();
        // 是 occurs at units 3, 11 and 23 of the body and not in the title, which gives the "1/3"
        // below.
        search()->setSearchText(QStringLiteral("是"));
        pump();
        EXPECT_EQ(search()->counterText(), QStringLiteral("1/3"));
        shot(QStringLiteral("box"));
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
