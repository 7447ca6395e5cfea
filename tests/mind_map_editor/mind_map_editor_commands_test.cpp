// The editor page's reaction to cloud sync, its toolbar (enabled states, labels, zoom,
// branch deletion, style and layout) and the picture export with a fake save dialog.

#include "mind_map_editor_fixture.h"

#include "mind_map_engine/widgets/mind_map_widget.h"
#include "pages/book/mind_maps/editor/book_mind_map_image_export_util.h"
#include "platform/file_dialog_service.h"
#include "utils/mind_map/mind_map_node_marker_config.h"

#include <QDir>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace mmtest;
using Status = BookMindMapEditorLogic::SaveStatus;

namespace {

// One custom marker named 反派 with an empty deletedIds list. Tests paste this text into SQL between
// single quotes, so it must not contain one. The id is repeated in the marker deletion test and
// has to stay the same there.
const QString kCustomMarkerJson = QStringLiteral(
    R"({"version":1,"items":[{"id":"custom:1b4e28ba-2fa1-11d2-883f-0016d3cca427","name":"反派","color":"#AA3300","styleVersion":1,"sort":0}],"deletedIds":[]})");

// Six nodes without markers: root holds a and b, a holds a1 and a2, and a1 holds a11. The deletion
// test relies on a having three descendants and on b being a leaf.
QString familyTree()
{
    return document(node(QStringLiteral("root"), QStringLiteral("主线"),
                         children({node(QStringLiteral("a"), QStringLiteral("甲"),
                                        children({node(QStringLiteral("a1"), QStringLiteral("甲一"),
                                                       children({node(QStringLiteral("a11"), QStringLiteral("甲一一"))})),
                                                  node(QStringLiteral("a2"), QStringLiteral("甲二"))})),
                                   node(QStringLiteral("b"), QStringLiteral("乙"))})));
}

// Answers the save dialog for the author; can hold its answer until released.
class FakeSaveDialog : public FileDialogService {
public:
    // A coroutine in place of the system dialog. It records the request before it waits, so a test
    // can watch `suggested` to learn that the export has reached the dialog, then act while the
    // answer is still held back.
    QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> groups,
                                                        QString) override
    {
        suggested << suggestedName;
        lastGroups = groups;
        if (hold) {
            // The coroutine waits on its own copy, which shares its completion with the completer
            // the test keeps. Changing `hold` meanwhile does not take away what is being awaited.
            core::Completer<void> waiting = *hold;
            co_await waiting;
        }
        // Read after the wait, so a held dialog returns whatever `answer` is at the moment of
        // release.
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup>, QString) override { co_return std::nullopt; }

    // The path the user would pick; no value stands for a cancelled dialog, which is also the
    // initial state.
    std::optional<QString> answer;
    // When set, requests stay pending until this completer is completed.
    std::optional<core::Completer<void>> hold;
    QStringList suggested;
    QList<FileTypeGroup> lastGroups;
};

class MindMapEditorCommands : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        dialog = std::make_shared<FakeSaveDialog>();
        // Installed for the whole process, so TearDown has to take it out again.
        FileDialogService::setInstance(dialog);
    }
    void TearDown() override
    {
        // Withdraws the fake before the editor is torn down, so that it does not stay registered
        // for a later test.
        FileDialogService::setInstance(nullptr);
        EditorFixture::TearDown();
    }
    // Replaces the selection through the controller, without clicks, so tests need not know where
    // the canvas draws a node. An empty list selects nothing.
    void select(const QStringList &ids)
    {
        controller().selectionManager().selectNodes(ids);
        waitReal([] { return true; });
    }
    // Virtual frames and real answers (the picture renders on a worker thread).
    bool runExport()
    {
        testenv::Running<void> exporting(logic()->exportImage());
        QDeadlineTimer deadline(20000);
        // Two clocks have to move. advance(16) drives the timers that run on virtual time, while
        // processEvents() waits up to 5 ms of real time for results from the worker thread. The
        // deadline of 20 real seconds ends a stuck export, and the caller then gets false.
        while (!exporting.done() && !deadline.hasExpired()) {
            advance(16);
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        // True says that the export ended, not that it wrote a picture: a cancelled one counts
        // too.
        return exporting.done();
    }

    std::shared_ptr<FakeSaveDialog> dialog;
    // A new directory for each test, deleted with its contents when the fixture goes.
    QTemporaryDir folder;
};

} // namespace

// --- sync --------------------------------------------------------------------------------

TEST_F(MindMapEditorCommands, APulledVersionReloadsThePage)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    fireSync(SyncStatus::started);
    EXPECT_EQ(statusText(), QStringLiteral("同步中"));
    // The id list names another map, yet the new text of m1 must still appear once the sync has
    // finished.
    fireSync(SyncStatus::syncing, SyncDataCategory::mindMap, QStringList{QStringLiteral("other")});
    // Written straight to the table, as a pull would do, so the open page still holds the old tree
    // at this point.
    exec(QStringLiteral("UPDATE book_mind_map SET documentJson='%1' WHERE id='m1'")
             .arg(document(node(QStringLiteral("root"), QStringLiteral("云端的主线")))));
    fireSync(SyncStatus::finished);
    // The reload is asynchronous: the end of the sync alone does not mean that the page is
    // editable again.
    ASSERT_TRUE(waitReal([this] { return !logic()->isSyncing() && logic()->isEditing(); }));
    EXPECT_EQ(controller().data().nodeData->topic, QStringLiteral("云端的主线"));
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    // A reload may bring a new controller. A canvas still tied to an earlier one would go on
    // drawing the old tree.
    EXPECT_EQ(editor->canvas()->controller(), logic()->controller());
}

TEST_F(MindMapEditorCommands, AnOwnPushKeepsThePageAndItsUndo)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    controller().addChildNode(QStringLiteral("b"), QStringLiteral("新的"));
    // Ends the topic edit of the new node, so the change is complete before the save.
    controller().commitActiveNodeTopicEdit();
    // Passes the autosave delay in virtual time; writeEnds() then waits for the write itself.
    advance(650);
    ASSERT_TRUE(writeEnds());
    // Kept to compare identity: the same pointer afterwards proves that the page was not rebuilt.
    const mind_map::MindMapController *before = logic()->controller();
    fireSync(SyncStatus::started);
    fireSync(SyncStatus::syncing, SyncDataCategory::mindMap);
    // A push changes the bookkeeping columns and leaves the document as it was, which is what
    // separates this case from a pulled version.
    exec(QStringLiteral("UPDATE book_mind_map SET usn=7, dirty=0 WHERE id='m1'"));
    fireSync(SyncStatus::finished);
    ASSERT_TRUE(waitReal([this] { return !logic()->isSyncing(); }));
    EXPECT_EQ(logic()->controller(), before);
    EXPECT_TRUE(controller().canUndo());
    // The row is read again although the tree stays, so later code sees the new usn.
    EXPECT_EQ(logic()->row()->usn, 7);
}

TEST_F(MindMapEditorCommands, ABookOnlySyncRefreshesMarkersAndFilter)
{
    // The new marker adds a sixth choice. A filter with everything ticked takes it in and stays at
    // 全部, while one with two ticks keeps them and shows 2/6.
    struct Case {
        const char *name;
        bool allSelected;
        QString expectedText;
    } cases[] = {
        {"all ticked", true, QStringLiteral("筛选 · 全部")},
        {"some ticked", false, QStringLiteral("筛选 · 2/6")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both passes use the book b1, and the first one leaves a custom marker in it.
        exec(QStringLiteral("UPDATE book SET mindMapMarkerJson='' WHERE id='b1'"));
        const QString id = QStringLiteral("m%1").arg(++n);
        storeMap(id, familyTree());
        open(id);
        // Without custom markers there are five choices, filter:unmarked included.
        ASSERT_EQ(logic()->markerFilter().size(), 5);
        if (!c.allSelected)
            logic()->setMarkerFilter({QStringLiteral("builtin:mainline"), QStringLiteral("filter:unmarked")});
        const mind_map::MindMapController *before = logic()->controller();
        fireSync(SyncStatus::started);
        fireSync(SyncStatus::syncing, SyncDataCategory::book, QStringList{QStringLiteral("b1")});
        exec(QStringLiteral("UPDATE book SET mindMapMarkerJson='%1' WHERE id='b1'").arg(kCustomMarkerJson));
        fireSync(SyncStatus::finished);
        ASSERT_TRUE(waitReal([this] { return !logic()->isSyncing(); }));
        EXPECT_EQ(logic()->controller(), before) << "no reload";
        EXPECT_EQ(logic()->markerConfig().items.size(), 1);
        EXPECT_EQ(button(QStringLiteral("mind-map-filter"))->text(), c.expectedText);
        // The next pass opens another map in a new page.
        closeEditor();
    }
}

TEST_F(MindMapEditorCommands, APageMadeDuringASyncShowsItAndTakesNoClicks)
{
    storeChapter(QStringLiteral("c1"), QStringLiteral("第一章"));
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), QStringLiteral("主线"),
                           binding(QStringLiteral("chapter"), QStringLiteral("c1"), QStringLiteral("章节 · 第一章")))));
    // Set before the page is opened, so the page has to ask for the state: no started event is
    // sent in this test.
    syncRunning = true;
    open(QStringLiteral("m1"));
    EXPECT_EQ(statusText(), QStringLiteral("同步中"));
    // The attribute makes mouse events pass by the widget and its children, which blocks clicks
    // without greying out the buttons.
    EXPECT_TRUE(editor->toolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(editor->canvas()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(button(QStringLiteral("mind-map-export-image"))->isEnabled());
    // Handed to the logic directly, past the blocked canvas, so the logic has to refuse by itself.
    // The bound chapter exists, which rules out a missing target as the reason that nothing opens.
    logic()->handleEvent({mind_map::MindMapEvent::Kind::nodeBindingClick, QStringLiteral("root"), {},
                          controller().data().nodeData->binding});
    waitReal([] { return true; });
    EXPECT_TRUE(opened.isEmpty());
    // The end of the sync must unlock the page even though it never saw the start.
    fireSync(SyncStatus::finished);
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_FALSE(editor->toolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// --- toolbar -------------------------------------------------------------------------------

TEST_F(MindMapEditorCommands, ButtonsFollowTheSelection)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    const QStringList names{QStringLiteral("mind-map-edit"), QStringLiteral("mind-map-add-child"),
                            QStringLiteral("mind-map-add-sibling"), QStringLiteral("mind-map-bind"),
                            QStringLiteral("mind-map-marker"), QStringLiteral("mind-map-delete")};
    // One node allows all six commands. The root can have no sibling and cannot be deleted, and
    // with two nodes selected even deletion is off.
    struct Case {
        const char *name;
        QStringList selection;
        QList<bool> enabled; // in the order of `names`
        bool countShown;
    } cases[] = {
        {"none", {}, {false, false, false, false, false, false}, false},
        {"one", {QStringLiteral("a")}, {true, true, true, true, true, true}, false},
        {"two", {QStringLiteral("a"), QStringLiteral("b")}, {false, false, false, false, false, false}, true},
        {"root", {QStringLiteral("root")}, {true, true, false, true, true, false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selection);
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(button(names[i])->isEnabled(), c.enabled[i]) << names[i].toStdString();
        // isVisibleTo() asks whether the label would show if its toolbar did, so the result does
        // not depend on the window being visible.
        EXPECT_EQ(editor->toolbar()->selectionLabel()->isVisibleTo(editor->toolbar()), c.countShown);
        if (c.countShown) EXPECT_EQ(editor->toolbar()->selectionLabel()->text(), QStringLiteral("已选 2 个节点"));
    }
}

TEST_F(MindMapEditorCommands, FilterLabelAndZoomBounds)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    EXPECT_EQ(button(QStringLiteral("mind-map-filter"))->text(), QStringLiteral("筛选 · 全部"));
    // Three of the five choices, so the label changes from 全部 to a count.
    logic()->setMarkerFilter({QStringLiteral("builtin:mainline"), QStringLiteral("builtin:subplot"),
                              QStringLiteral("filter:unmarked")});
    EXPECT_EQ(button(QStringLiteral("mind-map-filter"))->text(), QStringLiteral("筛选 · 3/5"));

    // The cases share one page: zooming out starts from the upper bound the first case has
    // reached.
    struct Case {
        const char *button;
        double bound;
    } cases[] = {{"mind-map-zoom-in", 5.0}, {"mind-map-zoom-out", 0.1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // More clicks than the range needs, so the last ones press against the bound and must not
        // go beyond it.
        for (int i = 0; i < 40; ++i) {
            button(QString::fromUtf8(c.button))->click();
            advance(200);
        }
        EXPECT_DOUBLE_EQ(controller().getZoom(), c.bound);
    }
    EXPECT_EQ(button(QStringLiteral("mind-map-zoom-in"))->accessibleName(), QStringLiteral("放大脑图"));
    EXPECT_EQ(button(QStringLiteral("mind-map-zoom-out"))->text(), QStringLiteral("－"));
}

TEST_F(MindMapEditorCommands, DeletingABranchAsksWithItsDescendantCountAndUndoBringsItBack)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    // A leaf, so it is deleted at once.
    select({QStringLiteral("b")});
    button(QStringLiteral("mind-map-delete"))->click();
    EXPECT_TRUE(confirmations.isEmpty()) << "a leaf goes without asking";
    EXPECT_FALSE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("b")));

    select({QStringLiteral("a")});
    button(QStringLiteral("mind-map-delete"))->click();
    // The count takes in all levels: a1, a2 and a11, but not a itself.
    ASSERT_EQ(confirmations,
              QStringList{QStringLiteral("删除节点分支|该节点下包含 3 个子节点，删除后可通过撤销恢复，是否继续？")});
    // Asking alone must not change the tree; the deletion runs in the stored answer called below.
    ASSERT_TRUE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a")));
    pendingConfirm();
    EXPECT_FALSE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a11")));
    // One toast for b and one for the branch.
    EXPECT_EQ(toasts.count(QStringLiteral("已删除，可使用撤销恢复")), 2);
    ASSERT_TRUE(button(QStringLiteral("mind-map-undo"))->isEnabled());
    // A single step restores the whole branch, down to the grandchild a11.
    button(QStringLiteral("mind-map-undo"))->click();
    EXPECT_TRUE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a11")));
}

TEST_F(MindMapEditorCommands, StyleAndLayoutChoicesAreShownAndSaved)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    EXPECT_EQ(button(QStringLiteral("mind-map-style"))->text(), QStringLiteral("样式 · 极简"));
    EXPECT_EQ(button(QStringLiteral("mind-map-layout"))->text(), QStringLiteral("布局 · 双向"));
    // The style comes before the layout on purpose of the check below: it makes the page unsaved
    // but adds nothing to undo, and that can be seen only while the history is still empty.
    logic()->setStyle(QStringLiteral("night"));
    EXPECT_EQ(button(QStringLiteral("mind-map-style"))->text(), QStringLiteral("样式 · 深夜"));
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    EXPECT_FALSE(controller().canUndo()) << "a style is no undo step";
    logic()->setLayout(QStringLiteral("left"));
    EXPECT_EQ(button(QStringLiteral("mind-map-layout"))->text(), QStringLiteral("布局 · 向左"));
    // Unlike the style, the layout direction is part of the undo history.
    EXPECT_TRUE(controller().canUndo());
    advance(650);
    ASSERT_TRUE(writeEnds());
    // The local name hides the fixture's method, hence the qualified call. Both choices must have
    // gone into the same saved document.
    const QString stored = EditorFixture::stored(QStringLiteral("m1"))->documentJson;
    EXPECT_TRUE(stored.contains(QStringLiteral("\"style\":\"night\"")));
    EXPECT_TRUE(stored.contains(QStringLiteral("\"direction\":\"left\"")));
}

TEST_F(MindMapEditorCommands, DialogCommandsOpenTheirDialogsAndTheNodeLimitRefusesEarly)
{
    QStringList kids;
    // Counts from 1 to 999, so with the root the tree has exactly 1000 nodes, the limit.
    for (int i = 1; i < 1000; ++i) kids << node(QStringLiteral("k%1").arg(i), QStringLiteral("枝"));
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"), children(kids))));
    BookEntity book;
    book.id = QStringLiteral("b1");
    book.name = QStringLiteral("书");
    BookMindMapEditorWidget::Hooks hooks;
    hooks.editorBook = [&book] { return &book; };
    open(QStringLiteral("m1"), hooks);
    button(QStringLiteral("mind-map-bind"))->setEnabled(true);
    // Called without a selection: the logic answers with a toast, so the disabled button is not
    // the only guard.
    logic()->bindingTarget();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("请先选择一个节点")});
    toasts.clear();
    select({QStringLiteral("k1")});
    // The tag of the binding dialog contains the id of the selected node, here k1; the other tags
    // are fixed.
    struct Case {
        const char *button;
        const char *tag;
    } cases[] = {
        {"mind-map-bind", "mind-map-binding-k1"},
        {"mind-map-marker", "book-mind-map-marker"},
        {"mind-map-filter", "book-mind-map-marker-filter"},
        {"book-mind-map-shortcut-button", "book-mind-map-shortcut"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        button(QString::fromUtf8(c.button))->click();
        advance(400);
        EXPECT_TRUE(DialogLayer::isShowing(QString::fromUtf8(c.tag)));
        // Clears the layer, so the next button is not tried under an open dialog.
        settle(DialogLayer::dismissAll(false));
    }
    EXPECT_TRUE(toasts.isEmpty());
    // Both buttons are enabled for k1, and the refusal comes with the click. Each gives its own
    // toast, and the count below shows that no node slipped in.
    button(QStringLiteral("mind-map-add-child"))->click();
    button(QStringLiteral("mind-map-add-sibling"))->click();
    EXPECT_EQ(toasts, QStringList(2, BookMindMapEditorLogic::kNodeLimitToast));
    EXPECT_EQ(MindMapEditorDocument::nodeCount(controller().data().nodeData), 1000);
}

TEST_F(MindMapEditorCommands, BindingAndMarkerAnswersChangeTheNode)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    logic()->applyBinding(QStringLiteral("a"), mind_map::NodeBindingData{QStringLiteral("chapter"), QStringLiteral("c9"),
                                                                         QStringLiteral("章节 · 第九章"), false});
    // The node is looked up anew after each change, since edits replace nodes in the tree and an
    // earlier pointer would show the old state.
    EXPECT_EQ(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a"))->binding->targetId,
              QStringLiteral("c9"));
    logic()->applyBinding(QStringLiteral("a"), std::nullopt);
    EXPECT_FALSE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a"))->binding);
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("已绑定到“章节 · 第九章”"), QStringLiteral("已解除绑定")}));
    toasts.clear();

    const MindMapNodeMarkerDefinition mainline = MindMapNodeMarkerDefinition::builtins().front();
    // The cases run on one node and build on each other: "same again" needs the marker from
    // "apply", and "clear again" needs the node to be bare already.
    struct Case {
        const char *name;
        std::optional<MindMapNodeMarkerDefinition> marker;
        std::optional<QString> markerAfter;
        QStringList toasts;
        bool undoStep;
    } cases[] = {
        {"apply", mainline, mainline.id, {QStringLiteral("已标记为“主线”")}, true},
        {"same again: nothing", mainline, mainline.id, {}, false},
        {"clear", std::nullopt, std::nullopt, {QStringLiteral("已清除节点标记")}, true},
        {"clear again: nothing", std::nullopt, std::nullopt, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // Compared by pointer: an edit yields a new root, so an unchanged pointer means that the
        // call did nothing.
        const auto before = controller().data().nodeData;
        logic()->applyMarker(QStringLiteral("b"), c.marker);
        EXPECT_EQ(MindMapEditorDocument::markerId(MindMapEditorDocument::findNode(controller().data().nodeData,
                                                                                  QStringLiteral("b"))),
                  c.markerAfter);
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(controller().data().nodeData != before, c.undoStep);
    }
    ASSERT_TRUE(controller().canUndo());
    // The repeated clear left no step behind, so one undo takes back the real clear and the
    // mainline marker returns.
    controller().undo();
    EXPECT_EQ(MindMapEditorDocument::markerId(MindMapEditorDocument::findNode(controller().data().nodeData,
                                                                              QStringLiteral("b"))),
              mainline.id);
}

TEST_F(MindMapEditorCommands, ACustomMarkerJoinsAFullFilterButNotAPartialOne)
{
    // A new marker is ticked along when everything was ticked before. A partial filter keeps its
    // two ticks while the total grows from five to six.
    struct Case {
        const char *name;
        bool full;
        QString text;
    } cases[] = {
        {"full", true, QStringLiteral("筛选 · 全部")},
        {"partial", false, QStringLiteral("筛选 · 2/6")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The marker of the previous pass must go, as a second one with the same name would be
        // refused.
        exec(QStringLiteral("UPDATE book SET mindMapMarkerJson='' WHERE id='b1'"));
        const QString id = QStringLiteral("m%1").arg(++n);
        storeMap(id, familyTree());
        open(id);
        if (!c.full) logic()->setMarkerFilter({QStringLiteral("builtin:mainline"), QStringLiteral("filter:unmarked")});
        testenv::Running<MindMapNodeMarkerConfig> creating(logic()->createCustomMarker(QStringLiteral("反派")));
        ASSERT_TRUE(waitReal([&] { return creating.done(); }));
        // Checked before value() is used, since a failed task has no configuration to give.
        ASSERT_FALSE(creating.failed());
        ASSERT_EQ(creating.value().items.size(), 1);
        EXPECT_EQ(button(QStringLiteral("mind-map-filter"))->text(), c.text);
        // Read back from the database, to show that the marker is stored and not just held by the
        // page.
        const auto book = dbtest::run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b1"), false));
        EXPECT_EQ(MindMapNodeMarkerConfig::decode(book->mindMapMarkerJson).items.size(), 1);
        // A name the configuration refuses reaches the dialog as an error, and changes nothing.
        testenv::Running<MindMapNodeMarkerConfig> again(logic()->createCustomMarker(QStringLiteral("反派")));
        // The same name a second time: the error stays in the task, where the caller can show it,
        // and the configuration keeps its single marker.
        ASSERT_TRUE(waitReal([&] { return again.done(); }));
        EXPECT_TRUE(again.failed());
        EXPECT_EQ(logic()->markerConfig().items.size(), 1);
        closeEditor();
    }
}

TEST_F(MindMapEditorCommands, DeletingAMarkerUsedOnThreeNodesInTwoMapsClearsThemInOneTransaction)
{
    exec(QStringLiteral("UPDATE book SET mindMapMarkerJson='%1' WHERE id='b1'").arg(kCustomMarkerJson));
    // Must equal the id in kCustomMarkerJson, or the nodes would carry a marker the book does not
    // know.
    const QString custom = QStringLiteral("custom:1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    // Starts with a comma because node() puts the text behind the members it has already written.
    const QString tag = QStringLiteral(R"(,"tags":[{"text":"反派","className":"vrek-node-marker:%1"}])").arg(custom);
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"),
                                                 children({node(QStringLiteral("x"), QStringLiteral("甲"), tag),
                                                           node(QStringLiteral("y"), QStringLiteral("乙"), tag)}))));
    // This map is never opened, so its node can be cleared only through the database.
    storeMap(QStringLiteral("m2"), document(node(QStringLiteral("root"), QStringLiteral("主线"),
                                                 children({node(QStringLiteral("z"), QStringLiteral("丙"), tag)}))));
    open(QStringLiteral("m1"));
    ASSERT_EQ(logic()->markerConfig().items.size(), 1);
    const MindMapNodeMarkerDefinition definition = logic()->markerConfig().items.front();

    // An injected failure in the second statement changes nothing.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON book_mind_map BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The trigger aborts any update of a map row. In SQLite, RAISE(ABORT) undoes just the
    // statement that hit it, so a change to the book made earlier survives unless the whole
    // transaction is rolled back. The checks on the book, on m2 and on the configuration in memory
    // show that it is.
    testenv::Running<void> failing(logic()->deleteCustomMarker(definition));
    ASSERT_TRUE(waitReal([&] { return failing.done(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("删除标记失败，请重试")});
    auto book = dbtest::run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b1"), false));
    EXPECT_EQ(MindMapNodeMarkerConfig::decode(book->mindMapMarkerJson).items.size(), 1);
    EXPECT_TRUE(stored(QStringLiteral("m2"))->documentJson.contains(custom));
    EXPECT_EQ(logic()->markerConfig().items.size(), 1);
    // Removed before the second attempt, which has to write to the same table.
    exec(QStringLiteral("DROP TRIGGER refuse"));
    toasts.clear();

    // This task ends once the question has been asked; the deletion starts with the answer. The
    // count of three is x and y in the open map and z in the closed one.
    testenv::Running<void> asking(logic()->requestDeleteCustomMarker(definition));
    ASSERT_TRUE(waitReal([&] { return asking.done(); }));
    ASSERT_EQ(confirmations, QStringList{QStringLiteral("删除自定义标记|“反派”已用于 3 个节点。删除后，这些节点上的标记和强调样式会自动清除，是否继续？")});
    EXPECT_EQ(confirmTags, QStringList{QStringLiteral("mind-map-delete-marker-") + custom});
    pendingConfirm();
    // The deletion runs after the answer returns, so wait until the page is editable again and the
    // marker has left its configuration.
    ASSERT_TRUE(waitReal([this] { return logic()->isEditing() && logic()->markerConfig().items.isEmpty(); }));
    EXPECT_FALSE(stored(QStringLiteral("m1"))->documentJson.contains(custom));
    EXPECT_FALSE(stored(QStringLiteral("m2"))->documentJson.contains(custom));
    // The closed map is flagged as changed locally, the flag a push resets to 0.
    EXPECT_EQ(stored(QStringLiteral("m2"))->dirty, 1);
    EXPECT_FALSE(MindMapEditorDocument::markerId(MindMapEditorDocument::findNode(controller().data().nodeData,
                                                                                 QStringLiteral("x"))));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已删除“反派”，并清除相关节点标记")});
    book = dbtest::run(TBBook(dbtest::unscoped()).findBook(QStringLiteral("b1"), false));
    // The id stays on record as deleted; it does not simply vanish from the list.
    EXPECT_TRUE(MindMapNodeMarkerConfig::decode(book->mindMapMarkerJson).deletedIds.contains(custom));
}

TEST_F(MindMapEditorCommands, TheStyleAndLayoutMenusMarkTheCurrentChoiceAndApplyTheChosenOne)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    // The current choice carries the suffix 当前 in its row, so the list of names also checks which
    // one is marked.
    struct Case {
        const char *button;
        QStringList items;
        const char *choose;
        QString label;
    } cases[] = {
        {"mind-map-style",
         {QStringLiteral("极简 · 当前"), QStringLiteral("暖纸"), QStringLiteral("深夜"), QStringLiteral("墨色")},
         "墨色",
         QStringLiteral("样式 · 墨色")},
        {"mind-map-layout", {QStringLiteral("双向 · 当前"), QStringLiteral("向右"), QStringLiteral("向左")}, "向右",
         QStringLiteral("布局 · 向右")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        button(QString::fromUtf8(c.button))->click();
        advance(400);
        QWidget *menu = nullptr;
        // A card from an earlier menu may still exist as a hidden child of the window, so only a
        // visible one counts.
        for (QWidget *card : window->findChildren<QWidget *>(QStringLiteral("customPopoverMenu")))
            if (card->isVisible()) menu = card;
        ASSERT_TRUE(menu);
        QStringList items;
        QWidget *chosen = nullptr;
        for (QWidget *row : menu->findChildren<QWidget *>()) {
            // Rows are the children with an accessible name; inner parts without one are skipped.
            // The names are collected in the order of the menu.
            if (row->accessibleName().isEmpty()) continue;
            items << row->accessibleName();
            if (row->accessibleName() == QString::fromUtf8(c.choose)) chosen = row;
        }
        EXPECT_EQ(items, c.items);
        ASSERT_TRUE(chosen);
        // A real mouse click, so the row's own event handling is covered too.
        QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
        advance(400);
        waitReal([] { return true; });
        EXPECT_EQ(button(QString::fromUtf8(c.button))->text(), c.label);
        settle(DialogLayer::dismissAll(false));
    }
}

// --- export ----------------------------------------------------------------------------------

TEST(MindMapImageExport, SuggestedNamesTakeTwentyCodePointsOrTheFallback)
{
    // The first title has 25 characters and keeps 20. A blank title gets the fallback name, and
    // the slash and the colon each become an underscore. The last character takes two UTF-16
    // units: 20 of them are 40 units, where a cut at 20 units would keep just ten.
    struct Case {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("一二三四五六七八九十一二三四五六七八九十甲乙丙丁戊"), QStringLiteral("一二三四五六七八九十一二三四五六七八九十.png")},
        {QStringLiteral("   "), QStringLiteral("脑图.png")},
        {QString(), QStringLiteral("脑图.png")},
        {QStringLiteral("人物/关系:图"), QStringLiteral("人物_关系_图.png")},
        // Code points, not UTF-16 units: no half of a pair is left.
        {QStringLiteral("𠀀").repeated(21), QStringLiteral("𠀀").repeated(20) + QStringLiteral(".png")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BookMindMapImageExportUtil::suggestedFileName(c.title), c.name) << c.title.toStdString();
    const auto groups = BookMindMapImageExportUtil::fileTypes();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.front().label, QStringLiteral("PNG 图片"));
    EXPECT_EQ(groups.front().extensions, QStringList{QStringLiteral("png")});
    EXPECT_EQ(groups.front().mimeTypes, QStringList{QStringLiteral("image/png")});
}

TEST_F(MindMapEditorCommands, ExportWritesThePictureWithTheTopicBeingTyped)
{
    storeMap(QStringLiteral("m1"), familyTree(), QStringLiteral("人物关系"));
    open(QStringLiteral("m1"));
    const QString path = folder.filePath(QStringLiteral("图.png"));
    dialog->answer = path;
    // The edit is begun and previewed but never committed, so the new topic is still pending when
    // the export starts.
    controller().beginNodeTopicEdit(QStringLiteral("b"));
    controller().previewNodeTopicEdit(QStringLiteral("b"), QStringLiteral("导出前的修改"), false);
    ASSERT_TRUE(runExport());
    EXPECT_EQ(dialog->suggested, QStringList{QStringLiteral("人物关系.png")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the save the export started does not stop it";
    // A PNG file begins with an eight byte signature, whose first four bytes are compared here.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    // The pending topic has reached the database too, so the export saves the page on its way.
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("导出前的修改")));
    EXPECT_FALSE(logic()->isExporting());
    EXPECT_EQ(button(QStringLiteral("mind-map-export-image"))->text(), QStringLiteral("导出图片"));
}

TEST_F(MindMapEditorCommands, CancellingOrASyncDuringTheDialogWritesNothing)
{
    storeMap(QStringLiteral("m1"), familyTree());
    open(QStringLiteral("m1"));
    const QString path = folder.filePath(QStringLiteral("图.png"));

    dialog->answer = std::nullopt;
    // A cancelled dialog ends the export normally, and the button gets its usual label back.
    ASSERT_TRUE(runExport());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(button(QStringLiteral("mind-map-export-image"))->text(), QStringLiteral("导出图片"));

    dialog->answer = path;
    core::Completer<void> release;
    // The second export now stops inside the dialog, which leaves time to start a sync.
    dialog->hold = release;
    testenv::Running<void> exporting(logic()->exportImage());
    QDeadlineTimer deadline(20000);
    // Two, because the cancelled export above has already recorded one name. The loop moves
    // virtual and real time as runExport() does, but it ends when the dialog is reached, not when
    // the export is done.
    while (dialog->suggested.size() < 2 && !deadline.hasExpired()) {
        advance(16);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    ASSERT_EQ(dialog->suggested.size(), 2);
    EXPECT_EQ(button(QStringLiteral("mind-map-export-image"))->text(), QStringLiteral("导出中"));
    EXPECT_FALSE(button(QStringLiteral("mind-map-export-image"))->isEnabled());
    // The sync begins while the dialog is open, and only then is a valid path returned. The export
    // has to look at the state again after the wait and drop the path without a toast.
    fireSync(SyncStatus::started);
    release.complete();
    ASSERT_TRUE(waitReal([&] { return exporting.done(); }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST(MindMapImageExport, AFailedWriteLeavesNoFileBehind)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("无此目录/图.png"));
    // writeFile() returns a value on failure and none on success. The parent directory does not
    // exist, and the empty listing below shows that it is not created either.
    EXPECT_TRUE(BookMindMapImageExportUtil::writeFile(missing, QByteArray("png")).has_value());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    const QString existing = folder.filePath(QStringLiteral("旧.png"));
    ASSERT_FALSE(BookMindMapImageExportUtil::writeFile(existing, QByteArray("old")).has_value());
    // The second write replaces the first one in full, with no rest of the old content.
    ASSERT_FALSE(BookMindMapImageExportUtil::writeFile(existing, QByteArray("new picture")).has_value());
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new picture"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1) << "no temporary left";
}

TEST_F(MindMapEditorCommands, ASwitchOfAppearanceRethemesTheCanvasAndItsMarkers)
{
    const QString marked = QStringLiteral(R"(,"tags":[{"text":"主线","className":"vrek-node-marker:builtin:mainline"}])");
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"),
                                                 children({node(QStringLiteral("a"), QStringLiteral("甲"), marked)}))));
    // The test compares against the light theme first, so it must not begin in dark mode.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
    open(QStringLiteral("m1"));
    const mind_map::MindMapTheme light = controller().data().theme;
    // Taken before the switch, to show that the marker's style on the node changes together with
    // the theme.
    const auto lightStyle = MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a"))->style;
    settle(ThemeUtil::switchThemeMode());
    waitReal([] { return true; });
    EXPECT_TRUE(logic()->isDarkMode());
    EXPECT_FALSE(controller().data().theme == light);
    // "minimal" is the style of a map that has not chosen one, resolved here for dark mode.
    EXPECT_EQ(controller().data().theme, MindMapEditorDocument::resolveTheme(QStringLiteral("minimal"), true));
    EXPECT_NE(MindMapEditorDocument::findNode(controller().data().nodeData, QStringLiteral("a"))->style, lightStyle)
        << "marker colours follow the canvas";
    EXPECT_FALSE(controller().canUndo()) << "a re-theme is no undo step";
    // Switching back must give the same theme as at the start, so nothing of the dark one is left.
    settle(ThemeUtil::switchThemeMode());
    waitReal([] { return true; });
    EXPECT_FALSE(logic()->isDarkMode());
    EXPECT_EQ(controller().data().theme, light);
}
