// Keys that arrive faster than frames: the bottom bar is made once for the burst, before
// the frame that shows it, and its figures are exactly what the statistics hold after
// the last key.

#include "editor_bars_fixture.h"

#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/string_util.h"

#include <QInputMethodEvent>

using namespace editorbars;

namespace {

class BottomBarBurstTest : public EditorBarsTest {
protected:
    void SetUp() override
    {
        EditorBarsTest::SetUp();
        config->setIsShowSystemTime(false);
        config->setIsShowWordCount(true);
        config->setIsShowRealTimeWriteSpeed(true);
        config->setIsHideBottomToolBar(false);
        config->setFeePer1kWords(0);
    }
    EditorBottomBarWidget *bottomBar() const { return pageWidget<EditorBottomBarWidget>(); }
    // Commits `text` as an input method does, without letting the event loop run.
    void commitWithoutFrame(const QString &text)
    {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(paneView()->bodyField(), &commit);
    }
    // What the bar must show for the statistics and the text as they are now.
    QString expectedInfo() const
    {
        EditorBottomBarWidget::TextInput input;
        input.showSpeed = true;
        input.showWordCount = true;
        input.numbers = EditorBottomBarDisplay::forPage()->numbers();
        input.chapterWordCount = StringUtil::getTextContentCount(tab()->bodyController().text());
        return EditorBottomBarWidget::infoText(input);
    }
};

TEST_F(BottomBarBurstTest, ABurstOfKeysIsShownOnceWithTheExactCountAndSpeed)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    // The first key starts the input seconds; a few seconds of typing make a speed.
    typeIntoChapter(QStringLiteral("风"));
    advance(2100);
    typeIntoChapter(QStringLiteral("雨"));
    advance(1100);
    pump();
    ASSERT_EQ(bar->shownInfoText(), expectedInfo());
    const qint64 typedBefore = EditorBottomBarDisplay::forPage()->numbers().writingWordCount;
    const qint64 countBefore = tab()->bodyWordCount();

    struct Case {
        const char *name;
        QStringList keys;
    };
    const Case cases[] = {
        {"Chinese characters", {QStringLiteral("夜"), QStringLiteral("色"), QStringLiteral("深"), QStringLiteral("沉")}},
        {"punctuation between them", {QStringLiteral("，"), QStringLiteral("城"), QStringLiteral("。")}},
        {"Latin letters", {QStringLiteral("o"), QStringLiteral("k")}},
    };
    qint64 typed = typedBefore;
    qint64 count = countBefore;
    QString all;
    paneView()->focusBody();
    pump();
    for (const Case &c : cases) {
        const int refreshes = bar->refreshes();
        const QString shown = bar->shownInfoText();
        for (const QString &key : c.keys) commitWithoutFrame(key);
        all += c.keys.join(QString());
        EXPECT_EQ(bar->refreshes(), refreshes) << c.name << ": nothing is made while the keys arrive";
        EXPECT_EQ(bar->shownInfoText(), shown) << c.name;
        pump();
        EXPECT_EQ(bar->refreshes(), refreshes + 1) << c.name << ": one pass for the burst";
        const EditorBottomBarNumbers numbers = EditorBottomBarDisplay::forPage()->numbers();
        typed = numbers.writingWordCount;
        count = tab()->bodyWordCount();
        EXPECT_EQ(count, StringUtil::getTextContentCount(tab()->bodyController().text())) << c.name;
        EXPECT_EQ(bar->shownInfoText(), expectedInfo()) << c.name;
        EXPECT_TRUE(bar->shownInfoText().contains(
            QStringLiteral("速度: %1字/时").arg(EditorBottomBarWidget::speed(numbers.writingWordCount, numbers.writingTime))))
            << c.name << ": " << bar->shownInfoText().toStdString();
        advance(300);
    }
    EXPECT_EQ(count - countBefore, StringUtil::getTextContentCount(all)) << "the chapter's count holds every key";
    EXPECT_EQ(typed - typedBefore, StringUtil::getTextContentCount(all)) << "so do the typed words";

    // A notification with nothing new to show makes the bar once more and draws nothing.
    const int refreshes = bar->refreshes();
    const QString shown = bar->shownInfoText();
    TextEditingValue value = tab()->bodyController().value();
    tab()->bodyController().setValue(value);
    pump();
    EXPECT_LE(bar->refreshes(), refreshes + 1);
    EXPECT_EQ(bar->shownInfoText(), shown);
}

// Keys at an author's pace (one per 80 ms) come faster than the bar's quiet time: the
// bar shows the first key at once, then waits for the pause (or its longest wait while the
// keys go on) instead of being made for every key, and after the pause it shows exactly
// what the statistics and the text hold.
TEST_F(BottomBarBurstTest, AtTheAuthorsPaceTheBarWaitsForThePauseAndThenShowsEveryKey)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    typeIntoChapter(QStringLiteral("风"));
    advance(2100);
    pump();
    const qint64 countBefore = tab()->bodyWordCount();
    const QStringList keys = QStringLiteral("夜色深沉城南灯火他握紧手中那封没有署名的信李四推开客栈木门只见柜台").split(QString(), Qt::SkipEmptyParts);
    constexpr int kPaceMs = 80;
    static_assert(kPaceMs < EditorBottomBarWidget::kTypingQuietMs);
    const int refreshes = bar->refreshes();
    const QString shown = bar->shownInfoText();
    typeIntoChapter(keys.front());
    EXPECT_NE(bar->shownInfoText(), shown) << "the first key after a pause shows at once";
    EXPECT_EQ(bar->shownInfoText(), expectedInfo());
    for (qsizetype i = 1; i < keys.size(); ++i) {
        advance(kPaceMs);
        typeIntoChapter(keys[i]);
    }
    const int typingMs = int(keys.size() - 1) * kPaceMs;
    const int made = bar->refreshes() - refreshes;
    // The first two keys (the second is told before the pace is known), then one pass per
    // longest wait.
    EXPECT_LE(made, 2 + typingMs / EditorBottomBarWidget::kTypingMaxWaitMs + 1) << made << " passes for " << keys.size() << " keys";
    EXPECT_GE(made, 1 + typingMs / EditorBottomBarWidget::kTypingMaxWaitMs) << "the figures move while the keys go on";

    advance(EditorBottomBarWidget::kTypingQuietMs);
    pump();
    EXPECT_EQ(bar->shownInfoText(), expectedInfo()) << "the pause shows every key";
    EXPECT_EQ(tab()->bodyWordCount() - countBefore, keys.size());

    // Keys of a burst faster than that are the same: one pass once they pause.
    for (const QString &key : {QStringLiteral("，"), QStringLiteral("城"), QStringLiteral("。")}) {
        typeIntoChapter(key);
        advance(5);
    }
    advance(EditorBottomBarWidget::kTypingQuietMs);
    pump();
    EXPECT_EQ(bar->shownInfoText(), expectedInfo());
}

TEST_F(BottomBarBurstTest, ABarGoneBeforeItsPassRunsNothing)
{
    openEditor();
    EditorBottomBarWidget *bar = bottomBar();
    ASSERT_NE(bar, nullptr);
    paneView()->focusBody();
    pump();
    commitWithoutFrame(QStringLiteral("风"));
    delete bar;
    pump();
    SUCCEED() << "the pending pass of a deleted bar is dropped";
}

} // namespace
