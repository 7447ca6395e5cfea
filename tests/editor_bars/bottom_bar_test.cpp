// The editor's bottom bar: the information texts as a table, what the bar shows for the
// active pane, the quick-input strip and its phrases, and the plan snapshot's reloads.

#include "editor_bars_fixture.h"

#include "event/app_events.h"
#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "utils/string_util.h"
#include "utils/theme_util.h"

#include <QFontMetrics>

using namespace editorbars;

namespace {

using Input = EditorBottomBarWidget::TextInput;

// Builds a snapshot from a daily target and the words already counted for today. Words typed since
// then come from todayPlanAdditionalWordCount and the bar adds them: planOf(3000, 2500) with 499
// more reads 2999 / 3000.
CodeWordPlanSnapshot planOf(qint64 dailyTarget, qint64 todayWords)
{
    CodeWordPlanEntity plan;
    plan.dailyTarget = dailyTarget;
    return CodeWordPlanSnapshot(plan, todayWords, 0, 0);
}

// The fixed durations make each time piece easy to recognise in the expected text: 3725 s is
// 01:02:05, 65 s is 00:01:05 and 3660 s is 01:01:00. Cases built from this differ just in the
// typed words and the speed.
Input speedOnly(qint64 words, qint64 seconds)
{
    Input in;
    in.showSpeed = true;
    in.numbers.writingWordCount = words;
    in.numbers.writingTime = seconds;
    in.numbers.sessionSeconds = 3725;
    in.numbers.idleSeconds = 65;
    in.numbers.focusSeconds = 3660;
    return in;
}

// infoText is called without a widget, so each row pins one whole text: which pieces appear, in
// what order and with what between them. Inputs such as planReached copy a base and change one
// field, so a failing row points at that field.
TEST(EditorBottomBarText, PiecesTable)
{
    struct Case {
        const char *name;
        Input input;
        QString expected;
    };
    // 2500 counted plus 499 is one word short of the target, 500 more reaches it exactly and 900
    // more passes it at 3400. The tick must appear at equality, not just above it.
    Input plan;
    plan.showPlan = true;
    plan.plan = planOf(3000, 2500);
    plan.numbers.todayPlanAdditionalWordCount = 499;
    Input planReached = plan;
    planReached.numbers.todayPlanAdditionalWordCount = 500;
    Input planOver = plan;
    planOver.numbers.todayPlanAdditionalWordCount = 900;
    // A default snapshot stands for no plan: the piece is left out even though showPlan is still
    // on.
    Input noPlan = plan;
    noPlan.plan = CodeWordPlanSnapshot();
    Input words;
    words.showWordCount = true;
    words.chapterWordCount = 3456;
    Input selection = words;
    selection.selectionWords = 12;
    // Zero selected words still is a selection and reads 0/3456, while an input that leaves
    // selectionWords unset shows the total alone. Treating zero as unset would lose that
    // difference.
    Input blankSelection = words;
    blankSelection.selectionWords = 0;
    // 3456 words at 8.5 per 1,000 give 29.376, rounded to 29.38. Inputs that leave the fee unset
    // get no fee piece.
    Input fee = words;
    fee.feePer1kWords = 8.5;
    // All pieces together fix their order. 100 words in 360 s are 1000 an hour, 900 plan words
    // with nothing added stay under 1000 and get no tick, and 2000 words at 10 per 1,000 make
    // 20.00.
    Input all = speedOnly(100, 360);
    all.showPlan = true;
    all.plan = planOf(1000, 900);
    all.showWordCount = true;
    all.chapterWordCount = 2000;
    all.feePer1kWords = 10;
    Input planAndWords = plan;
    planAndWords.showWordCount = true;
    planAndWords.chapterWordCount = 7;

    const Case cases[] = {
        {"speed", speedOnly(100, 360),
         QStringLiteral("码字: 100字 | 速度: 1000字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00")},
        {"no writing time", speedOnly(100, 0),
         QStringLiteral("码字: 100字 | 速度: 0字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00")},
        {"half an hour", speedOnly(1000, 1800),
         QStringLiteral("码字: 1000字 | 速度: 2000字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00")},
        {"ten words in one second", speedOnly(10, 1),
         QStringLiteral("码字: 10字 | 速度: 10000字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00")},
        {"speed capped", speedOnly(5000, 60),
         QStringLiteral("码字: 5000字 | 速度: 10000字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00")},
        {"plan below target", plan, QStringLiteral("今日计划: 2999 / 3000")},
        {"plan reached", planReached, QStringLiteral("今日计划: 3000 / 3000 ✓")},
        {"plan exceeded", planOver, QStringLiteral("今日计划: 3400 / 3000 ✓")},
        {"no plan", noPlan, QString()},
        {"chapter words", words, QStringLiteral("本章字数: 3456")},
        {"selection", selection, QStringLiteral("本章字数: 12/3456")},
        {"blank selection", blankSelection, QStringLiteral("本章字数: 0/3456")},
        {"fee", fee, QStringLiteral("本章字数: 3456 | 稿费: ￥29.38")},
        {"plan and words", planAndWords, QStringLiteral("今日计划: 2999 / 3000 | 本章字数: 7")},
        {"everything", all,
         QStringLiteral("码字: 100字 | 速度: 1000字/时 | 时长: 01:02:05 | 摸鱼: 00:01:05 | 专注: 01:01:00 | 今日计划: 900 / "
                        "1000 | 本章字数: 2000 | 稿费: ￥20.00")},
    };
    for (const Case &c : cases) EXPECT_EQ(EditorBottomBarWidget::infoText(c.input), c.expected) << c.name;
}

// A display whose plan loads finish when the test says, in any order.
class FakeBottomBarDisplay final : public EditorBottomBarDisplay {
public:
    EditorBottomBarNumbers numbers() const override { return figures; }
    QString timeText() const override { return clock; }
    EditorChangeNotifier &changes() override { return notifier; }
    // Each call waits on a completer of its own, so the test decides when and in what order the
    // answers come. The entry in loads and the coroutine's copy share one completion: completing
    // loads[i] resumes that call.
    QCoro::Task<CodeWordPlanSnapshot> loadCodeWordPlanSnapshot() override
    {
        core::Completer<CodeWordPlanSnapshot> load;
        loads << load;
        // Waiting on a local copy keeps the suspended coroutine independent of the list, whose
        // elements may move when a later load is appended.
        core::Completer<CodeWordPlanSnapshot> waiting = load;
        const CodeWordPlanSnapshot snapshot = co_await waiting;
        co_return snapshot;
    }

    EditorBottomBarNumbers figures;
    QString clock = QStringLiteral("2026-01-05 09:00:00");
    EditorChangeNotifier notifier;
    QList<core::Completer<CodeWordPlanSnapshot>> loads;
};

// The rate is words * 3600 / seconds, held at 10000: 3 words in 4 s are 2700 and in 5 s 2160, but
// in 1 s they would be 10800 and are capped. Zero or negative seconds must give 0, not a division
// by zero or a negative speed.
TEST(EditorBottomBarText, SpeedTable)
{
    struct Case {
        const char *name;
        qint64 words;
        qint64 seconds;
        qint64 expected;
    };
    const Case cases[] = {
        {"no words", 0, 10, 0},
        {"no writing time yet", 10, 0, 0},
        // The bar shows the statistics page's figure for the same words and seconds.
        {"a phrase in the first second", 3, 1, 10000},
        {"still inside the first window", 3, 4, 2700},
        {"one full window", 3, 5, 2160},
        {"longer than the window", 100, 360, 1000},
        {"1,000 words in half an hour", 1000, 1800, 2000},
        {"ten words in one second", 10, 1, 10000},
        {"faster than the cap", 5000, 60, 10000},
        {"negative seconds from a synced row", 10, -5, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(EditorBottomBarWidget::speed(c.words, c.seconds), c.expected) << c.name;
}

TEST(EditorBottomBarText, ANarrowRowDropsTheLeastImportantFieldsFirstAndStaysOneLine)
{
    Input all = speedOnly(100, 360);
    all.showPlan = true;
    all.plan = planOf(3000, 2500);
    all.showWordCount = true;
    all.chapterWordCount = 3456;
    all.feePer1kWords = 8.5;
    const QList<EditorBottomBarWidget::InfoField> fields = EditorBottomBarWidget::infoFields(all);
    // The text is measured in the same font that is passed to fittedInfoLine; other metrics would
    // not tell at which pixel a field stops fitting.
    const QFont font = ThemeUtil::uiFont(EditorBottomBarWidget::kInfoPx);
    const QFontMetrics metrics(font);
    auto widthOf = [&](const QString &text) { return metrics.horizontalAdvance(text); };
    const QString full = EditorBottomBarWidget::infoText(all);
    // A row exactly as wide as the text drops nothing, so the limit is inclusive.
    EXPECT_EQ(EditorBottomBarWidget::fittedInfoLine(fields, font, widthOf(full)), full);

    // Narrower and narrower: the idle time goes first, then the focus time, the session
    // time, the fee, the speed, the typed words and the plan; the chapter's count stays.
    const QStringList order = {QStringLiteral("摸鱼"), QStringLiteral("专注"), QStringLiteral("时长"),
                               QStringLiteral("稿费"), QStringLiteral("速度"), QStringLiteral("码字"),
                               QStringLiteral("今日计划")};
    QString line = full;
    for (const QString &gone : order) {
        SCOPED_TRACE(gone.toStdString());
        // One pixel less than the current line forces the next field out, and what remains sets
        // the width for the following step. Narrowing from the shortened line rather than the full
        // one is what checks the order field by field.
        const QString shown = EditorBottomBarWidget::fittedInfoLine(fields, font, widthOf(line) - 1);
        EXPECT_FALSE(shown.contains(gone));
        EXPECT_TRUE(shown.contains(QStringLiteral("本章字数: 3456")));
        EXPECT_LE(widthOf(shown), widthOf(line) - 1);
        EXPECT_FALSE(shown.contains(QChar(0x2026))) << "whole fields, no ellipsis yet";
        line = shown;
    }
    EXPECT_EQ(line, QStringLiteral("本章字数: 3456"));
    // Even the last field is cut rather than wrapped.
    const QString cut = EditorBottomBarWidget::fittedInfoLine(fields, font, widthOf(line) / 2);
    // The ellipsis counts towards the width: the cut text must fit with it included.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_LE(widthOf(cut), widthOf(line) / 2);
}

// With speed and fee switched off and no plan to show, the info text is the chapter's count alone,
// so tests can compare it as a whole. A test that needs more pieces turns them on itself.
class BottomBarTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        EditorBarsTest::SetUp();
        config->setIsShowSystemTime(true);
        config->setIsShowWordCount(true);
        config->setIsShowRealTimeWriteSpeed(false);
        config->setIsShowTodayCodeWordPlan(true);
        config->setIsHideBottomToolBar(false);
        config->setIsShowQuickInput(false);
        config->setFeePer1kWords(0);
    }
    // Searches the open page, so openEditor must come first.
    EditorBottomBarWidget *bottomBar() const { return pageWidget<EditorBottomBarWidget>(); }
    void setPhrases(const QStringList &phrases)
    {
        // run waits for the write, so an editor opened afterwards finds these phrases.
        run(TBBook(session()).updateBookQuickInputList(QStringLiteral("b1"), phrases));
    }
};

// One page goes through a chain of states, each building on the one before: selection, fee, no
// chapter, bar hidden and back, then the buttons. The pump after a change lets the bar refresh;
// without it the checks could read the text from before.
TEST_F(BottomBarTest, ShowsTheActivePanesFiguresAndHidesWhenAsked)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    // The chapter's count is the text's as it stands.
    const qint64 stored = StringUtil::getTextContentCount(tab()->bodyController().text());
    EXPECT_EQ(bar->shownInfoText(), QStringLiteral("本章字数: %1").arg(stored));
    EXPECT_FALSE(bar->shownClockText().isEmpty());
    EXPECT_FALSE(bar->quickInputStrip()->isVisible());

    // A selection of spaces and line breaks counts 0 words.
    TextEditingValue value = tab()->bodyController().value();
    // The selection starts at the first line break and takes in the two wide spaces that indent
    // the next paragraph: three characters, none of which counts.
    const int at = int(value.text.indexOf(QLatin1Char('\n')));
    value.selectionBase = at;
    value.selectionExtent = at + 3; // "\n　　"
    tab()->bodyController().setValue(value);
    pump();
    EXPECT_EQ(bar->shownInfoText(), QStringLiteral("本章字数: 0/%1").arg(stored));
    // With the whole text selected, both numbers of the pair come out the same.
    value.selectionBase = 0;
    value.selectionExtent = int(value.text.size());
    tab()->bodyController().setValue(value);
    pump();
    EXPECT_EQ(bar->shownInfoText(),
              QStringLiteral("本章字数: %1/%2").arg(StringUtil::getTextContentCount(value.text)).arg(stored));

    config->setFeePer1kWords(10);
    pump();
    // At 10 per 1,000 words the fee is the count divided by 100, so 1234 words would read 12.34.
    EXPECT_TRUE(bar->shownInfoText().endsWith(QStringLiteral(" | 稿费: ￥%1").arg(QString::number(stored / 100.0, 'f', 2))));

    // Without a chapter only the clock and the buttons remain.
    tab()->clearDeletedChapter(QStringLiteral("c1"));
    pump();
    EXPECT_EQ(bar->shownInfoText(), QString());
    EXPECT_FALSE(bar->shownClockText().isEmpty());

    // The setting must take effect while the page is open, in both directions.
    config->setIsHideBottomToolBar(true);
    pump();
    EXPECT_FALSE(bar->isVisible());
    config->setIsHideBottomToolBar(false);
    pump();
    EXPECT_TRUE(bar->isVisible());

    // The buttons: the strip and the dark theme, drawn blue while on.
    EXPECT_FALSE(bar->isQuickInputButtonActive());
    bar->toggleQuickInput();
    pump();
    EXPECT_TRUE(bar->isQuickInputButtonActive());
    EXPECT_TRUE(bar->quickInputStrip()->isVisible());
    // The mode is read first rather than assumed, so the test holds in either appearance. The
    // second toggle below puts it back for whatever runs next.
    const bool dark = ThemeUtil::isDarkMode();
    bar->toggleDarkMode();
    pump();
    EXPECT_EQ(ThemeUtil::isDarkMode(), !dark);
    EXPECT_EQ(bar->isDarkModeButtonActive(), !dark);
    bar->toggleDarkMode();
    pump();
}

// The stored row's updatedAt is the witness: it must not move after the edit, while the bar
// already shows the shorter count. Together the two checks prove that the figure comes from the
// text controller and not from the database.
TEST_F(BottomBarTest, TheChaptersCountFollowsTheTextAtOnceNotTheSavedRow)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    const QString text = tab()->bodyController().text();
    const qint64 whole = StringUtil::getTextContentCount(text);
    // A chapter this long makes sure that cutting it to one paragraph visibly changes the figure.
    ASSERT_GT(whole, 100);
    EXPECT_EQ(bar->shownInfoText(), QStringLiteral("本章字数: %1").arg(whole));
    const qint64 storedWrites = storedChapter(QStringLiteral("c1"))->updatedAt;
    // A large delete: everything after the first paragraph goes.
    const int cut = int(text.indexOf(QLatin1Char('\n')));
    TextEditingValue value;
    value.text = text.left(cut);
    // The caret has to lie inside the shortened text. Equal base and extent mean no selection, so
    // the bar shows the total without a selected count before it.
    value.selectionBase = value.selectionExtent = cut;
    tab()->bodyController().setValue(value);
    pump();
    const qint64 live = StringUtil::getTextContentCount(value.text);
    EXPECT_EQ(bar->shownInfoText(), QStringLiteral("本章字数: %1").arg(live)) << "before any save";
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->updatedAt, storedWrites) << "the row is not written yet";
    config->setFeePer1kWords(10);
    pump();
    // The fee is worked out from the same live count, again before any save.
    EXPECT_TRUE(bar->shownInfoText().endsWith(QString::number(live / 100.0, 'f', 2)));
}

// shownInfoText is the whole text and visibleInfoLine what is left of it after fitting. Speed and
// fee are switched on to make the text too long for the row once the panel takes its share of the
// window.
TEST_F(BottomBarTest, WithASidePanelOpenTheRowStaysOneLine)
{
    config->setIsShowRealTimeWriteSpeed(true);
    config->setFeePer1kWords(8.5);
    // A laptop's window.
    window->resize(1100, 760);
    host->setGeometry(0, 0, 1100, 760);
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    const int rowHeight = EditorBottomBarWidget::kRowHeight + 1;
    // SetUp keeps the quick-input strip off, so the bar is just its row here and a wrapped line
    // would show up as extra height.
    EXPECT_EQ(bar->height(), rowHeight);
    sidebar()->togglePanel(FeaturePanelType::settingFont);
    advance(300);
    EXPECT_EQ(bar->height(), rowHeight);
    const QString line = bar->visibleInfoLine();
    EXPECT_NE(line, bar->shownInfoText()) << "the row is narrower than the whole text";
    // The chapter's count is the last field to go and the idle time the first, so this check and
    // the next hold however many fields the panel pushes out.
    EXPECT_TRUE(line.contains(QStringLiteral("本章字数"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("摸鱼"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
}

// The book keeps its phrases as one string with a separator between them, so the checks look at
// both sides: the strip through shownPhrases and the stored row through liveBook.
TEST_F(BottomBarTest, PhrasesInsertAtTheCaretAndAPhraseWithTheSeparatorIsRefused)
{
    setPhrases({QStringLiteral("李四"), QStringLiteral("“”")});
    config->setIsShowQuickInput(true);
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    EXPECT_EQ(bar->shownPhrases(), (QStringList{QStringLiteral("李四"), QStringLiteral("“”")}));

    paneView()->focusBody();
    pump();
    // A collapsed selection at 2 is the caret, so the phrase's two characters must afterwards
    // stand at indexes 2 and 3.
    tab()->bodyController().setValue({tab()->bodyController().text(), 2, 2});
    bar->tapPhrase(0);
    pump();
    EXPECT_EQ(tab()->bodyController().text().mid(2, 2), QStringLiteral("李四"));

    // Added phrases are stored and shown.
    run(editor()->addQuickInputText(QStringLiteral("王五 道")));
    pump();
    EXPECT_EQ(bar->shownPhrases().last(), QStringLiteral("王五 道"));
    EXPECT_EQ(liveBook(QStringLiteral("b1")).quickInput, QStringLiteral("李四;“”;王五 道"));

    // ";" would split the phrase in two on the next load: refused, nothing stored.
    run(editor()->addQuickInputText(QStringLiteral("甲;乙")));
    EXPECT_TRUE(toastShows(QStringLiteral("快捷输入不能包含“;”")));
    EXPECT_EQ(liveBook(QStringLiteral("b1")).quickInput, QStringLiteral("李四;“”;王五 道"));
    // Two seeded phrases and one added; the refused one must not become a fourth.
    EXPECT_EQ(bar->shownPhrases().size(), 3);

    // The add dialog refuses it before closing, so the typed text stays.
    bar->showAddQuickInputTextDialog();
    advance(300);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("添加快捷输入")));
    run(DialogLayer::dismissAll(false));
}

// The seeded phrase takes 65530 bytes. The separator and three Chinese characters of 3 bytes each
// in UTF-8 bring it to 65540, past 65535, although counted in characters it would be 65534.
TEST_F(BottomBarTest, APhraseBeyondTheStorageLimitKeepsTheStripUnchanged)
{
    const QString longPhrase(65530, QLatin1Char('a'));
    setPhrases({longPhrase});
    config->setIsShowQuickInput(true);
    openEditor();
    run(editor()->addQuickInputText(QStringLiteral("你好啊")));
    pump();
    // The wording is left open; what matters is that the user is told something.
    EXPECT_NE(toastText(), QString());
    EXPECT_EQ(bottomBar()->shownPhrases(), QStringList{longPhrase});
    EXPECT_EQ(liveBook(QStringLiteral("b1")).quickInput, longPhrase);
}

TEST_F(BottomBarTest, ThePlanSnapshotReloadsAndTheLatestLoadWins)
{
    openEditor();
    auto display = std::make_shared<FakeBottomBarDisplay>();
    display->figures.todayPlanAdditionalWordCount = 100;
    // A second bar beside the page's own takes the fake display, so its loads can be held back. It
    // still shows the open editor's chapter count, which is why openEditor comes first. display is
    // declared earlier and so outlives it.
    EditorBottomBarWidget bar(display);
    bar.resize(900, 88);
    bar.show();
    pump();
    // The bar asks for one load on its own. Its 300 words plus the 100 in figures make the 400 /
    // 500 expected below.
    ASSERT_EQ(display->loads.size(), 1);
    display->loads[0].complete(planOf(500, 300));
    pump();
    EXPECT_EQ(bar.shownInfoText(), QStringLiteral("今日计划: 400 / 500 | 本章字数: %1").arg(tab()->bodyWordCount()));

    // A plan update and a finished sync each load again; the older answer arriving last
    // is dropped.
    eventBus.fire(CodeWordPlanUpdatedEvent{});
    pump();
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::finished));
    pump();
    // A sync still under way must not load: the count stays at three, one from the start, one from
    // the plan update and one from the finished sync.
    eventBus.fire(SyncStateUpdateEvent(QString(), SyncStatus::syncing));
    pump();
    ASSERT_EQ(display->loads.size(), 3);
    // The newest load answers first: 400 + 100 reaches the target of 500. Were the older answer
    // accepted after it, the text would read 100 / 800.
    display->loads[2].complete(planOf(500, 400));
    pump();
    display->loads[1].complete(planOf(800, 0));
    pump();
    EXPECT_TRUE(bar.shownInfoText().startsWith(QStringLiteral("今日计划: 500 / 500 ✓")));
}

} // namespace
