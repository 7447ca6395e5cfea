// The editor page against other writers of its row: a save replaces only the text the
// page read or last wrote, a version stored meanwhile is never overwritten (the page's
// tree becomes a copy beside it), a reload writes what the page still holds first, a
// topic being typed is saved like any edit, and while a sync runs the canvas takes no
// key at all.

#include "mind_map_editor_fixture.h"

#include "mind_map_engine/widgets/mind_map_widget.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

using namespace mmtest;
using mind_map::NodePtr;

namespace {

class MindMapEditorConflicts : public EditorFixture {
protected:
    NodePtr find(const QString &id) const { return MindMapEditorDocument::findNode(controller().data().nodeData, id); }
    static QList<BookMindMapEntity> maps()
    {
        return dbtest::run(TBBookMindMap(dbtest::unscoped()).findMindMapList(QStringLiteral("b1"), false));
    }
    // The maps of the book other than `id`.
    static QList<BookMindMapEntity> copiesBeside(const QString &id)
    {
        QList<BookMindMapEntity> others;
        for (const BookMindMapEntity &map : maps())
            if (map.id != id) others << map;
        return others;
    }
    static void typeInto(QWidget *target, const QString &text)
    {
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &release);
        }
    }
    void addBranch(const QString &topic)
    {
        controller().addChildNode(QStringLiteral("root"), topic);
        controller().commitActiveNodeTopicEdit();
    }
};

const QString kOriginal = QStringLiteral("主线");

QString single(const QString &topic)
{
    return document(node(QStringLiteral("root"), topic));
}

} // namespace

// Another writer stored a version between the page's read and its save: the save leaves
// that version in place, keeps the page's tree as a new map beside it and shows the
// stored version.
TEST_F(MindMapEditorConflicts, ASaveOverAVersionStoredMeanwhileKeepsTheEditAsACopy)
{
    storeMap(QStringLiteral("m1"), single(kOriginal));
    open(QStringLiteral("m1"));
    addBranch(QStringLiteral("本地的枝"));
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    const QString pulled = single(QStringLiteral("别处的版本"));
    exec(QStringLiteral("UPDATE book_mind_map SET documentJson='%1', usn=9, dirty=0 WHERE id='m1'").arg(pulled));

    advance(650);
    ASSERT_TRUE(waitReal([this] { return !logic()->hasSaveInFlight() && !logic()->isLoading(); }));
    const auto row = stored(QStringLiteral("m1"));
    EXPECT_EQ(row->documentJson, pulled) << "the version stored meanwhile is not overwritten";
    EXPECT_EQ(row->dirty, 0);
    const QList<BookMindMapEntity> copies = copiesBeside(QStringLiteral("m1"));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].title.startsWith(QStringLiteral("人物关系（本地保留副本 ")));
    EXPECT_TRUE(copies[0].documentJson.contains(QStringLiteral("本地的枝")));
    EXPECT_EQ(copies[0].dirty, 1);
    EXPECT_EQ(copies[0].deletedAt, 0);
    EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kKeptAsCopyMessage});
    EXPECT_GE(dataChanged, 1) << "the list hears of the copy";
    // The page shows the stored version and goes on from it.
    EXPECT_EQ(find(QStringLiteral("root"))->topic, QStringLiteral("别处的版本"));
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));
    // (its own encoding of it may follow).
    advance(5000);
    waitReal([] { return true; });
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("别处的版本")));
    EXPECT_FALSE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("本地的枝")));
    EXPECT_EQ(maps().size(), 2);

    // The next edit is written over that version as usual.
    addBranch(QStringLiteral("之后的枝"));
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("之后的枝")));
    EXPECT_EQ(maps().size(), 2);
}

// A reload finds an edit inside its autosave delay: it is written first, over the text
// the page read when that is still stored, else as a copy beside the new version.
TEST_F(MindMapEditorConflicts, AReloadWritesAnEditInsideItsAutosaveDelayFirst)
{
    struct Case {
        const char *name;
        bool pulled;
    } cases[] = {{"a sync brought another version", true}, {"the stored text is unchanged", false}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("m%1").arg(++n);
        storeMap(id, single(kOriginal));
        open(id);
        addBranch(QStringLiteral("未保存的枝"));
        ASSERT_TRUE(logic()->hasSaveTimer());
        const QString pulled = single(QStringLiteral("云端的版本"));
        if (c.pulled) {
            fireSync(SyncStatus::started);
            fireSync(SyncStatus::syncing, SyncDataCategory::mindMap);
            exec(QStringLiteral("UPDATE book_mind_map SET documentJson='%1', usn=9, dirty=0 WHERE id='%2'").arg(pulled, id));
            fireSync(SyncStatus::finished);
        } else {
            testenv::Running<void> reloading(logic()->load());
            ASSERT_TRUE(waitReal([&] { return reloading.done(); }));
        }
        ASSERT_TRUE(waitReal([this] { return !logic()->isSyncing() && !logic()->isLoading(); }));
        const QList<BookMindMapEntity> copies = copiesBeside(id);
        if (c.pulled) {
            EXPECT_EQ(stored(id)->documentJson, pulled);
            EXPECT_EQ(find(QStringLiteral("root"))->topic, QStringLiteral("云端的版本"));
            ASSERT_EQ(copies.size(), 1);
            EXPECT_TRUE(copies[0].documentJson.contains(QStringLiteral("未保存的枝")));
            exec(QStringLiteral("DELETE FROM book_mind_map WHERE id='%1'").arg(copies[0].id));
        } else {
            EXPECT_TRUE(stored(id)->documentJson.contains(QStringLiteral("未保存的枝")));
            EXPECT_EQ(find(QStringLiteral("root"))->children.size(), 1u);
            EXPECT_TRUE(copies.isEmpty());
        }
        closeEditor();
        exec(QStringLiteral("DELETE FROM book_mind_map WHERE id='%1'").arg(id));
        toasts.clear();
    }
}

// A topic being typed is written by the autosave 650 ms after the last key, as far as
// it is finished: text still being composed waits for its commit.
TEST_F(MindMapEditorConflicts, ATopicBeingTypedIsSavedLikeAnyEdit)
{
    storeMap(QStringLiteral("m1"), single(kOriginal));
    open(QStringLiteral("m1"));
    mind_map::MindMapWidget *canvas = editor->canvas();
    ASSERT_TRUE(canvas);
    canvas->beginEdit(QStringLiteral("root"));
    canvas->flushFrame();
    ASSERT_EQ(canvas->editingNodeId(), QStringLiteral("root"));
    typeInto(canvas->topicField(), QStringLiteral("与暗线"));
    EXPECT_EQ(statusText(), QStringLiteral("待保存"));
    advance(649);
    EXPECT_FALSE(logic()->hasSaveInFlight());
    advance(1);
    ASSERT_TRUE(writeEnds());
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("主线与暗线")));
    EXPECT_EQ(canvas->editingNodeId(), QStringLiteral("root")) << "the edit stays open";
    EXPECT_EQ(statusText(), QStringLiteral("已保存"));

    // Letters still being composed are not written; their commit is.
    QInputMethodEvent preedit(QStringLiteral("yu"), {});
    QApplication::sendEvent(canvas->topicField(), &preedit);
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_FALSE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("yu")));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("雨"));
    QApplication::sendEvent(canvas->topicField(), &commit);
    advance(650);
    ASSERT_TRUE(writeEnds());
    EXPECT_TRUE(stored(QStringLiteral("m1"))->documentJson.contains(QStringLiteral("主线与暗线雨")));
    // Nothing more to write afterwards.
    const int writes = dataChanged;
    advance(5000);
    waitReal([] { return true; });
    EXPECT_EQ(dataChanged, writes);
}

// While a sync runs, the keys that edit the map do nothing on the canvas, in an open
// topic edit or on the page's undo; once it ends they work again.
TEST_F(MindMapEditorConflicts, KeysDuringASyncLeaveTheMapAlone)
{
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), kOriginal, children({node(QStringLiteral("a"), QStringLiteral("甲")),
                                                                        node(QStringLiteral("b"), QStringLiteral("乙"))}))));
    open(QStringLiteral("m1"));
    mind_map::MindMapWidget *canvas = editor->canvas();
    controller().removeNode(QStringLiteral("b")); // a step to undo
    controller().selectionManager().selectNode(QStringLiteral("a"));
    canvas->setFocus();
    fireSync(SyncStatus::started);
    ASSERT_TRUE(logic()->isSyncing());
    const NodePtr before = controller().data().nodeData;
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_F2, Qt::NoModifier},     {Qt::Key_Y, Qt::ControlModifier},
    };
    for (const auto &[key, modifiers] : keys) {
        QTest::keyClick(canvas, key, modifiers);
        canvas->flushFrame();
    }
    logic()->undo();
    waitReal([] { return true; });
    EXPECT_EQ(controller().data().nodeData, before);
    EXPECT_FALSE(canvas->isAnyEditActive());
    fireSync(SyncStatus::finished);

    // A topic edit open when the sync starts takes no key until it ends.
    canvas->beginEdit(QStringLiteral("a"));
    canvas->flushFrame();
    fireSync(SyncStatus::started);
    typeInto(canvas->topicField(), QStringLiteral("同步时"));
    QTest::keyClick(canvas->topicField(), Qt::Key_Return);
    EXPECT_EQ(find(QStringLiteral("a"))->topic, QStringLiteral("甲"));
    EXPECT_EQ(canvas->editingNodeId(), QStringLiteral("a"));
    fireSync(SyncStatus::finished);
    typeInto(canvas->topicField(), QStringLiteral("之后"));
    EXPECT_EQ(find(QStringLiteral("a"))->topic, QStringLiteral("甲之后"));
    QTest::keyClick(canvas->topicField(), Qt::Key_Return);
    canvas->flushFrame();
    QTest::keyClick(canvas, Qt::Key_Tab);
    EXPECT_EQ(find(QStringLiteral("a"))->children.size(), 1u) << "keys work again after the sync";
}

// The page opens with the keyboard on its canvas, and a click on the toolbar leaves it
// there: Ctrl+Z right after an edit made with the toolbar undoes it, whatever had the
// focus before (the catalogue's list) and whatever around the page takes a click's focus.
TEST_F(MindMapEditorConflicts, TheCanvasTakesTheKeyboardWhenThePageOpens)
{
    page->setFocusPolicy(Qt::ClickFocus);
    auto *before = new QLineEdit(page);
    page->layout()->addWidget(before);
    before->setFocus();
    waitReal([] { return true; });
    ASSERT_EQ(QApplication::focusWidget(), before);
    storeMap(QStringLiteral("m1"),
             document(node(QStringLiteral("root"), kOriginal, children({node(QStringLiteral("a"), QStringLiteral("甲"))}))));
    open(QStringLiteral("m1"));
    for (int i = 0; i < 5; ++i) advance(16);
    waitReal([] { return true; });
    EXPECT_EQ(QApplication::focusWidget(), editor->canvas());

    controller().selectionManager().selectNode(QStringLiteral("a"));
    waitReal([] { return true; });
    MindMapToolbarButton *remove = button(QStringLiteral("mind-map-delete"));
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    waitReal([] { return true; });
    ASSERT_TRUE(controller().data().nodeData->children.empty());
    QWidget *keys = QApplication::focusWidget();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys, editor->canvas());
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    waitReal([] { return true; });
    EXPECT_EQ(controller().data().nodeData->children.size(), 1u);
}

// The map was trashed or erased elsewhere (a sync) while the page still held an edit: the
// edit is kept as a copy, and the page shows the map as unavailable.
TEST_F(MindMapEditorConflicts, AnEditToAMapDeletedMeanwhileIsKeptAsACopy)
{
    struct Case {
        const char *name;
        const char *change;
    } cases[] = {{"trashed", "deletedAt=5"}, {"erased", "expunged=1, deletedAt=5"}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("m%1").arg(++n);
        storeMap(id, single(kOriginal));
        open(id);
        addBranch(QStringLiteral("删除前的枝"));
        exec(QStringLiteral("UPDATE book_mind_map SET %1 WHERE id='%2'").arg(QString::fromUtf8(c.change), id));
        advance(650);
        ASSERT_TRUE(waitReal([this] { return !logic()->hasSaveInFlight() && !logic()->isLoading(); }));
        const QList<BookMindMapEntity> copies = copiesBeside(id);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(copies[0].documentJson.contains(QStringLiteral("删除前的枝")));
        EXPECT_EQ(copies[0].deletedAt, 0);
        EXPECT_EQ(toasts, QStringList{BookMindMapEditorLogic::kKeptAsCopyMessage});
        EXPECT_TRUE(logic()->isUnavailable());
        EXPECT_FALSE(stored(id)->documentJson.contains(QStringLiteral("删除前的枝")));
        closeEditor();
        exec(QStringLiteral("DELETE FROM book_mind_map"));
        toasts.clear();
    }
}
