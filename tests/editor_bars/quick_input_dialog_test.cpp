// The phrase dialog of a running editor on its real database: what the stored value
// shows, the limits of the entry and the whole list, edits, deletes and drags of equal
// phrases, writes that fail, the queue it shares with the bottom bar, and repaired ids.

#include "editor_bars_fixture.h"
#include "uikit/ui_fixture.h"

#include "data/local/mapper/tb_book.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "pages/book/bars/editor_bottom_bar_widget.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/quick_input/book_quick_input_dialog.h"
#include "pages/book/quick_input/book_quick_input_logic.h"
#include "pages/book/quick_input/quick_input_list_widget.h"
#include "pages/book/random_name/editor_random_name_dialog.h"
#include "pages/book/sensitive/editor_detect_sensitive_dialog.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"

#include <QLineEdit>

namespace {

using namespace editorbars;

// Runs the dialog's logic against the real table through a store that counts writes and can make
// them fail, so stored() shows what truly reached the database. The counters and failure switches
// belong to the fixture and are shared by every logic a test makes; a test sets them back before
// the step it measures.
class QuickInputDialogTest : public EditorBarsTest {
protected:
    // Writes straight to the table, past the logic's checks and the write counter, so a test can
    // store what addText() would refuse. The split keeps empty parts: "a;" becomes "a" and an
    // empty string.
    void setPhrasesValue(const QString &value)
    {
        // Joined again by ";": the stored value is `value` as given.
        run(TBBook(session()).updateBookQuickInputList(QStringLiteral("b1"), value.split(QLatin1Char(';'))));
    }
    QString stored() { return liveBook(QStringLiteral("b1")).quickInput; }

    // A logic over the real table whose writes the test can fail or count.
    std::shared_ptr<BookQuickInputLogic> logicFor(const QString &bookId = QStringLiteral("b1"))
    {
        BookQuickInputLogic::Store store{
            .read = [](QString id) { return TBBook(WriterSession::capture()).findBookQuickInputList(std::move(id)); },
            .write = [this](QString id, QStringList phrases) -> QCoro::Task<qint64> {
                // Counted before either failure, so a failed write still counts as tried, and a
                // count of 0 means the logic never reached the store.
                ++writes;
                // A write can fail in two ways, by throwing or by quietly reporting that no row
                // changed; the logic has to treat both as a failure.
                if (failWrite) throw StateError(QStringLiteral("磁盘已满"));
                if (zeroRows) co_return 0;
                // The id and the phrases are by-value parameters, so the coroutine's frame keeps
                // them alive while this write is suspended.
                QCoro::Task<qint64> writing = TBBook(WriterSession::capture()).updateBookQuickInputList(id, phrases);
                co_return co_await std::move(writing);
            }};
        // The queue is taken as it is at this moment: a test that wants another one must assign it
        // before calling logicFor(). The callback stands in for the editor's reload and only
        // counts.
        auto logic = std::make_shared<BookQuickInputLogic>(bookId, [this] { ++saves; }, queue, store);
        // Loaded to the end before it is returned, so callers can use rows() and their keys at
        // once.
        run(logic->load());
        return logic;
    }

    QStringList rowsOf(const BookQuickInputLogic &logic) { return logic.texts(); }

    // A new mutex for each test, so writes here wait for nobody else unless the test puts the
    // shared queue in its place.
    std::shared_ptr<core::AsyncMutex> queue = std::make_shared<core::AsyncMutex>();
    int writes = 0;
    int saves = 0;
    bool failWrite = false;
    bool zeroRows = false;
};

} // namespace

// Goes from reading to writing: how stored text turns into rows, which entries are refused without
// touching the store, where the size limit lies, and what deleting the last row leaves.
TEST_F(QuickInputDialogTest, StoredValuesBecomeRowsAndChangesAreRefusedOrStored)
{
    const struct {
        const char *name;
        QString value;
        QStringList rows;
    } shown[] = {
        {"a trailing separator is an empty last row", QStringLiteral("a;"), {QStringLiteral("a"), QString()}},
        {"a blank value is no row", QStringLiteral("   "), {}},
        {"an empty value is no row", QString(), {}},
        {"equal phrases are two rows", QStringLiteral("x;x;y"), {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")}},
    };
    for (const auto &c : shown) {
        setPhrasesValue(c.value);
        EXPECT_EQ(rowsOf(*logicFor()), c.rows) << c.name;
    }

    setPhrasesValue(QStringLiteral("甲"));
    auto logic = logicFor();
    writes = 0;
    const struct {
        const char *name;
        QString text;
        QString toast;
    } refused[] = {
        {"the separator", QStringLiteral("乙;丙"), QStringLiteral("快捷输入不能包含“;”")},
        {"blank", QStringLiteral("   "), QString()},
        {"empty", QString(), QString()},
    };
    for (const auto &c : refused) {
        run(logic->addText(c.text));
        // Blank and empty entries have no text to look for; for them the test checks only that
        // nothing was written.
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(toastShows(c.toast)) << c.name;
        }
        EXPECT_EQ(writes, 0) << c.name;
        EXPECT_EQ(stored(), QStringLiteral("甲")) << c.name;
    }

    // 65535 UTF-8 bytes at most, unless the list is already larger.
    setPhrasesValue(QString(65530, QLatin1Char('a')));
    // The table was changed behind the logic's back, so a new one is made to load the new value;
    // the old one would still hold the earlier rows and keys.
    logic = logicFor();
    // The stored 65530 bytes, one separator and six letters make 65537, two over the limit. Four
    // letters would have come to 65535 exactly.
    run(logic->addText(QStringLiteral("abcdef")));
    EXPECT_TRUE(toastShows(QStringLiteral("快捷输入超过存储容量，原文未被截断")));
    EXPECT_EQ(stored().size(), 65530);
    setPhrasesValue(QString(70000, QLatin1Char('a')) + QStringLiteral(";b"));
    logic = logicFor();
    // The list holds 70002 bytes before and after, as "b" and "c" are one byte each. Refusing by
    // size alone would leave the author unable to edit such a list at all.
    run(logic->modifyText(logic->rows().last().key, QStringLiteral("c")));
    EXPECT_EQ(stored().right(2), QStringLiteral(";c")) << "a list already over the limit may change without growing";

    // Deleting the last phrase stores an empty value and reloads the editor's strip.
    setPhrasesValue(QStringLiteral("唯一"));
    logic = logicFor();
    saves = 0;
    run(logic->deleteText(logic->rows().first().key));
    // Qt treats a null and an empty string as equal, so either form of the stored value passes.
    EXPECT_EQ(stored(), QString());
    EXPECT_TRUE(logic->rows().isEmpty());
    EXPECT_EQ(saves, 1);
}

// First the order of equal phrases, in memory and then in the table, and after that the failed
// writes, which start from the order the drags stored.
TEST_F(QuickInputDialogTest, EqualPhrasesDragAndFailedWritesSaySo)
{
    setPhrasesValue(QStringLiteral("x;x;y"));
    auto logic = logicFor();
    // Either of the equal rows can be dragged: each has its own key.
    const auto rows = logic->rows();
    EXPECT_NE(rows[0].key, rows[1].key);
    // The rows were copied before the first drag, so rows[0], rows[1] and rows[2] go on naming the
    // first x, the second x and y. The second x moved to y's place gives x, y, x; the first x
    // moved to y's new place gives y, x, x.
    EXPECT_TRUE(logic->reorder(rows[1].key, rows[2].key));
    EXPECT_EQ(rowsOf(*logic), (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}));
    EXPECT_TRUE(logic->reorder(rows[0].key, rows[2].key));
    EXPECT_EQ(rowsOf(*logic), (QStringList{QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("x")}));
    // Dropping a row on itself changes nothing and says so by returning false.
    EXPECT_FALSE(logic->reorder(rows[0].key, rows[0].key));
    run(logic->reorderDone());
    EXPECT_EQ(stored(), QStringLiteral("y;x;x"));

    // The first pass throws and the second reports zero rows. Both must show the same text, skip
    // the reload callback, and leave the table and the three rows as they were, without the phrase
    // that was not stored.
    for (const bool thrown : {true, false}) {
        failWrite = thrown;
        zeroRows = !thrown;
        saves = 0;
        run(logic->addText(QStringLiteral("新")));
        EXPECT_TRUE(toastShows(QString::fromUtf8(BookQuickInputLogic::kSaveFailedText))) << thrown;
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(stored(), QStringLiteral("y;x;x"));
        EXPECT_EQ(rowsOf(*logic).size(), 3);
        // Gives this toast time to go before the next pass looks for the same text.
        advance(3000);
    }
}

TEST_F(QuickInputDialogTest, TheBarAndTheDialogShareOneQueueAndRepairedIdsAreFollowed)
{
    setPhrasesValue(QStringLiteral("甲"));
    openEditor();
    auto editor = Get::find<BookEditorLogic>();
    // Has to come before logicFor(), which hands the queue on. With the fixture's private mutex
    // the dialog's write would not wait for the bar's.
    queue = BookQuickInputLogic::sharedQueue();
    auto logic = logicFor();
    // Both started before either has written: both phrases are stored.
    uitest::Tracked fromBar(editor->addQuickInputText(QStringLiteral("乙")));
    uitest::Tracked fromDialog(logic->addText(QStringLiteral("丙")));
    ASSERT_TRUE(pump([&] { return fromBar.done() && fromDialog.done(); }));
    pump();
    // If both had read the list before either wrote, the later write would replace the earlier one
    // and leave only 甲;乙 or 甲;丙. Reading and writing under one lock keeps all three.
    EXPECT_EQ(stored(), QStringLiteral("甲;乙;丙"));
    // The dialog's rows include 乙, which it did not add itself, so it took up the list as it stood
    // when its turn came.
    EXPECT_EQ(rowsOf(*logic), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    run(editor->getQuickInputList());
    EXPECT_EQ(editor->quickInputList().size(), 3);

    // A sync repair gives the book a new id while the dialog is open.
    seedBook(QStringLiteral("b9"), QStringLiteral("长夜行"));
    QObject owner;
    logic->listenForIdentityRepairs(&owner);
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    // Keyed by kind of record, then from the old id to the new one.
    byKind.insert(QStringLiteral("book"), {{QStringLiteral("b1"), QStringLiteral("b9")}});
    run(SyncUtil::instance()._publishIdentityRepair(SyncIdentityRepairResult(byKind), WriterSession::capture()));
    // The logic that is already open changes its id in place; the test does not make or load
    // another one.
    EXPECT_EQ(logic->bookId(), QStringLiteral("b9"));
    run(logic->deleteText(logic->rows().first().key));
    EXPECT_EQ(liveBook(QStringLiteral("b9")).quickInput, QString()) << "b9 had no phrases: the dialog's list went there";
}

// Opens the dialogs from the bars in both appearances. The entry is tested only in the light pass,
// which adds a phrase that the dark pass then finds.
TEST_F(QuickInputDialogTest, BothEntriesOpenTheirDialogsAndTheEntryKeepsItsLimit)
{
    setPhrasesValue(QStringLiteral("风起云涌;江湖夜雨十年灯;桃李春风一杯酒"));
    openEditor();
    for (const bool dark : {false, true}) {
        // The appearance is answered from this pass's flag and writes are dropped, so the test
        // leaves no stored setting behind.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        pageWidget<EditorBottomBarWidget>()->showBookQuickInputDialog();
        ASSERT_TRUE(pump([&] { return DialogLayer::isShowing(QString::fromLatin1(BookQuickInputDialog::kTag)); }));
        advance(400);
        auto *panel = dynamic_cast<BookQuickInputPanel *>(DialogLayer::find(QString::fromLatin1(BookQuickInputDialog::kTag)).content());
        ASSERT_NE(panel, nullptr);
        // Three phrases come from the setup; the dark pass sees four because the light one stored
        // 新句.
        ASSERT_TRUE(pump([&] { return panel->logic().rows().size() == (dark ? 4 : 3); }));
        advance(100);
        window->grab().save(shotPath(dark ? QStringLiteral("quick_input_dark") : QStringLiteral("quick_input_light")));

        if (!dark) {
            // 20 visible characters: an emoji sequence counts one, the 21st is refused.
            QLineEdit *field = panel->entryField();
            field->setFocus();
            // Nineteen characters and the family emoji make the 20 that are allowed. The emoji is
            // three symbols joined by two joiners, 8 UTF-16 units, so the text is 27 units long
            // and a limit on units would have cut it.
            field->insert(QString(19, QChar(0x5B57)) + QStringLiteral("👨‍👩‍👧"));
            EXPECT_EQ(field->text(), QString(19, QChar(0x5B57)) + QStringLiteral("👨‍👩‍👧"));
            field->insert(QStringLiteral("字"));
            EXPECT_EQ(field->text().size(), 19 + QStringLiteral("👨‍👩‍👧").size());
            field->clear();
            // Enter on an empty field writes nothing.
            const QString before = stored();
            QTest::keyClick(field, Qt::Key_Return);
            pump();
            EXPECT_EQ(stored(), before);
            field->insert(QStringLiteral("新句"));
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_TRUE(pump([&] { return stored().endsWith(QStringLiteral(";新句")); }));
            EXPECT_TRUE(field->text().isEmpty());
            // The test does not reload the editor's list here: storing a phrase in the dialog has
            // to bring it to the bar by itself.
            ASSERT_TRUE(pump([&] { return Get::find<BookEditorLogic>()->quickInputList().size() == 4; }));
        }
        // Escape closes it.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        advance(400);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(BookQuickInputDialog::kTag)));

        // The top bar's "敏感词" opens its dialog.
        topBar()->tapTile(EditorTopBarWidget::sensitive);
        advance(400);
        EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorDetectSensitiveDialog::kTag)));
        // Closed before the next tile is tapped, so each dialog is opened from a bare editor.
        run(DialogLayer::dismissAll(false));
        advance(300);
        // And "随机取名" its own.
        topBar()->tapTile(EditorTopBarWidget::randomName);
        advance(400);
        EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditorRandomNameDialog::kTag)));
        run(DialogLayer::dismissAll(false));
        advance(500);
    }
    // The store is set for the whole process, so a light one is left for the tests that follow.
    ThemeUtil::setAppearanceStore([] { return false; }, [](bool) -> QCoro::Task<> { co_return; });
}
