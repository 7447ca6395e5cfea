// The relation dialog on a real database: it loads the book's records, focuses a tapped
// character, goes back to the whole graph, reloads when characters change and drops a
// focus deleted elsewhere; creates, edits and deletes relations through the form, refuses
// duplicate pairs, survives a failed write and an identity repair; narrow and expanded
// arrangements; screenshots in both themes.

#include "relation_graph_support.h"

#include "database/db_test_support.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "pages/book/characters/relations/book_character_relation_dialog_logic.h"
#include "pages/book/characters/relations/book_character_relation_form.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/centered_single_line_text_field.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/characters/relations/book_character_relation_dialog.h"
#include "pages/book/characters/relation_graph/book_character_relation_graph.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QMouseEvent>
#include <QTest>

using namespace relationgraph;

// Gives each test a window, an account and a book b1 with five characters and three relations,
// then drives the dialog as a user would, through mouse, keyboard and input method events. Results
// are checked in the open widgets, in the dialog's logic object and in the table itself.
class RelationDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // Window, host and PcScreenUtil each hold a size of their own and are set together, since
        // the dialog picks its arrangement by size. At 1200 it has no tabs; at 760, used by later
        // tests, it does.
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        const QStringList names{"林远", "苏晴", "陈风", "李云", "王山"};
        // The ids run from c0 (林远) to c4 (王山), and the tests address characters by them.
        for (int i = 0; i < names.size(); ++i) {
            BookCharacterEntity c = graphCharacter(QStringLiteral("c%1").arg(i), names[i], i + 1);
            c.bookId = QStringLiteral("b1");
            c.highlightColor = i % 2 ? QStringLiteral("#F6BD16") : QStringLiteral("#5B8FF9");
            dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        }
        // c0 is tied to c1 and c2, and c2 to c3. c4 has no relation, so the whole graph counts 4
        // characters and 3 relations, not 5 characters.
        addRelation("r1", "c0", "c1", "师妹", "师兄");
        addRelation("r2", "c0", "c2", "挚友", "挚友");
        addRelation("r3", "c2", "c3", "宿敌", "");
    }
    void TearDown() override
    {
        // The dialogs go first, while the window that hosts them and the account source are still
        // there.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    static void addRelation(const char *id, const char *a, const char *b, const char *aToB, const char *bToA)
    {
        BookCharacterRelationEntity r = graphRelation(id, a, b, aToB, bToA);
        r.bookId = QStringLiteral("b1");
        dbtest::run(TBBookCharacterRelation(dbtest::unscoped()).createRelation(r));
    }
    // The database answers from its own thread: virtual time moves on while real time
    // lets it finish.
    bool waitFor(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            // Each poll moves the virtual clock by 16, so timers in the dialog keep running while
            // the database thread works.
            advance(16);
            return done();
        }, 20000);
    }
    BookCharacterRelationGraphPanel *panel() const { return BookCharacterRelationDialog::openPanel(); }
    // An empty text stands for a closed dialog, so a wait on the counter can begin before the
    // panel exists.
    QString counter() const { return panel() ? panel()->counterText() : QString(); }
    void tapCharacter(const QString &id)
    {
        BookCharacterRelationGraph *graph = panel()->graph();
        // Node rectangles are in layout coordinates; the view transform turns the centre into a
        // point on the widget, whatever the current pan and zoom. The node must be in the current
        // layout, as its pointer is used without a check.
        const QPointF at = graph->viewState().transform().map(graph->viewState().layout()->node(id)->rect.center());
        // Press and release share one position, so the graph sees a tap and not a drag. On release
        // the list of held buttons is already empty.
        QMouseEvent press(QEvent::MouseButtonPress, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, graph->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &release);
        advance(0);
    }

    std::shared_ptr<BookCharacterRelationDialogLogic> logic() const { return BookCharacterRelationDialog::openLogic(); }
    void click(QWidget *w)
    {
        // A fatal assertion leaves only this helper: the test is marked as failed but goes on with
        // its next line.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        advance(0);
    }
    void clickRow(CharacterPaintedRowList *list, int row)
    {
        ASSERT_NE(list, nullptr);
        // The rows are painted and not widgets of their own, so the click goes to the viewport at
        // the centre of the row's rectangle.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
        advance(0);
    }
    // Picks a side in the form through the selector.
    void pick(bool sideA, const QString &characterId)
    {
        // Needs an open form. The click on the side box opens the selector, and the chosen row
        // brings the form back, which the last assertion checks.
        BookCharacterRelationForm *form = BookCharacterRelationDialog::openForm();
        ASSERT_NE(form, nullptr);
        click(form->sideBox(sideA));
        BookCharacterSelectorPanel *selector = BookCharacterRelationDialog::openSelector();
        ASSERT_NE(selector, nullptr);
        const auto shown = selector->shown();
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const BookCharacterEntity &c) { return c.id == characterId; });
        ASSERT_NE(it, shown.end());
        // The position in shown() serves as the row number, so both must keep the same order.
        clickRow(selector->list(), int(it - shown.begin()));
        ASSERT_NE(BookCharacterRelationDialog::openForm(), nullptr);
    }
    // Types as an input method commits Chinese text, replacing what was there.
    static void commitInto(QWidget *editor, const QString &text)
    {
        editor->setFocus(Qt::OtherFocusReason);
        // A commit string replaces the selection. Without selecting everything first, the new text
        // would be inserted beside the old one.
        if (auto *line = qobject_cast<QLineEdit *>(editor)) line->selectAll();
        if (auto *multi = qobject_cast<QPlainTextEdit *>(editor)) multi->selectAll();
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(editor, &event);
    }
    static void typeInto(CharacterTextField *field, const QString &text) { commitInto(field->editor(), text); }
    QString toast()
    {
        // Moves time a little so that a toast just requested can appear. Without a toast, or with
        // other content in it, the result is empty.
        advance(1);
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    // Lets the current toast run out, so the next toast() call cannot read the old message as a
    // new one.
    void closeToasts() { advance(5000); }
    static core::SqlRows rows(const QString &sql)
    {
        return dbtest::run(TBBase(dbtest::unscoped()).rawQuery(sql, {}));
    }
    static void exec(const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql, {})); }
    static QStringList storedPairs()
    {
        QStringList out;
        for (const auto &row : rows(QStringLiteral("SELECT id, characterAId, characterBId, aToBLabel, expunged FROM "
                                                   "book_character_relation ORDER BY id"))) {
            // A row reads like "r1:c0-c1:师妹", with " (erased)" at the end when it is kept only as
            // an erased mark. The label from B to A is not part of it.
            out << QStringLiteral("%1:%2-%3:%4%5")
                       .arg(row.value("id").toString(), row.value("characterAId").toString(),
                            row.value("characterBId").toString(), row.value("aToBLabel").toString(),
                            row.value("expunged").toInt64() ? QStringLiteral(" (erased)") : QString());
        }
        return out;
    }
    // Waits for the projection as well as the loaded flag, since the tests go on to use the
    // panel's characters. Two is the least a single relation brings.
    bool openLoaded(const QString &focus = {})
    {
        BookCharacterRelationDialog::show(QStringLiteral("b1"), focus);
        return waitFor([&] { return logic() && logic()->isLoaded() && panel()->params().projection.characters.size() >= 2; });
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
};

TEST_F(RelationDialogTest, BrowsesTheBooksRelations)
{
    BookCharacterRelationDialog::show(QStringLiteral("b1"));
    ASSERT_TRUE(waitFor([&] { return counter() == QStringLiteral("角色 4/4 · 关系 3/3"); })) << counter().toStdString();
    EXPECT_TRUE(DialogLayer::isShowing(BookCharacterRelationDialog::tag()));
    EXPECT_EQ(panel()->graph()->viewState().layout()->nodes.size(), 4);

    // A tapped character becomes the focus, centred.
    tapCharacter(QStringLiteral("c2"));
    // c2 has r2 with c0 and r3 with c3, so its focused view holds three characters and two
    // relations.
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId == QStringLiteral("c2"); }));
    EXPECT_EQ(counter(), QStringLiteral("角色 3/3 · 关系 2/2"));
    EXPECT_TRUE(panel()->findChild<QLabel *>() != nullptr);
    const auto labels = panel()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("陈风的直接关系"); }));

    // Back to the whole graph.
    QTest::mouseClick(panel()->action(QStringLiteral("返回全图")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId.isEmpty(); }));
    EXPECT_EQ(counter(), QStringLiteral("角色 4/4 · 关系 3/3"));

    // A change elsewhere reloads: a new relation shows up.
    addRelation("r4", "c3", "c4", "邻居", "邻居");
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1")));
    ASSERT_TRUE(waitFor([&] { return counter() == QStringLiteral("角色 5/5 · 关系 4/4"); })) << counter().toStdString();

    // A focused character deleted elsewhere drops the dialog to the whole graph.
    tapCharacter(QStringLiteral("c4"));
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId == QStringLiteral("c4"); }));
    dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(QStringLiteral("c4")));
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1")));
    // Both conditions are awaited together. With c4 gone its relation r4 no longer counts either,
    // which gives 4 and 3 again.
    ASSERT_TRUE(waitFor([&] { return panel()->params().projection.focusCharacterId.isEmpty()
                                     && counter() == QStringLiteral("角色 4/4 · 关系 3/3"); }))
        << counter().toStdString();
}

TEST_F(RelationDialogTest, OpensFocusedAndShoots)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        // The light round opens the whole graph and the dark one opens focused on c0, so one loop
        // covers both ways in.
        BookCharacterRelationDialog::show(QStringLiteral("b1"), dark ? QStringLiteral("c0") : QString());
        // Three characters suit both rounds: c0 with its neighbours c1 and c2, or the four of the
        // whole graph.
        ASSERT_TRUE(waitFor([&] { return panel() && panel()->params().projection.characters.size() >= 3; }));
        EXPECT_EQ(panel()->params().projection.focusCharacterId, dark ? QStringLiteral("c0") : QString());
        advance(400);
        EXPECT_TRUE(window->grab().toImage().save(
            dir + QStringLiteral("/relation_dialog_%1.png").arg(dark ? QStringLiteral("focused_dark") : QStringLiteral("light"))));
        // The dialog must be gone before the next round, which opens it afresh with another focus.
        settle(DialogLayer::dismiss(BookCharacterRelationDialog::tag()));
        advance(400);
    }
    // The theme is shared by the whole process, so it is put back to light for the tests that
    // follow.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}

namespace {

int indexOfRelation(BookCharacterRelationListPanel *list, const QString &id)
{
    // Searches the relations handed to the panel; the tests use the index as a row number. An id
    // that is not listed gives -1.
    const auto &relations = list->params().relations;
    for (int i = 0; i < relations.size(); ++i) {
        if (relations[i].id == id) return i;
    }
    return -1;
}

// Looks only inside the first dialog that carries the tag and has content. A null result is caught
// by the assertion in click().
QWidget *namedIn(const QString &tag, const QString &name)
{
    for (const DialogHandle &h : DialogLayer::dialogs()) {
        if (h.tag() == tag && h.content()) return h.content()->findChild<QWidget *>(name);
    }
    return nullptr;
}

} // namespace

TEST_F(RelationDialogTest, CreatesEditsAndRefusesDuplicatePairs)
{
    ASSERT_TRUE(openLoaded(QStringLiteral("c0")));
    BookCharacterRelationListPanel *list = BookCharacterRelationDialog::openList();
    ASSERT_NE(list, nullptr);
    // Focused on c0, the list holds r1 and r2 but not r3, which joins c2 and c3.
    EXPECT_EQ(list->params().relations.size(), 2);
    EXPECT_EQ(list->window()->findChild<QWidget *>(QStringLiteral("relationForm")), nullptr)
        << "the form is made when it first opens";

    // A new relation while 林远 is focused starts with 林远 on side A; the graph rests.
    click(list->createLink());
    BookCharacterRelationForm *form = BookCharacterRelationDialog::openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->sideBoxText(true), QStringLiteral("林远"));
    EXPECT_EQ(form->sideBoxText(false), QStringLiteral("请选择角色"));
    EXPECT_FALSE(panel()->action(QStringLiteral("搜索角色"))->isEnabled());
    EXPECT_FALSE(panel()->graph()->inputs().interactive);

    // Nothing chosen for B, then a pair that exists the other way round.
    click(form->saveButton());
    EXPECT_EQ(toast(), QStringLiteral("请选择两个不同的角色"));
    closeToasts();
    // c1 and c0 are r1 with its sides swapped, so the check has to ignore direction.
    pick(true, QStringLiteral("c1"));
    pick(false, QStringLiteral("c0"));
    click(form->saveButton());
    EXPECT_EQ(toast(), QStringLiteral("这两个角色已经存在关系"));
    closeToasts();
    ASSERT_NE(BookCharacterRelationDialog::openForm(), nullptr);

    pick(true, QStringLiteral("c3"));
    pick(false, QStringLiteral("c4"));
    // The blanks around the label are typed on purpose: the stored row below must end in exactly
    // ":c3-c4:邻居".
    typeInto(form->aToBField(), QStringLiteral("  邻居 "));
    typeInto(form->descriptionField(), QStringLiteral("同住一条街"));
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return !logic()->isFormOpen(); }));
    const QStringList stored = storedPairs();
    EXPECT_EQ(stored.size(), 4);
    // The new relation's id is not known here, so the row is recognised by its ending.
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const QString &s) { return s.endsWith(QStringLiteral(":c3-c4:邻居")); }))
        << stored.join(' ').toStdString();
    EXPECT_TRUE(panel()->action(QStringLiteral("搜索角色"))->isEnabled());

    // An edited relation keeps its pair (it is no duplicate of itself) ...
    list = BookCharacterRelationDialog::openList();
    clickRow(list->list(), indexOfRelation(list, QStringLiteral("r1")));
    form = BookCharacterRelationDialog::openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->headerText(), QStringLiteral("编辑关系"));
    EXPECT_EQ(form->aToBField()->text(), QStringLiteral("师妹"));
    typeInto(form->aToBField(), QStringLiteral("小师妹"));
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return !logic()->isFormOpen(); }));
    EXPECT_TRUE(storedPairs().contains(QStringLiteral("r1:c0-c1:小师妹")));

    // ... but may not take the pair of another relation, in either direction.
    list = BookCharacterRelationDialog::openList();
    clickRow(list->list(), indexOfRelation(list, QStringLiteral("r1")));
    // c2 and c0 are the pair of r2 turned round. Unlike the save before, this one clashes with a
    // different row, and r1 must stay as it was stored.
    pick(true, QStringLiteral("c2"));
    pick(false, QStringLiteral("c0"));
    click(BookCharacterRelationDialog::openForm()->saveButton());
    EXPECT_EQ(toast(), QStringLiteral("这两个角色已经存在关系"));
    EXPECT_TRUE(storedPairs().contains(QStringLiteral("r1:c0-c1:小师妹")));
}

TEST_F(RelationDialogTest, DeletingTheOpenRelationClosesTheForm)
{
    // r2 was uploaded once: it is marked erased for sync; r3 never was: its row goes.
    exec(QStringLiteral("UPDATE book_character_relation SET usn=5 WHERE id='r2'"));
    ASSERT_TRUE(openLoaded());
    // r3 is confirmed by the button and r2 by the Enter key, so both ways of confirming are
    // covered.
    for (const QString id : {QStringLiteral("r3"), QStringLiteral("r2")}) {
        BookCharacterRelationListPanel *list = BookCharacterRelationDialog::openList();
        ASSERT_NE(list, nullptr);
        clickRow(list->list(), indexOfRelation(list, id));
        BookCharacterRelationForm *form = BookCharacterRelationDialog::openForm();
        ASSERT_NE(form, nullptr);
        click(form->deleteLink());
        // The tag contains the relation's identity, so the confirmation looked for is the one for
        // this relation.
        const QString tag = BookCharacterRelationDialog::deleteTag(id);
        ASSERT_TRUE(DialogLayer::isShowing(tag));
        advance(300);
        if (id == QStringLiteral("r3")) {
            click(namedIn(tag, QStringLiteral("relationDeleteConfirm")));
        } else {
            // Enter confirms.
            QWidget *confirmation = nullptr;
            for (const DialogHandle &h : DialogLayer::dialogs()) {
                if (h.tag() == tag) confirmation = h.content();
            }
            ASSERT_NE(confirmation, nullptr);
            // The key goes to the widget that has the focus, as a real key press would; the
            // dialog's content is only the fallback.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : confirmation, Qt::Key_Return);
        }
        // Deleting must close two things, the confirmation and the form of the relation that no
        // longer exists.
        ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(tag) && !logic()->isFormOpen(); })) << id.toStdString();
    }
    EXPECT_EQ(storedPairs(), (QStringList{"r1:c0-c1:师妹", "r2:c0-c2:挚友 (erased)"}));
    // Only r1 is left to draw, with c0 and c1. The erased r2 is still in the table but no longer
    // counts.
    EXPECT_EQ(counter(), QStringLiteral("角色 2/2 · 关系 1/1"));
}

TEST_F(RelationDialogTest, AFailedWriteGivesTheFormBackWithItsText)
{
    // Only inserts are refused, so loading works and the failure comes at the moment of saving.
    exec(QStringLiteral("CREATE TRIGGER relation_refused BEFORE INSERT ON book_character_relation "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    ASSERT_TRUE(openLoaded());
    click(BookCharacterRelationDialog::openList()->createLink());
    BookCharacterRelationForm *form = BookCharacterRelationDialog::openForm();
    pick(true, QStringLiteral("c3"));
    pick(false, QStringLiteral("c4"));
    typeInto(form->aToBField(), QStringLiteral("邻居"));
    click(form->saveButton());
    // The write ends on the database thread, so the toast is polled for and not read once.
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("保存失败，请稍后重试"); }));
    EXPECT_TRUE(logic()->isFormOpen());
    EXPECT_FALSE(logic()->isSaving());
    // The form is fetched again before its state is checked. It must be usable and still hold the
    // typed label.
    form = BookCharacterRelationDialog::openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->saveButton()->isEnabled());
    EXPECT_TRUE(form->aToBField()->isEnabled());
    EXPECT_EQ(form->aToBField()->text(), QStringLiteral("邻居"));
    closeToasts();

    exec(QStringLiteral("DROP TRIGGER relation_refused"));
    // Saves again without retyping anything: the chosen characters and the label have to have
    // survived the failure. Three relations plus this one make 4.
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return !logic()->isFormOpen(); }));
    EXPECT_EQ(storedPairs().size(), 4);

    // A relation that sync replaced meanwhile: no row changes, the form stays.
    BookCharacterRelationListPanel *list = BookCharacterRelationDialog::openList();
    clickRow(list->list(), indexOfRelation(list, QStringLiteral("r1")));
    // No event is fired, so the open form does not learn of the deletion. Its update then matches
    // no row, which is reported with a message different from that of a failed write.
    exec(QStringLiteral("DELETE FROM book_character_relation WHERE id='r1'"));
    form = BookCharacterRelationDialog::openForm();
    typeInto(form->aToBField(), QStringLiteral("小师妹"));
    click(form->saveButton());
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("关系数据已在同步中更新，请重新打开后再编辑"); }));
    EXPECT_TRUE(logic()->isFormOpen());
    EXPECT_FALSE(logic()->isSaving());
    EXPECT_EQ(BookCharacterRelationDialog::openForm()->aToBField()->text(), QStringLiteral("小师妹"));
}

TEST_F(RelationDialogTest, AnIdentityRepairKeepsFocusSidesAndTheOpenForm)
{
    ASSERT_TRUE(openLoaded(QStringLiteral("c2")));
    BookCharacterRelationListPanel *list = BookCharacterRelationDialog::openList();
    clickRow(list->list(), indexOfRelation(list, QStringLiteral("r3")));
    ASSERT_NE(BookCharacterRelationDialog::openForm(), nullptr);
    // Typed but not saved, so this text exists only in the form. It must come through the change
    // of ids and reach the database at the end.
    typeInto(BookCharacterRelationDialog::openForm()->bToAField(), QStringLiteral("死对头"));

    // Sync gave 陈风 and the relation new ids.
    exec(QStringLiteral("UPDATE book_character SET id='c9' WHERE id='c2'"));
    // c2 is side A of r3 and side B of r2, so both columns need the new id or one relation would
    // point to a character that is gone.
    exec(QStringLiteral("UPDATE book_character_relation SET characterAId='c9' WHERE characterAId='c2'"));
    exec(QStringLiteral("UPDATE book_character_relation SET characterBId='c9' WHERE characterBId='c2'"));
    exec(QStringLiteral("UPDATE book_character_relation SET id='r9' WHERE id='r3'"));
    // Maps old ids to new ones for each kind of record. The tables were changed by hand above, and
    // publishing this result is what tells the open dialog about it.
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    byKind.insert(QStringLiteral("character"), {{QStringLiteral("c2"), QStringLiteral("c9")}});
    byKind.insert(QStringLiteral("characterRelation"), {{QStringLiteral("r3"), QStringLiteral("r9")}});
    dbtest::run(SyncUtil::instance()._publishIdentityRepair(SyncIdentityRepairResult(byKind), WriterSession::capture()));
    ASSERT_TRUE(waitFor([&] { return logic()->focusCharacterId() == QStringLiteral("c9"); }));
    advance(50);
    // What was loaded for the old focus has to be filed under the new id, with nothing left under
    // c2.
    EXPECT_TRUE(logic()->batchByFocus().contains(QStringLiteral("c9")));
    EXPECT_FALSE(logic()->batchByFocus().contains(QStringLiteral("c2")));
    // Side A of the open form was c2. The id under edit moves from r3 to r9 too, since a save
    // under the old id would find no row.
    EXPECT_EQ(logic()->characterAId(), QStringLiteral("c9"));
    ASSERT_TRUE(logic()->editingRelation().has_value());
    EXPECT_EQ(logic()->editingRelation()->id, QStringLiteral("r9"));
    BookCharacterRelationForm *form = BookCharacterRelationDialog::openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->sideBoxText(true), QStringLiteral("陈风"));
    EXPECT_EQ(form->bToAField()->text(), QStringLiteral("死对头"));
    // The numbers are those of c2 before the repair: c9 with c0 and c3, joined by two relations.
    EXPECT_EQ(counter(), QStringLiteral("角色 3/3 · 关系 2/2"));

    // A character removed elsewhere leaves its side of the open form.
    dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(QStringLiteral("c3")));
    eventBus.fire(CharacterDataChangedEvent(QStringLiteral("b1")));
    ASSERT_TRUE(waitFor([&] { return logic()->characterBId().isEmpty(); }));
    EXPECT_EQ(BookCharacterRelationDialog::openForm()->sideBoxText(false), QStringLiteral("请选择角色"));

    // Saved under the new ids.
    pick(false, QStringLiteral("c4"));
    click(BookCharacterRelationDialog::openForm()->saveButton());
    ASSERT_TRUE(waitFor([&] { return !logic()->isFormOpen(); }));
    // The label 宿敌 was never touched in the form, so it must be saved along with the new side B.
    EXPECT_TRUE(storedPairs().contains(QStringLiteral("r9:c9-c4:宿敌")));
    // storedPairs() leaves out the label from B to A, so the text typed before the repair is read
    // on its own.
    const auto row = rows(QStringLiteral("SELECT bToALabel FROM book_character_relation WHERE id='r9'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].value("bToALabel").toString(), QStringLiteral("死对头"));
}

TEST_F(RelationDialogTest, SearchFocusesACharacterAndANarrowDialogShowsTheGraph)
{
    window->resize(760, 860);
    host->resize(window->size());
    PcScreenUtil::instance().setWindowSize(window->size());
    ASSERT_TRUE(openLoaded());
    ASSERT_NE(BookCharacterRelationDialog::openTabs(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_FALSE(panel()->action(QStringLiteral("扩大图区域"))->isVisible());

    click(panel()->action(QStringLiteral("搜索角色")));
    BookCharacterSelectorPanel *selector = BookCharacterRelationDialog::openSelector();
    ASSERT_NE(selector, nullptr);
    // In the narrow arrangement there is room for one pane: the selector takes the place of the
    // graph until a character is chosen.
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(selector->isVisible());
    commitInto(selector->searchField()->lineEdit(), QStringLiteral("王"));
    // Of the five names only 王山 contains 王, so row 0 is c4.
    ASSERT_EQ(selector->shown().size(), 1);
    clickRow(selector->list(), 0);
    ASSERT_TRUE(waitFor([&] { return logic()->focusCharacterId() == QStringLiteral("c4") && panel()->isVisible(); }));
    advance(50);
    BookCharacterRelationGraph *graph = panel()->graph();
    // Maps the node's centre through the view transform and compares it with the middle of the
    // widget; a difference of up to 2 is allowed.
    const QPointF centre = graph->viewState().transform().map(graph->viewState().layout()->node(QStringLiteral("c4"))->rect.center());
    EXPECT_NEAR(centre.x(), graph->width() / 2.0, 2);
    EXPECT_NEAR(centre.y(), graph->height() / 2.0, 2);
    EXPECT_EQ(BookCharacterRelationDialog::openSelector(), nullptr);

    // The unrelated entry lists 王山 alone once it is the focus... and the whole cast
    // from the whole graph.
    click(panel()->action(QStringLiteral("返回全图")));
    ASSERT_TRUE(waitFor([&] { return logic()->focusCharacterId().isEmpty(); }));
    // The action is looked up by its full text, so this also checks the number in it: c4 is the
    // only character without a relation.
    click(panel()->action(QStringLiteral("未建立关系（1）")));
    selector = BookCharacterRelationDialog::openSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(graphIdsOf(selector->shown()), QStringList{"c4"});
}

TEST_F(RelationDialogTest, TheGraphGrowsIntoTheWholeDialog)
{
    ASSERT_TRUE(openLoaded());
    // The dialog opened last is the relation dialog. Its width is noted before expanding, to
    // compare with both later states.
    QWidget *frame = DialogLayer::dialogs().last().content();
    const int width = frame->width();
    EXPECT_EQ(BookCharacterRelationDialog::openTabs(), nullptr);
    click(panel()->action(QStringLiteral("扩大图区域")));
    ASSERT_TRUE(waitFor([&] { return logic()->isGraphExpanded(); }));
    advance(50);
    EXPECT_EQ(BookCharacterRelationDialog::openList(), nullptr);
    EXPECT_GT(frame->width(), width);
    // The frame widens and the list goes away, so the graph alone must take more than half of the
    // former dialog width.
    EXPECT_GT(panel()->width(), width / 2);
    // Opening the form brings the pane back.
    click(panel()->action(QStringLiteral("恢复关系列表")));
    advance(50);
    EXPECT_NE(BookCharacterRelationDialog::openList(), nullptr);
    // Restoring has to return to exactly the width noted at the start, not just to something
    // narrower.
    EXPECT_EQ(frame->width(), width);
}

TEST_F(RelationDialogTest, ScreensInBothThemes)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto shoot = [&](const QString &name) {
        advance(400);
        // Delivers the events still queued after the wait, so pending layout and paint requests
        // are handled before the window is grabbed.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/relation_dialog_%1.png").arg(name)));
    };
    for (bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Set again in each round, because the narrow half of the previous round left the window
        // at 760.
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        ASSERT_TRUE(openLoaded(QStringLiteral("c0")));
        BookCharacterRelationListPanel *list = BookCharacterRelationDialog::openList();
        shoot(QStringLiteral("wide_list_") + theme);
        clickRow(list->list(), indexOfRelation(list, QStringLiteral("r1")));
        shoot(QStringLiteral("wide_form_") + theme);
        // Opens the selector for side B, so the picture shows it while a form is being filled in.
        click(BookCharacterRelationDialog::openForm()->sideBox(false));
        shoot(QStringLiteral("pick_selector_") + theme);
        // Ends the form, and the selection begun in it, before the graph is expanded for the next
        // picture.
        logic()->closeForm();
        click(panel()->action(QStringLiteral("扩大图区域")));
        shoot(QStringLiteral("expanded_") + theme);
        // The dialog is closed before the window shrinks, so the narrow pictures show one opened
        // at that size.
        settle(DialogLayer::dismiss(BookCharacterRelationDialog::tag()));
        advance(400);

        window->resize(760, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        ASSERT_TRUE(openLoaded());
        shoot(QStringLiteral("narrow_graph_") + theme);
        click(BookCharacterRelationDialog::openTabs()->findChild<QWidget *>(QStringLiteral("关系列表")));
        shoot(QStringLiteral("narrow_list_") + theme);
        // Goes back to the graph tab first, because the search is started from an action of the
        // graph panel.
        click(BookCharacterRelationDialog::openTabs()->findChild<QWidget *>(QStringLiteral("关系图")));
        click(panel()->action(QStringLiteral("搜索角色")));
        shoot(QStringLiteral("narrow_search_") + theme);
        settle(DialogLayer::dismiss(BookCharacterRelationDialog::tag()));
        advance(400);
    }
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
