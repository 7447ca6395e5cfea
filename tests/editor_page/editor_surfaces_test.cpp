// Where the author works and what the editor-wide controller does around the panes:
// activity regions and pause scopes, the writing-time check, hot keys, the book reload
// and the body's right-click menu.

#include "editor_page_fixture.h"

#include "pages/book/bars/editor_activity_region.h"
#include "platform/hot_key_service.h"
#include "pages/book/editor/editor_text_context_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWheelEvent>

using namespace editorpage;

namespace {

// How many phrase keys (the phrase modifier with a digit) the hot key service holds.
int registeredPhraseKeys()
{
    const QString modifier = HotKeyUtil::getQuickInputKeyModifier();
    const auto &digits = HotKeyUtil::instance().quickInputKeys();
    int count = 0;
    // A key counts when its physical key is one of the digits and its modifier list is exactly the
    // phrase modifier. A digit with a further modifier is left out, and so is a record without a
    // physical key.
    for (const HotKeyRecord &r : HotKeyService::instance().registeredHotKeyList())
        if (r.physicalKey() && digits.contains(*r.physicalKey()) && r.modifierList() == QStringList{modifier}) ++count;
    return count;
}

// Seeds a book with two volumes, one chapter, one outline and three phrases. The tests select in
// the chapter by offset: 李四 is 0 to 2, 门 is 4, the line break 6 and 王五 7 to 9, so a change to that
// text moves their expectations too.
class EditorSurfacesTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
        seedVolume(QStringLiteral("v2"), QStringLiteral("b1"), QStringLiteral("第二卷"), 1);
        ChapterEntity first = chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                            QStringLiteral("李四推开门。\n王五在等他。"));
        first.volumeId = QStringLiteral("v1");
        seedChapter(first);
        ChapterEntity outline = chapterRecord(QStringLiteral("o1"), QStringLiteral("b1"), QStringLiteral("人物设定"),
                                              QStringLiteral("李四：剑客。"));
        // This type makes the record an outline: it has no volume, and the reload test finds it in
        // outlineList.
        outline.type = 5;
        seedChapter(outline);
        // Stored before any page opens, so the first load of the page already finds the three
        // phrases.
        run(TBBook(session()).updateBookQuickInputList(
            QStringLiteral("b1"), QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    }
    // The page loads its chapter asynchronously, so this pumps until c1 shows, then lets time pass
    // for what follows the opening.
    void openEditor()
    {
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
    }
    void wheelOver(QWidget *widget)
    {
        // An angle delta of -120 is one notch of a common wheel, turned down. The pixel delta
        // stays empty, as for a plain mouse.
        QWheelEvent wheel(QPointF(20, 20), widget->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Every event of the platform carries its own time stamp.
        wheel.setTimestamp(++wheelTimestamp);
        QCoreApplication::sendEvent(widget, &wheel);
    }
    // Raised before each use, so the first event carries 1001 and no two events share a stamp.
    ulong wheelTimestamp = 1000;
};

TEST_F(EditorSurfacesTest, RegionsReportPressesAlwaysAndScrollsAtMostEveryFiveSeconds)
{
    openEditor();
    auto logic = reminder();
    // A scroll area gets its mouse and wheel events on the viewport, so the events go there and
    // not to the field.
    QWidget *body = paneView()->bodyField()->viewport();
    // Opening the page may have recorded activities already; the comparison below starts after
    // them.
    const int before = int(logic->recordedActivities().size());
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(60, 120));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(60, 120));
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(70, 120));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(70, 120));
    wheelOver(body);
    wheelOver(body);
    // The first scroll is recorded and the second, at the same instant, dropped. At 4999 ms the
    // third is still dropped; one more millisecond completes the five seconds and the fourth is
    // recorded. With the two presses that makes four entries.
    vt->advance(4999);
    wheelOver(body);
    vt->advance(1);
    wheelOver(body);
    const QList<EditorActivityType> recorded = logic->recordedActivities().mid(before);
    EXPECT_EQ(recorded, (QList<EditorActivityType>{EditorActivityType::selection, EditorActivityType::selection,
                                                   EditorActivityType::scroll, EditorActivityType::scroll}));

    // Another region only makes its surface the active one; the body makes the document
    // active again.
    QWidget *catalogue = page->catalogueRegion()->child();
    QTest::mousePress(catalogue, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(catalogue, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(logic->activeSurface(), EditorWorkSurface::catalog);
    EXPECT_EQ(logic->writingPauseReason(), QStringLiteral("surface:catalog"));
    // Still the four from above: the press in the catalogue changed the surface but was not
    // recorded as an activity.
    EXPECT_EQ(logic->recordedActivities().size(), before + 4);
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(60, 120));
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(60, 120));
    EXPECT_EQ(logic->activeSurface(), EditorWorkSurface::mainDocument);
}

TEST_F(EditorSurfacesTest, APauseScopeHoldsExactlyOnePauseForItsSurface)
{
    openEditor();
    auto logic = reminder();
    // The catalogue's mind-map tab puts the centre in a pause scope.
    Get::find<BookMenuLogic>()->setCurrentTab(BookMenuLogic::kMindMapTab);
    pump();
    // The scope exists only while the mind-map tab is chosen; after the return to tab 0 it is
    // gone, and its pause with it.
    ASSERT_TRUE(page->mindMapScope());
    EXPECT_EQ(logic->activePauses(), QList<EditorWorkSurface>{EditorWorkSurface::mindMap});
    // Changing the surface moves the pause and does not add one: the list goes from mindMap alone
    // to dialog alone.
    page->mindMapScope()->setSurface(EditorWorkSurface::dialog);
    EXPECT_EQ(logic->activePauses(), QList<EditorWorkSurface>{EditorWorkSurface::dialog});
    EXPECT_EQ(logic->writingPauseReason(), QStringLiteral("pause:dialog"));
    Get::find<BookMenuLogic>()->setCurrentTab(0);
    pump();
    EXPECT_FALSE(page->mindMapScope());
    EXPECT_TRUE(logic->activePauses().isEmpty());

    // A scope outliving the reminder does nothing.
    EditorReminderPauseScope orphan(EditorWorkSurface::search, new QWidget);
    // The orphan has not been shown so far. The page and its reminder go first, so when show()
    // comes there is nothing to hold a pause with.
    page->tearDown();
    orphan.show();
    EXPECT_FALSE(orphan.holdsPause());
}

TEST_F(EditorSurfacesTest, WritingTimeCountsOnlyWhileTheActivePaneShowsAChapter)
{
    openEditor();
    EXPECT_TRUE(BookEditorPage::isSessionEligible());
    EXPECT_TRUE(Get::find<EditorBottomBarLogic>()->sessionEligible());
    // Empties the pane without closing it. No pause reason arises, yet the session is not
    // eligible, so eligibility needs a shown chapter as well as the absence of a pause.
    tab()->clearDeletedChapter(QStringLiteral("c1"));
    EXPECT_FALSE(reminder()->writingPauseReason().has_value());
    EXPECT_FALSE(BookEditorPage::isSessionEligible());

    // The window losing the focus is a pause reason of its own.
    windowFocused = false;
    // The change of focus is not announced to the reminder here; it shows up once time has passed.
    advance(1000);
    EXPECT_EQ(reminder()->writingPauseReason(), QStringLiteral("window-inactive"));
    EXPECT_FALSE(Get::find<EditorBottomBarLogic>()->sessionEligible());
}

TEST_F(EditorSurfacesTest, HotKeysActOnTheActivePane)
{
    openEditor();
    auto logic = editor();
    // The phrases arrive asynchronously after the chapter, and their keys are registered later
    // still, so both are waited for.
    ASSERT_TRUE(pump([&] { return logic->quickInputList().size() == 3; }));
    EXPECT_EQ(logic->book().quickInput, QStringLiteral("甲;乙;丙"));
    EXPECT_TRUE(pump([] { return registeredPhraseKeys() == 3; }));
    auto pane = tab();
    using Key = HotKeyType;

    // Without the focus: undo, indent and phrases do nothing.
    paneView()->unfocusFields();
    // Equal ends make a caret, here right behind 李四.
    pane->bodyController().setValue({pane->bodyController().text(), 2, 2});
    const QString before = pane->bodyController().text();
    // A hot key comes as either a type or a phrase index, with the other left empty. The index
    // counts from 0.
    logic->onEditorHotKey(Key::intent, std::nullopt);
    logic->onEditorHotKey(std::nullopt, 0);
    EXPECT_EQ(pane->bodyController().text(), before);

    paneView()->focusBody();
    pump();
    // The indent puts two ideographic spaces at offset 2 and leaves the caret at 4, which is where
    // phrase 1, 乙, then goes in.
    logic->onEditorHotKey(Key::intent, std::nullopt);
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("李四\u3000\u3000推开门。\n王五在等他。"));
    logic->onEditorHotKey(std::nullopt, 1);
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("李四\u3000\u3000乙推开门。\n王五在等他。"));
    logic->onEditorHotKey(std::nullopt, 3); // beyond the list
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("李四\u3000\u3000乙推开门。\n王五在等他。"));
    // Each key made an undo step of its own: the first undo removes 乙, the second the indent. The
    // single redo therefore brings back the indent without the phrase.
    logic->onEditorHotKey(Key::undo, std::nullopt);
    logic->onEditorHotKey(Key::undo, std::nullopt);
    EXPECT_EQ(pane->bodyController().text(), before);
    logic->onEditorHotKey(Key::redo, std::nullopt);
    EXPECT_EQ(pane->bodyController().text(), QStringLiteral("李四\u3000\u3000推开门。\n王五在等他。"));

    const quint64 serialBefore = Get::find<RightSidebarLogic>()->panelSerial();
    logic->onEditorHotKey(Key::immersiveMode, std::nullopt);
    EXPECT_TRUE(logic->isImmersiveMode());
    EXPECT_EQ(Get::find<RightSidebarLogic>()->panelSerial(), serialBefore + 1) << "the speech panel was closed";
    logic->onEditorHotKey(Key::currentChapterFindReplace, std::nullopt);
    EXPECT_TRUE(Get::find<EditorSearchBoxLogic>()->isShown());

    // While writing time is paused or a book switch runs, no key acts.
    auto resumeWritingTime = Get::find<EditorTopBarLogic>()->pauseWritingTime();
    // The key toggles, and the mode is on from before. Had it acted, the mode would now be off, so
    // "still immersive" means the key was ignored.
    logic->onEditorHotKey(Key::immersiveMode, std::nullopt);
    EXPECT_TRUE(logic->isImmersiveMode());
    // The pause has to end before the next check; otherwise it would block the key and hide
    // whether the book switch does.
    resumeWritingTime();
    logic->setSwitchingBook(true);
    logic->onEditorHotKey(Key::immersiveMode, std::nullopt);
    EXPECT_TRUE(logic->isImmersiveMode());
    run(logic->getQuickInputList());
    logic->setSwitchingBook(false);

    // Eleven phrases: ten keys.
    QStringList eleven;
    // Makes phrases 0 to 10. The list keeps all eleven, but there are only ten digits to register,
    // so the last phrase gets no key.
    for (int i = 0; i < 11; ++i) eleven << QStringLiteral("短语%1").arg(i);
    run(TBBook(session()).updateBookQuickInputList(QStringLiteral("b1"), eleven));
    run(logic->getQuickInputList());
    EXPECT_EQ(logic->quickInputList().size(), 11);
    EXPECT_TRUE(pump([] { return registeredPhraseKeys() == 10; }));
}

TEST_F(EditorSurfacesTest, ABookReloadKeepsTheCatalogueAsTheAuthorLeftIt)
{
    openEditor();
    auto logic = editor();
    ASSERT_EQ(logic->book().volumeList.size(), 2);
    // The catalogue opened the recent chapter's volume; the author closes it and opens the other.
    logic->book().volumeList[0]->isExpanded = false;
    logic->book().volumeList[1]->isExpanded = true;
    // Goes straight into the storage; the open page learns of it only through getBook() below.
    seedVolume(QStringLiteral("v3"), QStringLiteral("b1"), QStringLiteral("第三卷"), 2);
    run(logic->getBook());
    ASSERT_EQ(logic->book().volumeList.size(), 3);
    // The reload reads the volumes anew but carries over which ones were open. The volume it sees
    // for the first time starts closed.
    EXPECT_FALSE(logic->book().volumeList[0]->isExpanded);
    EXPECT_TRUE(logic->book().volumeList[1]->isExpanded);
    EXPECT_FALSE(logic->book().volumeList[2]->isExpanded);
    EXPECT_TRUE(logic->book().volumeList[0]->key.has_value());
    EXPECT_EQ(logic->book().outlineList.size(), 1);

    // A book switch started meanwhile: the reload is dropped.
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book SET name='改名' WHERE id='b1'")));
    // The storage already has the new name, so the old one surviving below shows that the reload's
    // result was not taken over.
    logic->setSwitchingBook(true);
    run(logic->getBook());
    logic->setSwitchingBook(false);
    EXPECT_EQ(logic->book().name.value(), QStringLiteral("长夜"));
}

// Stands in for the character service: a name is any selection without a line break.
class AcceptingQuickCreate final : public EditorCharacterQuickCreate {
public:
    std::optional<QString> normalizeCandidate(const QString &text) const override
    {
        // No value means the text cannot be a name, and the menu then leaves its character entry
        // out. Anything else is trimmed first.
        if (text.contains(QLatin1Char('\n')) || text.trimmed().isEmpty()) return std::nullopt;
        return text.trimmed();
    }
    // The parameters are taken by value because a coroutine keeps copies of those in its frame,
    // while a reference could outlive what it refers to.
    QCoro::Task<Result> create(QString bookId, QString name) override
    {
        created << bookId + QLatin1Char('/') + name;
        co_return Result{Status::created, name};
    }
    QStringList created;
};

// Accepts any selection, line breaks included, and notes what show() was asked for as
// book/chapter/text.
class AnchoringForeshadows final : public EditorForeshadowActions {
public:
    std::optional<EditorForeshadowAnchor> anchorFromSelection(const QString &text, int start, int end) const override
    {
        return EditorForeshadowAnchor{start, end, text.mid(start, end - start)};
    }
    void show(QString bookId, QString chapterId, EditorForeshadowAnchor anchor) override
    {
        shown << bookId + QLatin1Char('/') + chapterId + QLatin1Char('/') + anchor.text;
    }
    QStringList shown;
};

TEST_F(EditorSurfacesTest, TheBodyMenuOffersCharacterAndForeshadowOnlyWhereTheyFit)
{
    auto quickCreate = std::make_shared<AcceptingQuickCreate>();
    auto foreshadows = std::make_shared<AnchoringForeshadows>();
    // The factory copies the shared pointers, so every pane gets the same two stubs and the test
    // can read what they noted. It must be set before the editor opens.
    paneServices = [quickCreate, foreshadows] {
        EditorPaneServices services;
        services.characterQuickCreate = quickCreate;
        services.foreshadowActions = foreshadows;
        return services;
    };
    openEditor();
    QGuiApplication::clipboard()->setText(QStringLiteral("剪贴板"));
    EditorBodyWidget *view = paneView();
    // Looks up the current menu on each call, so it follows a menu opened later. With none open
    // the list is empty.
    auto labels = [&] {
        QStringList out;
        auto *menu = DesktopTextContextMenu::current(window.get());
        for (int i = 0; menu && i < menu->rowCount(); ++i) out << menu->rowLabel(i);
        return out;
    };
    auto pane = tab();
    pane->bodyController().setValue({pane->bodyController().text(), 0, 2});
    view->openBodyMenu(QPoint(100, 100));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("新建角色"), QStringLiteral("伏笔"), QStringLiteral("剪切"),
                                     QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("全选")}));
    auto *menu = DesktopTextContextMenu::current(window.get());
    // The two entries of the editor's own are accented, and the divider stands before index 2, the
    // first of the ordinary edit entries.
    EXPECT_EQ(menu->params().accentIndexes, (QSet<int>{0, 1}));
    EXPECT_TRUE(menu->params().dividerBeforeIndexes.contains(2));

    // "新建角色": the selection collapses to its end, the character is created, every
    // pane's highlights follow and the author is told.
    menu->params().buttonItems[0].onPressed();
    ASSERT_TRUE(pump([&] { return !quickCreate->created.isEmpty(); }));
    EXPECT_EQ(quickCreate->created, QStringList{QStringLiteral("b1/李四")});
    // The selection ran from 0 to 2, and its base has moved to the end.
    EXPECT_EQ(pane->bodyController().value().selectionBase, 2);
    EXPECT_TRUE(pump([] { return toastText() == QStringLiteral("已新建角色「李四」"); }));
    menu->dismiss();

    // A selection over a line break offers no character; the foreshadow entry stays.
    pane->bodyController().setValue({pane->bodyController().text(), 4, 9});
    // Offsets 4 to 9 cover 门。, the line break and 王五. The stub gives no candidate for that, so the
    // character entry is missing.
    view->openBodyMenu(QPoint(100, 100));
    EXPECT_EQ(labels().mid(0, 2), (QStringList{QStringLiteral("伏笔"), QStringLiteral("剪切")}));
    // With the character entry gone, index 0 is now the foreshadow entry.
    DesktopTextContextMenu::current(window.get())->params().buttonItems[0].onPressed();
    EXPECT_EQ(foreshadows->shown, QStringList{QStringLiteral("b1/c1/门。\n王五")});
    DesktopTextContextMenu::current(window.get())->dismiss();

    // An outline has neither.
    run(manager()->openChapterInActivePane(QStringLiteral("o1")));
    // The outline opened in the same pane, so the pane and view taken earlier still serve. Its
    // first two characters are a name again, which shows that the kind of document decides here
    // and not the selection.
    pane->bodyController().setValue({pane->bodyController().text(), 0, 2});
    view->openBodyMenu(QPoint(100, 100));
    EXPECT_EQ(labels().first(), QStringLiteral("剪切"));
    DesktopTextContextMenu::current(window.get())->dismiss();

    // The menu's paste counts as pasted: no pet credit while it runs.
    pane->bodyController().setValue({pane->bodyController().text(), 0, 0});
    view->openBodyMenu(QPoint(100, 100));
    // The position of the paste entry depends on which optional entries are there, so its index is
    // looked up by label; rows and button items run in the same order.
    const QStringList rows = labels();
    DesktopTextContextMenu::current(window.get())->params().buttonItems[rows.indexOf(QStringLiteral("粘贴"))].onPressed();
    // The caret was at 0, so the pasted text has to come first. It may arrive after onPressed()
    // returns, hence the wait.
    ASSERT_TRUE(pump([&] { return pane->bodyController().text().startsWith(QStringLiteral("剪贴板")); }));
}

} // namespace
