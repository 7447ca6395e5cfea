// The split dialog on the running editor page: reached from the editor, its workspace at
// its widths, the settings panel, the catalogue and the preview, the confirmation, and
// screens in both appearances for a person to look at (build/shots/chapter_split_*.png).

#include "split_fixture.h"

#include "pages/book/settings/editor_setting_logic.h"
#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_catalog.h"
#include "pages/book/split/chapter_split_content.h"
#include "pages/book/split/chapter_split_dialog.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_preview.h"
#include "pages/book/split/chapter_split_settings.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/custom_switch.h"
#include "utils/string_util.h"

#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace chaptersplit {
namespace {

// Exercises the split dialog as the author meets it, on a running editor page. openEditorOn()
// seeds a book and opens the page, chooseSplit() asks for the dialog, and waitForWorkspace() waits
// for the preview and keeps the content widget in `content`, which the tests then click through.
// Saves reach the test database, so results are read from the stored rows as well as from the
// widgets. Dialogs move on virtual time while the database answers in real time, which is why most
// waits go through settle() or pump().
QString bookText()
{
    QString text = QStringLiteral("第一章 夜雨\n\u3000\u3000夜雨落在青石板上，客栈的灯一盏盏亮起。\n");
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("\u3000\u3000李四推开木门，只见柜台后坐着一个瘦削的老人，正低头拨着算盘。第%1段。\n").arg(i + 1);
    // The third chapter has a body of two characters, far under the hundred below which the
    // catalogue flags a chapter as short.
    text += QStringLiteral("第二章 故人\n\u3000\u3000故人来时，雨已经停了。\n第三章 别\n短。\n");
    return text;
}

// Connects the editor's settings entry to the real ChapterSplitEntry and adds helpers that find,
// size and click the open dialogs.
class ChapterSplitScreensTest : public SplitTest {
protected:
    void SetUp() override
    {
        SplitTest::SetUp();
        // Has to be in place before openPage(), which the tests reach through openEditorOn().
        paneServices = [] {
            EditorPaneServices services;
            services.isSplitProtectedChapter = &ChapterSplitSaveGuard::isProtected;
            services.whenSplitReleased = &ChapterSplitSaveGuard::released;
            return services;
        };
        // The opener returns at once and the dialog runs on as a detached task, so tests wait for
        // its effects and for ChapterSplitEntry::isOpening() to turn false.
        EditorSettingLogic::setChapterSplitOpener([](ChapterEntity chapter, std::function<bool()> isCurrent) {
            core::spawnDetached(ChapterSplitEntry::open(std::move(chapter), std::move(isCurrent)),
                                QStringLiteral("test.open"));
        });
    }
    void TearDown() override
    {
        // The opener is static and would otherwise stay set for the tests that follow.
        EditorSettingLogic::setChapterSplitOpener({});
        // Forgets the pointer only; the widget belongs to its dialog.
        if (content) content.clear();
        SplitTest::TearDown();
    }

    // Puts c1, the chapter to split, at position 1 and c2 right behind it, so a test can see
    // whether the later chapter makes room. `type` is 0 for an ordinary chapter; 1 is what the
    // outline case passes.
    void openEditorOn(const QString &text, qint64 type = 0)
    {
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        ChapterEntity c = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("原章"), text, -1, 1);
        c.type = type;
        seedChapter(c);
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("后一章"),
                                  QStringLiteral("后一章的正文。"), -1, 2));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // Gives the page half a second of virtual time to settle before a dialog is asked for.
        advance(500);
    }
    // The row of the editor settings panel, as the author chooses it.
    void chooseSplit()
    {
        // A returned message means the request was refused. FAIL() leaves only this helper, so the
        // test itself goes on to its next line.
        if (auto message = EditorSettingLogic::openChapterSplit()) FAIL() << message->toStdString();
        pump();
    }
    // Looks at the dialog's content itself and then at the widgets inside it, since the split
    // content may be wrapped. Returns null when no split dialog is open.
    ChapterSplitContent *findContent()
    {
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (!h.content()) continue;
            // The split's widgets have no meta-object of their own: told apart by their type.
            if (auto *c = dynamic_cast<ChapterSplitContent *>(h.content())) return c;
            for (QWidget *w : h.content()->findChildren<QWidget *>())
                if (auto *c = dynamic_cast<ChapterSplitContent *>(w)) return c;
        }
        return nullptr;
    }
    bool waitForWorkspace()
    {
        // `content` is looked up afresh on each turn, because the dialog can appear before its
        // preview exists; the wait ends only when both are there.
        const bool shown = pump([&] {
            content = findContent();
            return content && content->preview();
        });
        // Lets the opening animation run out, so that positions and visibility are final when the
        // test reads them.
        advance(400);
        return shown;
    }
    // Pumps and moves virtual time on (the dialog layer animates) until `done` holds.
    // Bounded by real time: on a loaded machine the database threads answer late.
    bool settle(const std::function<bool()> &done, int limitMs = 20000)
    {
        // The limit is real time and the steps are virtual, 16 ms each. The condition is tested
        // before each step, so one that already holds moves no time.
        QDeadlineTimer deadline(limitMs);
        while (!deadline.hasExpired()) {
            if (done()) return true;
            vt->advance(16);
            pump();
        }
        // A last look, in case the final step fulfilled the condition just as the limit ran out.
        return done();
    }
    // The workspace at `width` by `height`, as its dialog frame lays it out.
    void resizeWorkspace(int width, int height = 700)
    {
        // Sizes the frame around the content and not the content itself, so the workspace gets its
        // width through the layout as it does in use.
        content->parentWidget()->setFixedSize(width, height);
        pump();
    }
    bool clickDialogButton(const QString &label)
    {
        // Held in one list because rbegin() and rend() must come from the same container.
        const auto dialogs = DialogLayer::dialogs();
        // Searches from the last opened dialog back, so a label that occurs in two dialogs, such
        // as 取消, is clicked in the one on top.
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            if (!it->content()) continue;
            for (QAbstractButton *b : it->content()->findChildren<QAbstractButton *>()) {
                // Hidden or disabled buttons are passed over; if no usable one is found the result
                // is false, which the callers assert on.
                if (b->text() == label && b->isEnabled() && b->isVisible()) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    pump();
                    return true;
                }
            }
        }
        return false;
    }
    // Matches by prefix, since the rest of the tag varies. The tag is no use for a looser match:
    // "chapter-split" alone would also find the workspace.
    std::optional<DialogHandle> renameDialog() const
    {
        for (const DialogHandle &h : DialogLayer::dialogs())
            if (h.tag().startsWith(QStringLiteral("chapter-split-rename-")) && h.content()) return h;
        return std::nullopt;
    }
    int splitDialogs() const
    {
        int n = 0;
        // Compares the whole tag, so rename dialogs, whose tags begin the same way, are not
        // counted.
        for (const DialogHandle &h : DialogLayer::dialogs()) n += h.tag() == QStringLiteral("chapter-split") ? 1 : 0;
        return n;
    }
    // Waits for animations and names the file after the appearance in force: "narrow" in the dark
    // one becomes chapter_split_narrow_dark.png. Only a failed write fails the test; the look is
    // left to a person.
    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/chapter_split_%1_%2.png").arg(name, suffix)));
    }

    // Turns null by itself when the dialog destroys the widget, so waits that may outlast the
    // dialog can check it first.
    QPointer<ChapterSplitContent> content;
};

TEST_F(ChapterSplitScreensTest, SavingFromTheEditorSplitsTheChapterAndThePaneShowsPartOne)
{
    openEditorOn(bookText());
    chooseSplit();
    chooseSplit(); // a second quick request opens nothing more
    ASSERT_TRUE(waitForWorkspace());
    EXPECT_EQ(splitDialogs(), 1);
    // An open dialog pauses the editor's reminder; the pause has to be gone again once the dialog
    // has closed.
    EXPECT_TRUE(reminder()->activePauses().contains(EditorWorkSurface::dialog));
    ASSERT_EQ(content->catalog()->list()->model()->rowCount(), 3);
    // The count covers the whole original text, headings included, and not the sum of the segment
    // bodies.
    EXPECT_EQ(content->summary(), QStringLiteral("3章 · 原文%1字\n确认拆分后保存到本机")
                                      .arg(StringUtil::getTextContentCount(bookText())));
    EXPECT_TRUE(content->confirmButton()->isEnabled());
    QTest::mouseClick(content->confirmButton(), Qt::LeftButton);
    // A second click before the first is processed must not open a second confirmation: two
    // dialogs remain, the workspace and one confirmation.
    QTest::mouseClick(content->confirmButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(DialogLayer::dialogs().size(), 2);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("确认章节拆分")));
    ASSERT_TRUE(clickDialogButton(QStringLiteral("确认拆分")));
    ASSERT_TRUE(settle([&] { return toastText() == QStringLiteral("章节拆分已保存到本机"); }));
    EXPECT_EQ(splitDialogs(), 0);
    EXPECT_FALSE(ChapterSplitEntry::isOpening());
    EXPECT_FALSE(reminder()->activePauses().contains(EditorWorkSurface::dialog));
    // The heading moved into the title, so the body now begins with the indented first paragraph.
    ASSERT_TRUE(pump([&] { return tab()->bodyController().text().startsWith(QStringLiteral("\u3000\u3000夜雨")); }));
    EXPECT_EQ(tab()->titleController().text(), QStringLiteral("第一章 夜雨"));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->title.value(), QStringLiteral("第一章 夜雨"));
    // The catalogue of the editor lists the new chapters.
    ASSERT_TRUE(pump([&] {
        QStringList titles;
        for (const auto &c : editor()->book().chapterList) titles << c->title.value();
        return titles.contains(QStringLiteral("第二章 故人")) && titles.contains(QStringLiteral("第三章 别"));
    }));
    // The chapter became three, at positions 1 to 3, which pushes c2 from 2 to 4.
    EXPECT_EQ(sortsOf(QStringLiteral("b1")).value(QStringLiteral("c2")), 4);
}

TEST_F(ChapterSplitScreensTest, RefusesOutlinesAndBlankChaptersAndCancelSaysNothing)
{
    struct Case {
        QString text;
        qint64 type;
        QString toast;
    };
    // An outline with plenty of text, and an ordinary chapter made up of spaces and line breaks,
    // the ideographic space among them.
    const QList<Case> cases = {
        {bookText(), 1, QStringLiteral("章节拆分仅支持普通正文章节")},
        {QStringLiteral(" \n\u3000\n"), 0, QStringLiteral("当前章节暂无可拆分的正文")},
    };
    for (const Case &c : cases) {
        openEditorOn(c.text, c.type);
        chooseSplit();
        EXPECT_TRUE(settle([&] { return toastText() == c.toast; })) << c.toast.toStdString();
        EXPECT_EQ(splitDialogs(), 0);
        // A refusal has to end the opening state too, otherwise the next request would be taken
        // for a repeated one and open nothing.
        EXPECT_FALSE(ChapterSplitEntry::isOpening());
        EXPECT_TRUE(reminder()->activePauses().isEmpty());
        // The page goes before its rows do, so nothing on screen still works with chapters that
        // are about to be deleted.
        page->tearDown();
        delete page;
        // Cleared because the fixture keeps the pointer and the next openEditorOn() opens a new
        // page.
        page = nullptr;
        pump();
        vt->advance(3000);
        pump();
        // Each case seeds the same ids b1, c1 and c2 again, so the rows of the last one must be
        // gone.
        sql(QStringLiteral("DELETE FROM book_chapter"));
        sql(QStringLiteral("DELETE FROM book"));
    }
    openEditorOn(bookText());
    chooseSplit();
    ASSERT_TRUE(waitForWorkspace());
    QTest::mouseClick(content->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return splitDialogs() == 0 && !ChapterSplitEntry::isOpening(); }));
    // Cancelling may leave some other toast or none, but not the one that reports a save.
    EXPECT_NE(toastText(), QStringLiteral("章节拆分已保存到本机"));
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, bookText());
}

TEST_F(ChapterSplitScreensTest, TheWorkspaceFollowsItsWidthAndTheCatalogueChoice)
{
    openEditorOn(bookText());
    chooseSplit();
    ASSERT_TRUE(waitForWorkspace());
    struct Case {
        int width;
        bool open;
        int previewLeft;
        bool title;
    };
    // The catalogue docks from 760 on and takes 232 off the left of the preview; at 759 the
    // preview starts at 0. The chapter title needs more room: hidden at 760, shown at 850.
    for (const Case &c : {Case{759, false, 0, false}, Case{760, true, 232, false}, Case{850, true, 232, true}}) {
        resizeWorkspace(c.width);
        EXPECT_EQ(content->isCatalogOpen(), c.open) << c.width;
        EXPECT_EQ(content->preview()->geometry().left(), c.previewLeft) << c.width;
        EXPECT_EQ(content->chapterTitle()->isVisible(), c.title) << c.width;
    }
    // Narrow: a row click selects and closes.
    resizeWorkspace(700);
    // Below 760 the opened catalogue lies over the preview with a mask behind it, instead of
    // pushing it aside.
    content->setCatalogExpanded(true);
    pump();
    EXPECT_TRUE(content->catalogMask()->isVisible());
    QListView *list = content->catalog()->list();
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    pump();
    EXPECT_EQ(content->preview()->body()->pieces().isEmpty(), false);
    EXPECT_FALSE(content->isCatalogOpen());
    // Closed by hand, widening does not reopen it.
    resizeWorkspace(900);
    EXPECT_FALSE(content->isCatalogOpen());
    content->setCatalogExpanded(true);
    pump();
    EXPECT_TRUE(content->isCatalogOpen());
}

TEST_F(ChapterSplitScreensTest, TheSettingsPanelEditsTheDraftAndTheConfirmationFollowsIt)
{
    openEditorOn(bookText());
    chooseSplit();
    ASSERT_TRUE(waitForWorkspace());
    // Wide enough that the catalogue, the title and the settings panel are all clear of the narrow
    // layout.
    resizeWorkspace(1000);
    QTest::mouseClick(content->settingsToggle(), Qt::LeftButton);
    pump();
    ChapterSplitSettings *settings = content->settings();
    ASSERT_TRUE(settings->isVisible());
    // Button 1 is the word count mode and button 2 the manual mode.
    QTest::mouseClick(settings->modeButton(1), Qt::LeftButton);
    pump();
    EXPECT_TRUE(settings->targetField()->isVisible());
    EXPECT_EQ(settings->targetField()->text(), QStringLiteral("2000"));
    EXPECT_EQ(settings->startField()->text(), QStringLiteral("1"));
    EXPECT_EQ(settings->applyButton()->text(), QStringLiteral("生成预览"));
    EXPECT_TRUE(settings->discardButton()->isVisible());
    // Only the mode was touched, yet that alone makes a draft, and a pending draft blocks the
    // confirmation so that the author never saves a preview that differs from the chosen settings.
    EXPECT_FALSE(content->confirmButton()->isEnabled());
    EXPECT_EQ(content->message(), QStringLiteral("参数草稿尚未应用，请生成预览或取消修改"));
    EXPECT_EQ(content->messageKind(), QStringLiteral("draft"));
    // Letters and a seventh digit do nothing.
    QLineEdit *start = settings->startField()->lineEdit();
    start->setFocus();
    // Selecting everything makes the typed keys replace the old value instead of extending it.
    start->selectAll();
    QTest::keyClicks(start, QStringLiteral("a1234567"));
    pump();
    EXPECT_EQ(start->text(), QStringLiteral("123456"));
    start->selectAll();
    // The field takes a lone 0, as it limits only the kind and number of characters; the range is
    // checked when the preview is generated.
    QTest::keyClicks(start, QStringLiteral("0"));
    QTest::mouseClick(settings->applyButton(), Qt::LeftButton);
    pump();
    EXPECT_EQ(settings->error(), QStringLiteral("起始章号需在1至999999之间"));
    EXPECT_TRUE(settings->errorLabel()->isVisible());
    QTest::mouseClick(settings->modeButton(2), Qt::LeftButton);
    pump();
    // The manual mode needs neither a target length nor the heading switch, so both rows
    // disappear.
    EXPECT_FALSE(settings->targetField()->isVisible());
    EXPECT_FALSE(settings->headingSwitch()->isVisible());
    EXPECT_TRUE(settings->hintLabel()->text().endsWith(QStringLiteral("可在正文段落间继续添加分章点。")));
    // Collapsing the panel drops the draft.
    QTest::mouseClick(content->settingsToggle(), Qt::LeftButton);
    pump();
    EXPECT_FALSE(content->logic()->settingsChanged());
    // Word count failed its check and manual was only a draft, so the mode applied on opening is
    // still in force.
    EXPECT_EQ(content->logic()->mode(), ChapterSplitMode::headings);
}

TEST_F(ChapterSplitScreensTest, ARefusedSaveKeepsTheDialogWithTheWritersText)
{
    openEditorOn(bookText());
    chooseSplit();
    ASSERT_TRUE(waitForWorkspace());
    // Changed elsewhere while the preview is open.
    sql(QStringLiteral("UPDATE book_chapter SET updatedAt = updatedAt + 1 WHERE id = 'c1'"));
    QTest::mouseClick(content->confirmButton(), Qt::LeftButton);
    pump();
    ASSERT_TRUE(clickDialogButton(QStringLiteral("确认拆分")));
    // The refusal arrives after the database has answered. `content` is tested first because it
    // would be null if the dialog had closed.
    ASSERT_TRUE(settle([&] { return content && !content->logic()->saving() && content->logic()->error(); }));
    EXPECT_EQ(content->message(), QStringLiteral("章节在预览期间已发生变化，请返回后重新拆分"));
    EXPECT_EQ(content->messageKind(), QStringLiteral("error"));
    EXPECT_EQ(splitDialogs(), 1);
    // The button stays usable after a refusal, and the stored chapter is untouched.
    EXPECT_TRUE(content->confirmButton()->isEnabled());
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, bookText());
    QTest::mouseClick(content->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return splitDialogs() == 0 && !ChapterSplitEntry::isOpening(); }));
}

TEST_F(ChapterSplitScreensTest, ScreensInBothAppearances)
{
    for (const bool dark : {false, true}) {
        // The page is closed with the switch, so the next one is built wholly in the new
        // appearance. The rows are then deleted because the same ids are seeded again.
        switchAppearanceClosingPage(dark);
        sql(QStringLiteral("DELETE FROM book_chapter"));
        sql(QStringLiteral("DELETE FROM book"));
        openEditorOn(bookText());
        chooseSplit();
        ASSERT_TRUE(waitForWorkspace());
        content->logic()->select(0);
        pump();
        shot(QStringLiteral("wide_headings"));
        // Index 2 is the chapter with two characters, which shows the warning in the catalogue.
        content->logic()->select(2);
        pump();
        shot(QStringLiteral("short_chapter"));
        content->logic()->select(0);
        resizeWorkspace(700, 600);
        shot(QStringLiteral("narrow"));
        content->setCatalogExpanded(true);
        pump();
        shot(QStringLiteral("narrow_catalogue"));
        resizeWorkspace(1000, 700);
        // Opened explicitly, because the state chosen at the narrow width carries over.
        content->setCatalogExpanded(true);
        content->toggleSettings();
        pump();
        shot(QStringLiteral("settings_headings"));
        content->settings()->modeButton(1)->click();
        pump();
        shot(QStringLiteral("settings_word_count"));
        content->settings()->modeButton(2)->click();
        pump();
        shot(QStringLiteral("settings_manual"));
        // Closing the panel drops the manual draft. Without that the confirm button would be
        // disabled and click() would do nothing.
        content->toggleSettings();
        pump();
        content->confirmButton()->click();
        pump();
        shot(QStringLiteral("confirmation"));
        ASSERT_TRUE(clickDialogButton(QStringLiteral("取消")));
        // Waits until the confirmation has gone and the workspace is the only dialog left, so the
        // rename dialog opens over it alone.
        settle([&] { return splitDialogs() == 1 && DialogLayer::dialogs().size() == 1; });
        content->preview()->renameButton()->click();
        ASSERT_TRUE(settle([&] { return renameDialog().has_value(); }));
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (!h.content() || !h.tag().startsWith(QStringLiteral("chapter-split-rename-"))) continue;
            // Fills in 41 characters, one over the limit of 40, to bring up the error.
            for (QWidget *w : h.content()->findChildren<QWidget *>())
                if (auto *field = dynamic_cast<CenteredSingleLineTextField *>(w))
                    field->lineEdit()->setText(QString(41, QChar(u'名')));
        }
        pump();
        shot(QStringLiteral("rename_error"));
        // Goes to the focused widget as a real key press would, or to the window if nothing has
        // the focus. It must close the rename dialog only, since the workspace is still needed
        // below.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
        ASSERT_TRUE(settle([&] { return !renameDialog().has_value(); }));
        QTest::mouseClick(content->cancelButton(), Qt::LeftButton);
        // The next round starts by closing the page, so the dialog and its task should have ended
        // by then.
        settle([&] { return splitDialogs() == 0 && !ChapterSplitEntry::isOpening(); });
    }
}

} // namespace
} // namespace chaptersplit
