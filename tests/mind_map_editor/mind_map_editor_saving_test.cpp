// The editor page on a real database: loading and binding labels, the autosave delay
// and its one write at a time, the size and node limits, write failures, documents the
// page must not write over, and the last write of a closed page.

#include "mind_map_editor_fixture.h"

#include "mind_map_engine/widgets/mind_map_widget.h"

#include <QLabel>
#include <QSemaphore>
#include <QThreadPool>

using namespace mmtest;
using mind_map::NodePtr;

namespace {

class MindMapEditorSaving : public EditorFixture {
protected:
    // Searches the tree the controller holds at the time of the call. Tests look a node up again
    // after a change instead of keeping the earlier pointer.
    NodePtr find(const QString &id) const
    {
        return MindMapEditorDocument::findNode(controller().data().nodeData, id);
    }
};

// A chain of `levels` nodes: root, n1, n2, ...
QString chain(int levels)
{
    // Built from the deepest node outwards, since a node's text must hold its finished children.
    // For chain(32) the loop runs from n31, which has no children, up to n1, and the root around
    // them makes 32 nodes on 32 levels.
    QString inner;
    for (int i = levels - 1; i >= 1; --i)
        inner = node(QStringLiteral("n%1").arg(i), QStringLiteral("层"),
                     inner.isEmpty() ? QString() : children({inner}));
    return document(node(QStringLiteral("root"), QStringLiteral("主线"), inner.isEmpty() ? QString() : children({inner})));
}

// The root counts as one of the nodes: wide(1000) puts k1 to k999 under it, which gives 1000 nodes
// on 2 levels.
QString wide(int nodes)
{
    QStringList kids;
    for (int i = 1; i < nodes; ++i) kids << node(QStringLiteral("k%1").arg(i), QStringLiteral("枝"));
    return document(node(QStringLiteral("root"), QStringLiteral("主线"), children(kids)));
}

} // namespace

TEST_F(MindMapEditorSaving, RenamedBoundChapterGetsItsNewLabelWrittenOnce650MsAfterOpening)
{
    // The spaces around the title are there on purpose: the label expected below has them trimmed
    // and the kind put in front.
    storeChapter(QStringLiteral("c1"), QStringLiteral("  第一章 重逢 "));
    const QString original = document(node(QStringLiteral("root"), QStringLiteral("主线"),
                                           children({node(QStringLiteral("a"), QStringLiteral("相遇"),
                                                          binding(QStringLiteral("chapter"), QStringLiteral("c1"),
                                                                  QStringLiteral("章节 · 旧标题")))})));
    storeMap(QStringLiteral("m1"), original);
    open(QStringLiteral("m1"));
    ASSERT_TRUE(logic()->isEditing());
    ASSERT_TRUE(find(QStringLiteral("a"))->binding);
    // The label is already new in the open tree while the row still holds the old one; the
    // difference between the two is what the autosave has to write.
    EXPECT_EQ(find(QStringLiteral("a"))->binding->label, QStringLiteral("章节 · 第一章 重逢"));
    EXPECT_FALSE(find(QStringLiteral("a"))->binding->isStale);
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));

    // The waits inside open moved no virtual time, so the delay that loading started still has its
    // full length: nothing may happen at 649 ms, and the one further millisecond starts the save.
    advance(649);
    EXPECT_FALSE(logic()->hasSaveInFlight());
    EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson, original);
    advance(1);
    EXPECT_TRUE(logic()->hasSaveInFlight());
    EXPECT_EQ(statusText(), QStringLiteral("保存中"));
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    const auto row = stored(QStringLiteral("m1"));
    EXPECT_TRUE(row->documentJson.contains(QStringLiteral("章节 · 第一章 重逢")));
    // The page works out isStale from the chapter rows when it loads, so the flag must stay out of
    // the stored text.
    EXPECT_FALSE(row->documentJson.contains(QStringLiteral("isStale")));
    EXPECT_EQ(row->dirty, 1);
    EXPECT_EQ(dataChanged, 1);
    // Idle afterwards: nothing more is written.
    advance(5000);
    // Virtual time has moved on, but a write started by it would still need real turns of the loop
    // to show up in the counter.
    EXPECT_TRUE(waitReal([] { return true; }));
    EXPECT_EQ(dataChanged, 1);
}

TEST_F(MindMapEditorSaving, StaleBindingsAreMarkedAndTheirClickSaysTheyAreGone)
{
    storeBook(QStringLiteral("b2"));
    storeChapter(QStringLiteral("trashed"), QStringLiteral("旧章"), 0, QStringLiteral("b1"), 1000);
    storeChapter(QStringLiteral("outline"), QStringLiteral("大纲一"), 1);
    storeChapter(QStringLiteral("chapter"), QStringLiteral("第二章"), 0);
    storeChapter(QStringLiteral("foreign"), QStringLiteral("别的书"), 0, QStringLiteral("b2"));
    // The first five cases each break a binding in one way: a deleted chapter, a chapter binding
    // to a row of type 1, an outline binding to a row of type 0, a chapter of another book and an
    // id with no row. Where the row belongs to this book the label still takes its title, even
    // when stale; for the foreign and missing ones it falls back to the untitled text.
    struct Case {
        const char *node;
        const char *type;
        const char *target;
        bool stale;
        const char *label;
    } cases[] = {
        {"t", "chapter", "trashed", true, "章节 · 旧章"},
        {"o", "chapter", "outline", true, "章节 · 大纲一"},
        {"c", "outline", "chapter", true, "大纲 · 第二章"},
        {"f", "chapter", "foreign", true, "章节 · 未命名"},
        {"m", "chapter", "missing", true, "章节 · 未命名"},
        {"ok", "chapter", "chapter", false, "章节 · 第二章"},
    };
    QStringList kids;
    // All the bindings are stored with the same outdated label, so a right label after opening can
    // only come from the lookup.
    for (const Case &c : cases)
        kids << node(QString::fromUtf8(c.node), QStringLiteral("点"),
                     binding(QString::fromUtf8(c.type), QString::fromUtf8(c.target), QStringLiteral("旧")));
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"), children(kids))));
    open(QStringLiteral("m1"));
    ASSERT_TRUE(logic()->isEditing());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        const NodePtr n = find(QString::fromUtf8(c.node));
        ASSERT_TRUE(n && n->binding);
        EXPECT_EQ(n->binding->isStale, c.stale);
        EXPECT_EQ(n->binding->label, QString::fromUtf8(c.label));
        // The suffix for a stale binding belongs to displayLabel; the label itself, checked just
        // above, stays without it.
        if (c.stale) EXPECT_EQ(n->binding->displayLabel(), QString::fromUtf8(c.label) + QStringLiteral("（已失效）"));
        // Toasts pile up over the loop, so they are cleared to tie the check below to this one
        // click. The opened list is left to grow.
        toasts.clear();
        testenv::Running<void> clicking(logic()->openBinding(*n->binding));
        ASSERT_TRUE(waitReal([&] { return clicking.done(); }));
        if (c.stale) {
            EXPECT_EQ(toasts, QStringList{QStringLiteral("绑定内容已删除或不可用")});
        } else {
            EXPECT_TRUE(toasts.isEmpty());
        }
    }
    // Checked after all six clicks: the five stale ones must not have reached the openRecord hook.
    EXPECT_EQ(opened, QStringList{QStringLiteral("chapter")});
}

TEST_F(MindMapEditorSaving, AValidBindingClickCommitsAndSavesTheOpenTopicEditBeforeOpening)
{
    storeChapter(QStringLiteral("c1"), QStringLiteral("第一章"));
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), QStringLiteral("主线"),
                           children({node(QStringLiteral("a"), QStringLiteral("相遇"),
                                          binding(QStringLiteral("chapter"), QStringLiteral("c1"),
                                                  QStringLiteral("章节 · 第一章")))}))));
    QStringList savedBeforeOpening;
    BookMindMapEditorWidget::Hooks hooks;
    // This replaces the default hook of open, so it has to record the id itself. Reading the row
    // at the moment of the call shows that the save had ended before the record was opened; a read
    // after the click could not tell the order.
    hooks.openRecord = [&](ChapterEntity record) -> QCoro::Task<bool> {
        savedBeforeOpening << stored(QStringLiteral("m1"))->documentJson;
        opened << record.id;
        co_return true;
    };
    open(QStringLiteral("m1"), hooks);
    // The topic is typed but not committed, so the edit is still open when the binding is clicked.
    // Committing it is left to openBinding.
    controller().beginNodeTopicEdit(QStringLiteral("root"));
    controller().previewNodeTopicEdit(QStringLiteral("root"), QStringLiteral("正在输入的主题"), false);
    testenv::Running<void> clicking(logic()->openBinding(*find(QStringLiteral("a"))->binding));
    ASSERT_TRUE(waitReal([&] { return clicking.done(); }));
    EXPECT_FALSE(controller().editingNodeId());
    ASSERT_EQ(opened, QStringList{QStringLiteral("c1")});
    ASSERT_EQ(savedBeforeOpening.size(), 1);
    EXPECT_TRUE(savedBeforeOpening.first().contains(QStringLiteral("正在输入的主题")));
    EXPECT_TRUE(toasts.isEmpty());
}

// The limit guard refuses the change that takes the map over a limit, and only that: the
// refused change is not applied, not undone in another's place and not offered by redo.
TEST_F(MindMapEditorSaving, TheLimitsRefuseOnlyTheChangeThatTakesTheMapOverThem)
{
    // Both documents start exactly at a limit, and parent is where one more child goes over it. A
    // child of k5 makes 1001 nodes on just 3 levels, and a child of n31 makes level 33 with just
    // 33 nodes, so one limit alone is at stake in each case. The fields nodes and levels are the
    // counts that must remain.
    struct Case {
        const char *name;
        QString document;
        QString parent;
        QString toast;
        int nodes;
        int levels;
    } cases[] = {
        {"the 1001st node", wide(1000), QStringLiteral("k5"), BookMindMapEditorLogic::kNodeLimitToast, 1000, 2},
        {"the 33rd level", chain(32), QStringLiteral("n31"), BookMindMapEditorLogic::kLevelLimitToast, 32, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storeMap(QStringLiteral("m-") + QString::fromUtf8(c.name), c.document);
        open(QStringLiteral("m-") + QString::fromUtf8(c.name));
        ASSERT_TRUE(logic()->isEditing());
        // A step on record before the refused ones.
        controller().commitNodeTopicEdit(c.parent, find(c.parent)->topic, QStringLiteral("改过的"));
        // This rename is the step that a wrongly handled refusal would undo, so it must be on
        // record before the refused changes come.
        ASSERT_TRUE(controller().canUndo());
        toasts.clear();
        // An engine operation that bypasses the toolbar's own check.
        controller().addChildNode(c.parent);
        // A change that records no step (a host's update of a node's branch).
        mind_map::NodeChanges grown;
        // The parent has no children yet in either case, so this new list of one node grows the
        // map by one, just as addChildNode would.
        grown.children = std::vector<NodePtr>{mind_map::NodeData::create(QStringLiteral("多出的"))};
        controller().updateNode(c.parent, find(c.parent)->copyWith(grown));
        waitReal([] { return true; });
        EXPECT_EQ(MindMapEditorDocument::nodeCount(controller().data().nodeData), c.nodes);
        EXPECT_EQ(MindMapEditorDocument::maxDepth(controller().data().nodeData), c.levels);
        // Two refused changes, two toasts: one for the added child and one for the updated node.
        EXPECT_EQ(toasts, (QStringList{c.toast, c.toast}));
        EXPECT_EQ(find(c.parent)->topic, QStringLiteral("改过的")) << "no other step is undone in its place";
        EXPECT_FALSE(controller().canRedo()) << "redo does not offer a refused change";
        EXPECT_FALSE(button(QStringLiteral("mind-map-redo"))->isEnabled());
        ASSERT_TRUE(controller().canUndo());
        // The rename is the last step on record, so a single undo must bring back the topic the
        // builder gave: one text for wide, another for chain.
        controller().undo();
        EXPECT_EQ(find(c.parent)->topic, c.parent == QStringLiteral("k5") ? QStringLiteral("枝") : QStringLiteral("层"));
        // Closing here lets this page's last write end before the next case opens its own map.
        closeEditor();
    }
}

// A map over a limit already (another device made it so) can still be edited, folded and
// made smaller; only growing it further is refused.
TEST_F(MindMapEditorSaving, AMapOverALimitCanStillBeEditedAndShrunk)
{
    QStringList kids;
    for (int i = 1; i <= 1003; ++i) kids << node(QStringLiteral("k%1").arg(i), QStringLiteral("枝"));
    kids << node(QStringLiteral("f"), QStringLiteral("可折叠"),
                 children({node(QStringLiteral("f1"), QStringLiteral("甲")), node(QStringLiteral("f2"), QStringLiteral("乙"))}));
    storeMap(QStringLiteral("big"), document(node(QStringLiteral("root"), QStringLiteral("主线"), children(kids))));
    open(QStringLiteral("big"));
    ASSERT_TRUE(logic()->isEditing());
    // The root, k1 to k1003, f and its two children: 1 + 1003 + 1 + 2 = 1007, which is past the
    // limit of 1000 before any edit.
    ASSERT_EQ(MindMapEditorDocument::nodeCount(controller().data().nodeData), 1007);

    // Removing one node leaves 1006, still over the limit. The guard must therefore compare a
    // change with the state before it and not just with the limit, or this removal would be
    // refused too.
    controller().removeNode(QStringLiteral("k1"));
    controller().commitNodeTopicEdit(QStringLiteral("k2"), QStringLiteral("枝"), QStringLiteral("改名"));
    controller().toggleNodeExpanded(QStringLiteral("f"));
    waitReal([] { return true; });
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(MindMapEditorDocument::nodeCount(controller().data().nodeData), 1006);
    EXPECT_EQ(find(QStringLiteral("k2"))->topic, QStringLiteral("改名"));
    EXPECT_FALSE(find(QStringLiteral("f"))->expanded) << "the fold sticks";

    // Growing it is refused.
    controller().addChildNode(QStringLiteral("k3"), QStringLiteral("新"));
    // The rename, the removal and the fold raised no toast, so the single entry belongs to the
    // added child.
    EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kNodeLimitToast});
    EXPECT_EQ(MindMapEditorDocument::nodeCount(controller().data().nodeData), 1006);

    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    const QString saved = stored(QStringLiteral("big"))->documentJson;
    // The quotes are part of the search: without them k10 or k100 would match as well.
    EXPECT_FALSE(saved.contains(QStringLiteral("\"k1\"")));
    EXPECT_TRUE(saved.contains(QStringLiteral("改名")));

    // The steps come back in their order: the fold first.
    controller().undo();
    EXPECT_TRUE(find(QStringLiteral("f"))->expanded);
    controller().undo();
    EXPECT_EQ(find(QStringLiteral("k2"))->topic, QStringLiteral("枝"));
    controller().undo();
    // The third undo puts k1 back and so takes the map from 1006 to 1007 nodes. The guard must let
    // this growth pass, since it returns to an earlier state.
    EXPECT_TRUE(find(QStringLiteral("k1")));
}

TEST_F(MindMapEditorSaving, ExactlyTwoMebibytesAreWrittenOneByteMoreFailsAndTheChipRetries)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    // The note is filled with a letter that takes one byte in UTF-8 and needs no escape in JSON,
    // so a note longer by one character makes the document longer by one byte.
    auto setNote = [this](qsizetype length) {
        mind_map::NodeChanges changes;
        changes.note = QString(length, QLatin1Char('a'));
        controller().updateNode(QStringLiteral("root"), controller().data().nodeData->copyWith(changes));
    };
    setNote(1000);
    // Measures the document with a note of 1000 bytes to learn how much the rest takes. If base
    // were 1200, 200 bytes would lie outside the note, and a note of 1000 + (kMaxBytes - 1200)
    // bytes plus those 200 gives kMaxBytes exactly.
    const qsizetype base = logic()->currentDocument().toUtf8().size();
    setNote(1000 + (MindMapEditorDocument::kMaxBytes - base));
    ASSERT_EQ(logic()->currentDocument().toUtf8().size(), MindMapEditorDocument::kMaxBytes);
    // The limit itself still counts as allowed: this save must succeed, and its text is what the
    // row must keep through the failures below.
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson.toUtf8().size(), MindMapEditorDocument::kMaxBytes);

    // The same length as before plus one, so the document is a single byte over the limit.
    setNote(1000 + (MindMapEditorDocument::kMaxBytes - base) + 1);
    advance(650);
    // The save encodes on a worker thread before it checks the size.
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(logic()->saveStatus(), BookMindMapEditorLogic::SaveStatus::failed);
    EXPECT_EQ(statusText(), QStringLiteral("保存失败 · 重试"));
    EXPECT_EQ(logic()->statusMessage(), BookMindMapEditorLogic::kTooLargeMessage);
    EXPECT_EQ(editor->toolbar()->statusChip()->accessibleName(), BookMindMapEditorLogic::kTooLargeMessage);
    EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kTooLargeMessage});
    // The row still has the size of the last good save, so the refused text was neither written
    // nor cut to fit.
    EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson.toUtf8().size(), MindMapEditorDocument::kMaxBytes);

    // Every retry repeats the check.
    ASSERT_TRUE(editor->toolbar()->statusChip()->isEnabled());
    // The click starts the save at once; virtual time does not move here. The second toast shows
    // that the size was checked again.
    editor->toolbar()->statusChip()->click();
    waitReal([] { return true; });
    EXPECT_EQ(toasts.size(), 2);
    EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson.toUtf8().size(), MindMapEditorDocument::kMaxBytes);
}

TEST_F(MindMapEditorSaving, EditsDuringAHeldWriteWaitAsPendingAndAreWritten650MsLater)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    // Another writer holds the database.
    core::Completer<void> release;
    // The transaction stays open until release is completed, and the page's write has to queue
    // behind it. That makes the time during a write as long as the test needs.
    testenv::Running<bool> holder(TBBase::runTransaction(
        [release](WriterTransaction) -> QCoro::Task<void> { co_await release; }, {.session = dbtest::unscoped()}));
    // Gives the holder time to get its transaction. If the page's save came first, it would not be
    // held up.
    waitReal([] { return true; });

    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第一处"));
    // Ends a topic edit that adding the child may have opened, so that the save deals with a
    // settled tree.
    controller().commitActiveNodeTopicEdit();
    advance(650);
    EXPECT_TRUE(logic()->hasSaveInFlight());
    EXPECT_EQ(statusText(), QStringLiteral("保存中"));
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第二处"));
    controller().commitActiveNodeTopicEdit();
    // The write is still held, yet the status must speak of the newer edit, which that write does
    // not contain.
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    advance(100);
    EXPECT_TRUE(logic()->hasSaveInFlight()) << "one write at a time";

    release.complete();
    ASSERT_TRUE(holder.waitDone());
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第一处")));
    EXPECT_FALSE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第二处")));
    // The delay counts anew from the end of the held write. The 100 ms that passed during it do
    // not shorten it: a timer running on since the edit would fire after 550 ms, but nothing may
    // start before 650.
    advance(649);
    EXPECT_FALSE(logic()->hasSaveInFlight());
    advance(1);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第二处")));
}

TEST_F(MindMapEditorSaving, AFailedWriteKeepsTheEditForTheNextWrite)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    // The trigger makes updates of the map table fail while reads still work, so the page meets
    // the error when it writes and not when it loads.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON book_mind_map BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("保留的修改"));
    controller().commitActiveNodeTopicEdit();
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("保存失败 · 重试"));
    EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kSaveFailedMessage});
    // The failed save must leave the tree in memory as it was, because that is what the retry
    // writes.
    EXPECT_NE(find(QStringLiteral("root"))->children.size(), 0u);

    // The cause goes before the retry; with the trigger in place the next write would fail the
    // same way.
    exec(QStringLiteral("DROP TRIGGER refuse"));
    // The chip retries.
    ASSERT_TRUE(editor->toolbar()->statusChip()->isEnabled());
    editor->toolbar()->statusChip()->click();
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("保留的修改")));
    // One more edit shows that after a failure and a retry the normal cycle is back: pending, a
    // delay of 650 ms, saved.
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("之后的修改"));
    controller().commitActiveNodeTopicEdit();
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    const QString document = stored(QStringLiteral("m1"))->documentJson;
    EXPECT_TRUE(document.contains(QStringLiteral("保留的修改")));
    EXPECT_TRUE(document.contains(QStringLiteral("之后的修改")));
}

TEST_F(MindMapEditorSaving, ASyncAcknowledgementAndATitleWrittenMeanwhileAreNotOverwritten)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("新枝"));
    controller().commitActiveNodeTopicEdit();
    // Between the page's read and its write: the sync stores its acknowledgement and the
    // list renames the map.
    exec(QStringLiteral("UPDATE book_mind_map SET usn=42, title='改过的标题' WHERE id='m1'"));
    advance(650);
    ASSERT_TRUE(writeEnds());
    // The write may change the document and the dirty mark but must leave the other columns alone.
    // Writing back the whole row as read at opening would undo both the usn of 42 and the new
    // title.
    const auto row = stored(QStringLiteral("m1"));
    EXPECT_EQ(row->usn, 42);
    EXPECT_EQ(row->title, QStringLiteral("改过的标题"));
    EXPECT_EQ(row->dirty, 1);
    EXPECT_TRUE(row->documentJson.contains(QStringLiteral("新枝")));
    // The title was changed in the database behind the page, so the label can show it only if the
    // page took it over from there.
    EXPECT_EQ(editor->toolbar()->titleLabel()->text(), QStringLiteral("改过的标题"));
}

TEST_F(MindMapEditorSaving, ATextThatIsNotAMindMapOpensUnavailableAndStaysByteIdentical)
{
    // The leaf wrapped 300 times gives 301 levels of nodes. The text is valid JSON in the right
    // form, so its depth is the reason it cannot be opened.
    QString deep = node(QStringLiteral("leaf"), QStringLiteral("底"));
    for (int i = 0; i < 300; ++i) deep = node(QStringLiteral("d%1").arg(i), QStringLiteral("层"), children({deep}));
    // The texts fail at different stages: no JSON, JSON whose top is an array or a string, a node
    // whose id and topic have the wrong types, and a tree that is too deep.
    const QStringList texts{QStringLiteral("not json at all"), QStringLiteral("[1,2,3]"), QStringLiteral("\"文本\""),
                            QStringLiteral("{\"data\":{\"nodeData\":{\"id\":1,\"topic\":[]}}}"),
                            document(deep)};
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const QString id = QStringLiteral("bad%1").arg(i);
        storeMap(id, texts[i]);
        // Kept so that a rewrite with the very same text would be noticed too.
        const qint64 updatedAt = stored(id)->updatedAt;
        open(id);
        EXPECT_TRUE(logic()->isUnavailable());
        EXPECT_EQ(editor->unavailableLabel()->text(), QStringLiteral("脑图数据无法打开"));
        EXPECT_TRUE(editor->unavailableLabel()->isVisible());
        // The page gets three occasions to write: the autosave delay passes, a flush from outside
        // runs, and the page closes. The row is compared after all of them.
        advance(5000);
        testenv::Running<void> flushing(PendingSaveUtil::flushAll());
        ASSERT_TRUE(waitReal([&] { return flushing.done(); }));
        closeEditor();
        EXPECT_EQ(stored(id)->documentJson, texts[i]);
        EXPECT_EQ(stored(id)->updatedAt, updatedAt);
    }
}

TEST_F(MindMapEditorSaving, AnEmptyDocumentOpensAsALoneRootWrittenOnlyAfterARealEdit)
{
    storeMap(QStringLiteral("m1"), QString());
    open(QStringLiteral("m1"));
    ASSERT_TRUE(logic()->isEditing());
    EXPECT_EQ(controller().data().nodeData->topic, QStringLiteral("中心主题"));
    // Far longer than the autosave delay: the root made up for display must not count as a change.
    advance(5000);
    waitReal([] { return true; });
    EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson, QString());
    // The root was made by the page and not by a stored document, so its id has to be read from
    // the tree.
    controller().addChildNode(controller().data().nodeData->id, QStringLiteral("第一枝"));
    controller().commitActiveNodeTopicEdit();
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第一枝")));
}

TEST_F(MindMapEditorSaving, TrashedOrMissingRowsAreUnavailable)
{
    storeMap(QStringLiteral("trashed"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    exec(QStringLiteral("UPDATE book_mind_map SET deletedAt=5 WHERE id='trashed'"));
    storeMap(QStringLiteral("gone"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    exec(QStringLiteral("UPDATE book_mind_map SET expunged=1 WHERE id='gone'"));
    // The last id has no row at all. The other two have rows with sound documents, so it is
    // deletedAt or expunged that keeps the page from opening them.
    for (const QString &id : {QStringLiteral("trashed"), QStringLiteral("gone"), QStringLiteral("never")}) {
        SCOPED_TRACE(id.toStdString());
        open(id);
        EXPECT_TRUE(logic()->isUnavailable());
        EXPECT_EQ(editor->unavailableLabel()->text(), QStringLiteral("脑图数据无法打开"));
    }
}

TEST_F(MindMapEditorSaving, ReopeningAtOnceReadsAfterTheClosedPagesLastWrite)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("未保存的枝"));
    controller().commitActiveNodeTopicEdit();
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    // Weak, so that the test does not keep the closed page's logic alive and the expiry at the end
    // means something.
    std::weak_ptr<BookMindMapEditorLogic> closedLogic = logic();
    // Away and straight back: a new page for the same map.
    open(QStringLiteral("m1"));
    // The first page was replaced with its edit still pending and without a wait for its write.
    // Finding the branch in the new tree shows that loading came after that write; a read before
    // it would give a bare root.
    ASSERT_TRUE(logic()->isEditing());
    EXPECT_TRUE(MindMapEditorDocument::findNode(controller().data().nodeData, controller().data().nodeData->id));
    EXPECT_EQ(controller().data().nodeData->children.size(), 1u);
    EXPECT_EQ(controller().data().nodeData->children.front()->topic, QStringLiteral("未保存的枝"));
    EXPECT_TRUE(waitReal([&] { return closedLogic.expired(); })) << "the closed page goes once written";
}

TEST_F(MindMapEditorSaving, ClosingMidEditWritesAfterTheWidgetIsGoneAndFlushAllWaitsForIt)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    core::Completer<void> release;
    // Holding the database keeps the closing page's write from ending, which leaves room to look
    // at the state in between.
    testenv::Running<bool> holder(TBBase::runTransaction(
        [release](WriterTransaction) -> QCoro::Task<void> { co_await release; }, {.session = dbtest::unscoped()}));
    waitReal([] { return true; });
    controller().beginNodeTopicEdit(QStringLiteral("root"));
    // The topic is still being typed when the widget goes, so closing has to save text that was
    // never committed.
    controller().previewNodeTopicEdit(QStringLiteral("root"), QStringLiteral("关闭时的主题"), false);
    std::weak_ptr<BookMindMapEditorLogic> closedLogic = logic();
    editor.reset();
    EXPECT_FALSE(closedLogic.expired()) << "the page's state outlives its widget until written";
    testenv::Running<void> flushing(PendingSaveUtil::flushAll());
    // Gives flushAll real turns of the loop in which it could end too early; without them the
    // check below would prove little.
    waitReal([] { return true; });
    EXPECT_FALSE(flushing.done()) << "flushAll waits for the held write";
    release.complete();
    ASSERT_TRUE(holder.waitDone());
    ASSERT_TRUE(waitReal([&] { return flushing.done(); }));
    EXPECT_FALSE(flushing.failed());
    // Read after the flush has ended: its end must mean that the row is written.
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("关闭时的主题")));
    EXPECT_TRUE(waitReal([&] { return closedLogic.expired(); }));
}

TEST_F(MindMapEditorSaving, AFlushFromOutsideCommitsTheOpenEditButOnlyCheckpointsItDuringASync)
{
    struct Case {
        const char *name;
        bool syncing;
        bool editStaysOpen;
    } cases[] = {{"idle", false, false}, {"during a sync", true, true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set before the flush because the page asks for it through the isSyncRunning
        // hook.
        syncRunning = c.syncing;
        const QString id = QStringLiteral("m%1").arg(++n);
        storeMap(id, document(node(QStringLiteral("root"), QStringLiteral("主线"))));
        open(id);
        controller().beginNodeTopicEdit(QStringLiteral("root"));
        controller().previewNodeTopicEdit(QStringLiteral("root"), QStringLiteral("同步前输入的"), false);
        testenv::Running<void> flushing(PendingSaveUtil::flushAll());
        ASSERT_TRUE(waitReal([&] { return flushing.done(); }));
        EXPECT_FALSE(flushing.failed());
        // The typed text must reach the row in both cases; they differ in what becomes of the open
        // edit, which is committed when idle and left open during a sync.
        EXPECT_TRUE(stored(id)->documentJson.contains(QStringLiteral("同步前输入的")));
        EXPECT_EQ(controller().editingNodeId().has_value(), c.editStaysOpen);
        closeEditor();
    }
}

// The document is encoded when it is saved (on a worker thread), not on every change:
// what a save writes is the tree as it was when the save began.
TEST_F(MindMapEditorSaving, ASaveWritesTheTreeOfItsStartAndALaterEditWaitsForTheNext)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    // Lets a save that opening may have brought on go through first, so that what follows comes
    // from the edits alone.
    advance(650);
    ASSERT_TRUE(writeEnds());

    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第一处"));
    controller().commitActiveNodeTopicEdit();
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    advance(650);
    EXPECT_TRUE(logic()->hasSaveInFlight());
    EXPECT_EQ(statusText(), QStringLiteral("保存中"));
    // Made while the first save encodes and writes.
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第二处"));
    controller().commitActiveNodeTopicEdit();
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    ASSERT_TRUE(writeEnds());
    // The first write has ended, but the status must not turn to saved, because the second edit is
    // not in the row yet.
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第一处")));
    // Had the worker read the live tree instead of the one from the save's start, the second
    // branch could already be here.
    EXPECT_FALSE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第二处")));
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("第二处")));
}

TEST_F(MindMapEditorSaving, AnEditUndoneBeforeItsSaveWritesNothing)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    advance(650);
    ASSERT_TRUE(writeEnds());
    // Both values are taken after the first save has settled. Each case below must leave them
    // unchanged, so the same baseline serves for both.
    const int writes = dataChanged;
    const QString before = stored(QStringLiteral("m1"))->documentJson;

    struct Case {
        const char *name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"undone", [this] {
             controller().addChildNode(QStringLiteral("root"), QStringLiteral("临时"));
             controller().commitActiveNodeTopicEdit();
             // The undo comes before the delay has passed, so the save finds the tree it last
             // stored.
             controller().undo();
         }},
        {"a topic typed back", [this] {
             mind_map::NodeChanges changes;
             changes.topic = QStringLiteral("改");
             controller().updateNode(QStringLiteral("root"), controller().data().nodeData->copyWith(changes));
             // Here the content goes back by a second update and not by undo, so the page has to
             // compare content; looking at the undo steps would not be enough.
             changes.topic = QStringLiteral("主线");
             controller().updateNode(QStringLiteral("root"), controller().data().nodeData->copyWith(changes));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        advance(650);
        ASSERT_TRUE(writeEnds());
        EXPECT_EQ(statusText(), QStringLiteral("已保存"));
        // The save ran, but it must neither announce a change nor touch the text, and afterwards
        // no timer may be left to try again.
        EXPECT_EQ(dataChanged, writes);
        EXPECT_EQ(stored(QStringLiteral("m1"))->documentJson, before);
        EXPECT_FALSE(logic()->hasSaveTimer());
    }
}

TEST_F(MindMapEditorSaving, ClosingWhileASaveEncodesWritesEveryEdit)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第一处"));
    controller().commitActiveNodeTopicEdit();
    advance(650);
    // The first save must still be under way here, or the second edit would not fall into it.
    EXPECT_TRUE(logic()->hasSaveInFlight());
    controller().addChildNode(QStringLiteral("root"), QStringLiteral("第二处"));
    controller().commitActiveNodeTopicEdit();
    // No virtual time passes after the second edit, so its delay cannot run out; closing is what
    // must write it. closeEditor returns once the logic is gone, so the row can be read right
    // after.
    closeEditor();
    const QString stored_ = stored(QStringLiteral("m1"))->documentJson;
    EXPECT_TRUE(stored_.contains(QStringLiteral("第一处")));
    EXPECT_TRUE(stored_.contains(QStringLiteral("第二处")));
}

// A save while a topic is being typed writes the topic as far as it is typed (its
// checkpoint): once that is stored, nothing is left to save and no timer runs on.
TEST_F(MindMapEditorSaving, ASaveDuringATopicEditLeavesNoSaveBehind)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    advance(650);
    ASSERT_TRUE(writeEnds());
    const int writes = dataChanged;

    controller().beginNodeTopicEdit(QStringLiteral("root"));
    controller().previewNodeTopicEdit(QStringLiteral("root"), QStringLiteral("半句"), false);
    // Wraps saveNow in a task with a result that the runner can wait for. The lambda has a name
    // because a coroutine reads its captures from the lambda object, which must outlive the run.
    auto saving = [this]() -> QCoro::Task<bool> {
        co_await logic()->saveNow();
        co_return true;
    };
    testenv::Running<bool> save(saving());
    ASSERT_TRUE(save.waitDone());
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_FALSE(logic()->hasSaveTimer());
    advance(5000);
    EXPECT_TRUE(waitReal([] { return true; }));
    // Exactly one more change than before: the save itself, and nothing in the 5000 ms after it.
    EXPECT_EQ(dataChanged, writes + 1);
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("半句")));
    // The save stored the typed text without ending the edit, so the user can go on typing.
    EXPECT_EQ(controller().editingNodeId(), QStringLiteral("root"));
}

namespace {

// Every thread of the shared worker pool kept busy, so that work handed to it waits in
// its queue until released.
class HeldWorkerPool {
public:
    // Starts one blocking task per thread and returns once they are all running or the wait times
    // out. A task still in the queue would leave a thread free to take up the work that should
    // wait.
    HeldWorkerPool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        // The semaphore starts at zero, so the tasks block in acquire. They hold the gate by a
        // shared pointer of their own and not through this object.
        for (int i = 0; i < m_threads; ++i) pool->start([gate = m_gate] { gate->acquire(); });
        testenv::waitUntil([pool, this] { return pool->activeThreadCount() >= m_threads; }, 20000);
    }
    // Also covers a test that stops at a failed assertion, which would otherwise leave the shared
    // pool blocked for the tests after it.
    ~HeldWorkerPool() { release(); }
    void release()
    {
        // A test may release the pool itself before the destructor does so again; the permits are
        // handed out once.
        if (m_released) return;
        m_released = true;
        // One permit for each blocked task: with 8 threads, 8 permits let all 8 go.
        m_gate->release(m_threads);
    }

private:
    // Shared with the held tasks, which may still be leaving it when this goes.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_threads = 0;
    bool m_released = false;
};

} // namespace

// A version a sync brought arrives while a save of the page's tree is being encoded: the
// reload waits for that save, which finds the stored text changed and keeps the page's
// tree as a copy; the pulled version is never overwritten and the edit is never lost.
TEST_F(MindMapEditorSaving, ASaveUnderWayWhenAPulledVersionArrivesIsKeptAsACopy)
{
    storeMap(QStringLiteral("m1"), document(node(QStringLiteral("root"), QStringLiteral("主线"))));
    open(QStringLiteral("m1"));
    advance(650);
    ASSERT_TRUE(writeEnds());

    controller().addChildNode(QStringLiteral("root"), QStringLiteral("本地的枝"));
    controller().commitActiveNodeTopicEdit();
    // Taken only now, because the first save above needed a worker thread to encode its document.
    HeldWorkerPool held;
    // The save starts, but its encoding waits in the queue of the blocked pool, so it stays under
    // way until the release.
    advance(650);
    ASSERT_TRUE(logic()->hasSaveInFlight());
    const QString pulled = document(node(QStringLiteral("root"), QStringLiteral("云端的版本")));
    fireSync(SyncStatus::started);
    fireSync(SyncStatus::syncing, SyncDataCategory::mindMap);
    // Plays the sync's own write: a new text with usn 9 and a clean mark, put in past the page
    // between the events that announce the sync. The JSON stands between single quotes, so it must
    // not contain any.
    exec(QStringLiteral("UPDATE book_mind_map SET documentJson='%1', usn=9, dirty=0 WHERE id='m1'").arg(pulled));
    fireSync(SyncStatus::finished);
    waitReal([] { return true; });
    EXPECT_TRUE(logic()->isSyncing()) << "the reload waits for the save under way";
    // The page still shows its own tree with the local branch; reloading now would drop that edit
    // before the save could keep it.
    EXPECT_TRUE(find(QStringLiteral("root"))->children.size() == 1);

    held.release();
    // All three conditions are asked for together, because save, reload and sync state end one
    // after another and a single one could hold too early.
    ASSERT_TRUE(waitReal([this] { return !logic()->isSyncing() && !logic()->isLoading() && !logic()->hasSaveInFlight(); }));
    EXPECT_EQ(find(QStringLiteral("root"))->topic, QStringLiteral("云端的版本"));
    const auto row = stored(QStringLiteral("m1"));
    // The row must be exactly what the sync wrote, still clean, so the local save put nothing into
    // it.
    EXPECT_EQ(row->documentJson, pulled);
    EXPECT_EQ(row->dirty, 0);
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kKeptAsCopyMessage});
    const auto maps = dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMapList(QStringLiteral("b1"), false));
    ASSERT_EQ(maps.size(), 2);
    // The order of the list is not relied on: the copy is whichever of the two rows is not m1.
    const BookMindMapEntity &copy = maps[0].id == QStringLiteral("m1") ? maps[1] : maps[0];
    // Just the start of the title is compared, as the text after it is not fixed here.
    EXPECT_TRUE(copy.title.startsWith(QStringLiteral("人物关系（本地保留副本 ")));
    EXPECT_TRUE(copy.documentJson.contains(QStringLiteral("本地的枝")));
    // The copy stands as a new local map: marked dirty, with a usn of 0 and not the 9 of the
    // pulled row.
    EXPECT_EQ(copy.dirty, 1);
    EXPECT_EQ(copy.usn, 0);
    // The page goes on from the pulled version (its own encoding of it may follow).
    advance(5000);
    EXPECT_TRUE(waitReal([] { return true; }));
    const QString later = stored(QStringLiteral("m1"))->documentJson;
    // Searches for the topics instead of comparing whole texts, since the page may have encoded
    // the pulled tree in its own way by now.
    EXPECT_TRUE(later.contains(QStringLiteral("云端的版本")));
    EXPECT_FALSE(later.contains(QStringLiteral("本地的枝")));
}
