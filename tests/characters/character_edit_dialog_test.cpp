// The character card dialog on a real database: opening ids for attributes, trimming,
// limits, new sorts and the default colour, one store for a double save, cancelling,
// identity repair, a row replaced by sync, a save that writes only what changed onto
// the row as stored now, the trash (and a failed trash move), the list
// editors' edge cases, outline binding and creation, groups and colours; screenshots in
// both themes.

#include "relation_graph_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/hive_util.h"
#include "database/db_test_support.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/card/book_character_pickers.h"
#include "pages/book/characters/card/character_profile_content.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QTest>

using namespace relationgraph;

namespace {

// Joins whole copies of the unit, so a one-character unit gives a string of exactly that many
// characters, as the length-limit tests need. Zero or a negative count gives an empty string.
QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// A stored string comes back as it is and another type through dump(), so the number 1 reads as
// "1" and the boolean false as "false". A missing key gives an empty string, which a test can't
// tell from a stored empty one.
QString jsonOf(const core::Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

} // namespace

// The tests drive the card through its logic object or by clicks on named parts, then read the row
// back from the database, so a check sees the stored state and not the card's own copy. The tag
// ties the helpers together: open() sets it, and part() and most dismissals use it to find the
// card.
class CharacterEditDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        // The account source is installed once the UI fixture is up, before a test touches a
        // mapper or opens a card. TearDown removes it last.
        account = dbtest::installAccount();
    }
    void TearDown() override
    {
        // Dialogs are closed first, while the window and the account source still exist. The
        // source is uninstalled at the end so that the next test does not inherit it.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    // Reads the row again after the insert, so the caller holds the entity as the database returns
    // it and can change and update it from there.
    static BookCharacterEntity stored(const QString &id, const QString &name, qint64 sort = 1)
    {
        BookCharacterEntity c = graphCharacter(id, name, sort);
        c.bookId = QStringLiteral("b1");
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        return *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(id));
    }
    // An outline is a row of the chapter table with type 5, the same type the card's own
    // createOutline() is expected to store. The returned entity is the one passed in, not a reread
    // row.
    static ChapterEntity outline(const QString &id, const QString &title, qint64 sort)
    {
        ChapterEntity o;
        o.id = id;
        o.bookId = QStringLiteral("b1");
        o.title = title;
        o.type = 5;
        o.sort = sort;
        dbtest::run(TBChapter(dbtest::unscoped()).createChapter(o));
        return o;
    }
    // Runs SQL past the character and chapter methods of the mappers. The tests use it to play a
    // change made by sync under an open card, or to install a trigger that makes a later write
    // fail.
    static void exec(const QString &sql) { dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(sql, {})); }
    // The row must exist, because the optional is dereferenced directly. A test that has deleted
    // the row checks the card's logic instead.
    static BookCharacterEntity reread(const QString &id) { return *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(id)); }
    // The database answers from its own thread: virtual time moves on while real time
    // lets it finish.
    bool waitFor(const std::function<bool()> &done)
    {
        // Time moves before the condition is tested, so a condition that already holds still costs
        // one step of 16.
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // Opens the card as the catalogue would and waits for it.
    std::shared_ptr<BookCharacterEditDialogLogic> open(std::optional<BookCharacterEntity> character, bool editing = true)
    {
        // An existing character's tag ends in its id at opening, a new one's in "new". It must
        // equal the tag the dialog gives itself, since the logic and the parts are looked up by
        // it.
        tag = QStringLiteral("book-character-edit-") + (character ? character->id : QStringLiteral("new"));
        // Detached, so that the test gets control back while the card is still on screen. The
        // callback counts the saves the card reports.
        core::spawnDetached(BookCharacterEditDialog::openForBook(QStringLiteral("b1"), character, editing, [this] { ++saved; }),
                            QStringLiteral("test"));
        waitFor([&] { return BookCharacterEditDialog::openLogic(tag) != nullptr; });
        // Gives the opening time to finish before a test clicks. If the card never appeared, the
        // lookup below returns null, which the callers catch with ASSERT_TRUE.
        advance(300);
        return BookCharacterEditDialog::openLogic(tag);
    }
    bool persist(const std::shared_ptr<BookCharacterEditDialogLogic> &logic)
    {
        // The result is shared with the coroutine, so it stays valid even if the wait runs out
        // first. In that case the function returns false, the same as for a refused save.
        auto result = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and gets its state as parameters: a coroutine copies
        // parameters into its frame, while captures live in the closure object, which is gone once
        // this statement ends.
        core::spawnDetached([](std::shared_ptr<BookCharacterEditDialogLogic> l, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await l->persistCharacter();
        }(logic, result),
                            QStringLiteral("test"));
        waitFor([&] { return result->has_value(); });
        return result->value_or(false);
    }
    QString toast()
    {
        advance(1);
        // The cast gives null when the current toast is absent or holds other content, so "no
        // message" reads as an empty string and a comparison with an expected text simply fails.
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    // Moves time far enough for the message on screen to go, so that the next toast() can't match
    // an old one.
    void closeToasts() { advance(5000); }
    void click(QWidget *w)
    {
        // ASSERT_NE leaves this helper only, not the calling test. A part that is not found is
        // recorded as a failure and the test runs on without the click.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        advance(0);
    }
    QWidget *part(const QString &name) const { return BookCharacterEditDialog::openPart(tag, name); }
    // Reaches into dialogs other than the card, such as the confirmations stacked on it, whose
    // tags extend the card's tag. Returns null when the dialog is not open or has no such child,
    // which click() then reports.
    QWidget *inDialog(const QString &dialogTag, const QString &name) const
    {
        for (const DialogHandle &h : DialogLayer::dialogs()) {
            if (h.tag() == dialogTag && h.content()) return h.content()->findChild<QWidget *>(name);
        }
        return nullptr;
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    QString tag;
    // Counts over the whole test and is not reset by open(), so a test that opens several cards
    // sees their sum.
    int saved = 0;
};

// Attributes stored without an id get one when the card opens, and the over-length rule compares
// each value with the opening value of the same id. Without stable ids a long value from older
// data could not be told from a newly typed one.
TEST_F(CharacterEditDialogTest, AttributesGetIdsAtOpeningAndKeepTheirOpeningValuesById)
{
    BookCharacterEntity c = graphCharacter("c1", "林远", 1);
    c.bookId = QStringLiteral("b1");
    // Neither attribute has an id. The first value has 510 characters, over the limit of 500, and
    // the second carries a sort of 9 that does not match its position.
    c.attributesJson = QStringLiteral("[{\"name\":\"身高\",\"value\":\"%1\"},{\"name\":\"年龄\",\"value\":\"十八\",\"sort\":9}]")
                           .arg(repeated(QStringLiteral("高"), 510));
    dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
    auto logic = open(reread("c1"));
    ASSERT_TRUE(logic);
    ASSERT_EQ(logic->attributes().size(), 2);
    const QString heightId = jsonOf(logic->attributes()[0], "id");
    EXPECT_EQ(heightId.size(), 32);
    EXPECT_NE(jsonOf(logic->attributes()[1], "id"), heightId);

    // The over-long stored value may be saved unchanged.
    ASSERT_TRUE(persist(logic));
    const QList<core::Json> storedAttributes = reread("c1").attributes();
    ASSERT_EQ(storedAttributes.size(), 2);
    EXPECT_EQ(jsonOf(storedAttributes[0], "id"), heightId);
    // The sort is rewritten from the position in the list: the second attribute comes in with 9
    // and is stored with 1. The missing input type is filled in as "single".
    EXPECT_EQ(jsonOf(storedAttributes[1], "sort"), QStringLiteral("1"));
    EXPECT_EQ(jsonOf(storedAttributes[1], "inputType"), QStringLiteral("single"));

    // Reopened, the value is found by id: unchanged passes, longer is refused.
    settle(DialogLayer::dismiss(tag));
    logic = open(reread("c1"));
    EXPECT_EQ(jsonOf(logic->attributes()[0], "id"), heightId);
    // 511 characters differ from the stored 510, so the exemption for an unchanged value no longer
    // applies and the limit of 500 is enforced.
    logic->setAttributeValue(heightId, repeated(QStringLiteral("高"), 511));
    EXPECT_FALSE(persist(logic));
    EXPECT_EQ(toast(), QStringLiteral("属性「身高」的内容最多500个可见字符"));
}

TEST_F(CharacterEditDialogTest, NewCharactersAreTrimmedSortedAfterTheTrashAndColouredByDefault)
{
    // The only other character sits in the trash with sort 7. The new one is expected at 8, so
    // trashed rows count when the next sort is chosen, and restoring one can't clash with it.
    BookCharacterEntity trashed = stored("old", "旧角色", 7);
    dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(trashed.id));
    auto logic = open(std::nullopt);
    ASSERT_TRUE(logic);
    EXPECT_EQ(logic->title(), QStringLiteral("新建角色"));
    EXPECT_EQ(logic->color(), QStringLiteral("#5B8FF9"));

    // A name of blanks alone is empty after trimming, so the save is refused before anything is
    // stored.
    logic->setName(QStringLiteral("   "));
    EXPECT_FALSE(persist(logic));
    EXPECT_EQ(toast(), QStringLiteral("请输入角色名字"));
    closeToasts();

    logic->setName(QStringLiteral("  林远 "));
    logic->setSummary(QStringLiteral(" 少年剑客 "));
    // Tags, aliases and attribute values keep their outer blanks, as the checks on the stored row
    // show. Trimming at save applies to the name and the summary.
    logic->addTag(QStringLiteral(" 主角 "));
    logic->addAlias(QStringLiteral(" 远哥"));
    logic->addAttribute(QStringLiteral("身高"));
    const QString id = jsonOf(logic->attributes()[0], "id");
    logic->setAttributeValue(id, QStringLiteral(" 一米八 "));
    // Two presses: one store.
    auto first = std::make_shared<std::optional<bool>>();
    core::spawnDetached([](std::shared_ptr<BookCharacterEditDialogLogic> l, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await l->persistCharacter();
    }(logic, first),
                        QStringLiteral("test"));
    // The first save is still under way when this one starts, so this one returns false without
    // storing. Waiting for it also moves the first save on, which is why the first result is
    // awaited separately below.
    EXPECT_FALSE(persist(logic));
    ASSERT_TRUE(waitFor([&] { return first->has_value(); }));
    EXPECT_TRUE(first->value());
    EXPECT_EQ(saved, 1);

    // Asks for the characters outside the trash. One row here, together with one save callback,
    // shows that the double press did not create a twin.
    const auto all = dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacterList(QStringLiteral("b1"), false));
    ASSERT_EQ(all.size(), 1);
    const BookCharacterEntity &c = all[0];
    EXPECT_EQ(c.name, QStringLiteral("林远"));
    EXPECT_EQ(c.summary, QStringLiteral("少年剑客"));
    EXPECT_EQ(c.tags(), QStringList{" 主角 "});
    EXPECT_EQ(jsonOf(c.aliases()[0], "name"), QStringLiteral(" 远哥"));
    EXPECT_EQ(jsonOf(c.attributes()[0], "value"), QStringLiteral(" 一米八 "));
    EXPECT_EQ(c.sort, 8);
    EXPECT_EQ(c.highlightColor, QStringLiteral("#5B8FF9"));
}

TEST_F(CharacterEditDialogTest, CancelRestoresTheStoredValuesAndWritesNothing)
{
    BookCharacterEntity c = stored("c1", "林远");
    c.setTags({"主角"});
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(c));
    // Read again after the update so that updatedAt is the stored stamp. The comparison at the end
    // would otherwise be against a value from before the update.
    c = reread("c1");
    // Opened in details mode, so the edit button has to be pressed first. Cancelling then has a
    // details view to return to.
    auto logic = open(c, false);
    ASSERT_TRUE(logic);
    EXPECT_EQ(logic->title(), QStringLiteral("角色详情"));
    click(part(QStringLiteral("characterEdit")));
    EXPECT_EQ(logic->title(), QStringLiteral("编辑角色"));
    logic->setName(QStringLiteral("别人"));
    logic->addTag(QStringLiteral("配角"));
    logic->addAttribute(QStringLiteral("体重"));
    logic->selectColor(QStringLiteral("#E8684A"));
    click(part(QStringLiteral("characterCancel")));
    EXPECT_EQ(logic->mode(), BookCharacterEditDialogLogic::Mode::details);
    EXPECT_EQ(logic->name(), QStringLiteral("林远"));
    EXPECT_EQ(logic->tags(), QStringList{"主角"});
    EXPECT_TRUE(logic->attributes().isEmpty());
    EXPECT_EQ(logic->color(), QStringLiteral("#5B8FF9"));
    // An unchanged stamp shows that neither the edits nor the cancel reached the row. The restored
    // values checked above could also come from the card alone.
    EXPECT_EQ(reread("c1").updatedAt, c.updatedAt);
    EXPECT_EQ(saved, 0);
}

TEST_F(CharacterEditDialogTest, SavesUnderRepairedIdsAndKeepsInputWhenSyncReplacedTheRow)
{
    auto logic = open(stored("c1", "林远"));
    ASSERT_TRUE(logic);
    logic->setName(QStringLiteral("林远之"));
    // The row moves to its new id first and the mapping is published afterwards, so the card
    // learns of c9 when that row already exists. A save under the old id would find no row.
    exec(QStringLiteral("UPDATE book_character SET id='c9' WHERE id='c1'"));
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    byKind.insert(QStringLiteral("character"), {{QStringLiteral("c1"), QStringLiteral("c9")}});
    dbtest::run(SyncUtil::instance()._publishIdentityRepair(SyncIdentityRepairResult(byKind), WriterSession::capture()));
    EXPECT_EQ(logic->character()->id, QStringLiteral("c9"));
    // The tag keeps the opening id although the character's id has changed. The dialog stays
    // findable under the tag it was shown with, and the dismissal below relies on that.
    EXPECT_EQ(logic->tag(), QStringLiteral("book-character-edit-c1"));
    ASSERT_TRUE(persist(logic));
    EXPECT_EQ(reread("c9").name, QStringLiteral("林远之"));
    settle(DialogLayer::dismiss(tag));

    // The row went meanwhile: nothing changes, the input stays.
    logic = open(reread("c9"));
    logic->setName(QStringLiteral("林远"));
    // The row disappears without any notice to the card, so the save itself has to discover it. It
    // must end with the saving flag cleared and the typed name intact, or the user could neither
    // retry nor copy the input.
    exec(QStringLiteral("DELETE FROM book_character WHERE id='c9'"));
    EXPECT_FALSE(persist(logic));
    EXPECT_EQ(toast(), QStringLiteral("角色数据已在同步中更新，请重新打开后再编辑"));
    EXPECT_TRUE(logic->isEditing());
    EXPECT_FALSE(logic->isSaving());
    EXPECT_EQ(logic->name(), QStringLiteral("林远"));
}

// The save compares the card with the values it opened with and applies just the differences to
// the current row. Writing the whole opened entity would undo whatever sync stored in the
// meantime.
TEST_F(CharacterEditDialogTest, SaveWritesOnlyTheChangedFieldsOntoTheRowAsStoredNow)
{
    BookCharacterEntity c = graphCharacter("c1", "林远", 1);
    c.bookId = QStringLiteral("b1");
    c.summary = QStringLiteral("少年剑客");
    c.tagsJson = QStringLiteral("[\"主角\"]");
    c.highlightColor = QStringLiteral("#5AD8A6");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
    auto logic = open(reread("c1"));
    ASSERT_TRUE(logic);

    // While the card is open, a sync changes other fields of the same row.
    exec(QStringLiteral("UPDATE book_character SET summary='云游四方的剑客', tagsJson='[\"主角\",\"剑修\"]', "
                        "highlightColor='#E8684A' WHERE id='c1'"));
    logic->setName(QStringLiteral("林远之"));
    // The colour has changed on both sides: #E8684A from the sync and #9270CA here. The value
    // chosen in the card wins, while summary and tags, changed by the sync alone, stay.
    logic->selectColor(QStringLiteral("#9270CA"));
    ASSERT_TRUE(persist(logic));

    const BookCharacterEntity after = reread("c1");
    EXPECT_EQ(after.name, QStringLiteral("林远之"));
    EXPECT_EQ(after.highlightColor, QStringLiteral("#9270CA"));
    // Untouched here: kept as the sync left them.
    EXPECT_EQ(after.summary, QStringLiteral("云游四方的剑客"));
    EXPECT_EQ(after.tags(), (QStringList{"主角", "剑修"}));
    // The card follows the stored row.
    EXPECT_EQ(logic->summary(), QStringLiteral("云游四方的剑客"));

    // A save with nothing changed writes nothing.
    settle(DialogLayer::dismiss(tag));
    logic = open(reread("c1"));
    // The card was opened with "林远之" and still holds it, while the row now says "林远". A save
    // without edits must not write that outdated name back, yet it still counts as successful.
    exec(QStringLiteral("UPDATE book_character SET name='林远' WHERE id='c1'"));
    // Taken after the raw update and before the save, so any write by the save would have to show
    // against this stamp.
    const qint64 stamped = reread("c1").updatedAt;
    ASSERT_TRUE(persist(logic));
    EXPECT_EQ(reread("c1").name, QStringLiteral("林远"));
    EXPECT_EQ(reread("c1").updatedAt, stamped);
}

TEST_F(CharacterEditDialogTest, DeletingMovesToTheTrashAndAFailedMoveKeepsTheCard)
{
    outline(QStringLiteral("o1"), QStringLiteral("林远设定"), 1);
    BookCharacterEntity c = stored("c1", "林远");
    c.outlineChapterId = QStringLiteral("o1");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(c));

    // Moving to the trash is an update of the row, so the trigger makes it fail. It is created
    // after the setup above, whose own update would otherwise be refused too.
    exec(QStringLiteral("CREATE TRIGGER character_refused BEFORE UPDATE ON book_character "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    auto logic = open(reread("c1"));
    ASSERT_TRUE(logic);
    // The same clicks run twice on the same open card: first against the trigger, then with it
    // dropped. The second pass also proves that a failed move leaves the delete button usable.
    for (bool fails : {true, false}) {
        click(part(QStringLiteral("删除角色")));
        const QString confirmTag = tag + QStringLiteral("-delete-confirm");
        ASSERT_TRUE(DialogLayer::isShowing(confirmTag));
        advance(300);
        click(inDialog(confirmTag, QStringLiteral("confirmButton")));
        if (fails) {
            ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("删除失败，请稍后重试"); }));
            EXPECT_TRUE(DialogLayer::isShowing(tag));
            // A deletedAt of 0 marks a row that is not in the trash, so the refused move has left
            // no trace.
            EXPECT_EQ(reread("c1").deletedAt, 0);
            closeToasts();
            exec(QStringLiteral("DROP TRIGGER character_refused"));
        } else {
            ASSERT_TRUE(waitFor([&] { return !DialogLayer::isShowing(tag); }));
        }
    }
    const auto trash = dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacterList(QStringLiteral("b1"), true));
    ASSERT_EQ(trash.size(), 1);
    // The trashed character keeps its outline binding and the outline chapter itself stays.
    EXPECT_EQ(trash[0].outlineChapterId, QStringLiteral("o1"));
    EXPECT_TRUE(dbtest::run(TBChapter(dbtest::unscoped()).findChapter(QStringLiteral("o1"))).has_value());
    // The callback runs for a successful move to the trash as well as for a save, and the failed
    // attempt did not trigger it.
    EXPECT_EQ(saved, 1);
}

TEST_F(CharacterEditDialogTest, ListEditorsEdgeCases)
{
    auto logic = open(stored("c1", "林远"));
    ASSERT_TRUE(logic);
    // Tags compare exactly; a case-different tag is another tag.
    EXPECT_TRUE(logic->addTag(QStringLiteral("主角")));
    EXPECT_FALSE(logic->addTag(QStringLiteral("主角")));
    EXPECT_EQ(toast(), QStringLiteral("该标签已存在"));
    closeToasts();
    EXPECT_TRUE(logic->addTag(QStringLiteral("Lin")));
    EXPECT_TRUE(logic->addTag(QStringLiteral("lin")));
    // An alias may equal the name; not another alias.
    EXPECT_TRUE(logic->addAlias(QStringLiteral("林远")));
    EXPECT_FALSE(logic->addAlias(QStringLiteral("林远")));
    EXPECT_EQ(toast(), QStringLiteral("该别名已存在"));
    // Addressed by list position, unlike attribute values, which are set by id. Position 0 is the
    // alias equal to the name.
    logic->setAliasMatch(0, false);
    // Attributes may share names; removing the middle keeps the third's text.
    for (const char *n : {"身高", "身高", "年龄"}) logic->addAttribute(QString::fromUtf8(n));
    QStringList ids;
    for (const core::Json &a : logic->attributes()) ids << jsonOf(a, "id");
    logic->setAttributeValue(ids[0], QStringLiteral("一米八"));
    logic->setAttributeValue(ids[2], QStringLiteral("十八"));
    // Removal goes by position. The third attribute moves from index 2 to 1, and its field must
    // still show its own text and not that of the removed neighbour.
    logic->removeAttribute(1);
    advance(0);
    auto *third = dynamic_cast<CharacterTextField *>(part(QStringLiteral("attribute:") + ids[2]));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(), QStringLiteral("十八"));
    ASSERT_TRUE(persist(logic));
    const BookCharacterEntity c = reread("c1");
    EXPECT_EQ(c.tags(), (QStringList{"主角", "Lin", "lin"}));
    EXPECT_EQ(jsonOf(c.aliases()[0], "enableMatch"), QStringLiteral("false"));
    const auto attributes = c.attributes();
    ASSERT_EQ(attributes.size(), 2);
    EXPECT_EQ(jsonOf(attributes[0], "sort"), QStringLiteral("0"));
    // The positions are numbered afresh at save, so the survivors are stored as 0 and 1 and the
    // removed middle row leaves no gap.
    EXPECT_EQ(jsonOf(attributes[1], "sort"), QStringLiteral("1"));
    EXPECT_EQ(jsonOf(attributes[1], "value"), QStringLiteral("十八"));
}

TEST_F(CharacterEditDialogTest, ProfileInitialsColoursAndFallbacks)
{
    // The thumb with its skin tone is two code points, four UTF-16 units, but one visible
    // character. Cutting after the first unit or code point would break it, so the initial is
    // taken per visible character.
    const struct {
        QString name;
        QString initial;
    } initials[] = {{"林远", "林"}, {"", "?"}, {QStringLiteral("👍🏽阿"), QStringLiteral("👍🏽")}};
    for (const auto &c : initials) EXPECT_EQ(CharacterProfileContent::initialOf(c.name), c.initial);
    // Text that is no hex colour, including a colour name, falls back to 0xFF5B8FF9. Six digits
    // become opaque and eight carry the alpha first. "#abc" is read as the plain number 0xABC,
    // giving 0xFF000ABC, and not as the CSS short form.
    const struct {
        QString text;
        QRgb argb;
    } colours[] = {{"", 0xFF5B8FF9}, {"orange", 0xFF5B8FF9}, {"#FF6600", 0xFFFF6600},
                   {"#80FF6600", 0x80FF6600}, {"#abc", 0xFF000ABC}};
    for (const auto &c : colours) EXPECT_EQ(CharacterProfileContent::parseColor(c.text).rgba(), c.argb) << c.text.toStdString();

    BookCharacterEntity c = graphCharacter("c1", "林远");
    // An attribute with no name and a blank value must still be readable, so it shows "属性" and
    // "未填写". The alias below has no match flag and is shown as taking part in matching.
    c.attributesJson = QStringLiteral("[{\"value\":\"  \"}]");
    c.aliasesJson = QStringLiteral("[{\"name\":\"远哥\"}]");
    CharacterProfileContent profile({.character = c, .showOutline = true, .showHighlightColor = true, .showAliasMatch = true});
    QStringList texts;
    for (QLabel *l : profile.findChildren<QLabel *>()) texts << l->text();
    for (const char *expected : {"属性", "未填写", "参与正文识别", "暂无标签", "未绑定", "未分组"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    // With no outline bound there is nothing to open, so the button must be absent altogether.
    EXPECT_EQ(profile.findChild<QWidget *>(QStringLiteral("打开角色设定大纲")), nullptr);
}

TEST_F(CharacterEditDialogTest, OutlineBindingPickersAndCreation)
{
    // o1 belongs to another character, o2 is free, and o3 is held both by the character under test
    // and by a third one.
    outline(QStringLiteral("o1"), QStringLiteral("苏晴设定"), 1);
    outline(QStringLiteral("o2"), QStringLiteral("空设定"), 2);
    outline(QStringLiteral("o3"), QStringLiteral("共用设定"), 3);
    BookCharacterEntity other = stored("c2", "苏晴", 2);
    other.outlineChapterId = QStringLiteral("o1");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(other));
    BookCharacterEntity self = stored("c1", "林远");
    self.outlineChapterId = QStringLiteral("o3");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(self));
    // After a sync two characters may hold the same outline.
    BookCharacterEntity third = stored("c3", "陈风", 3);
    third.outlineChapterId = QStringLiteral("o3");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(third));

    auto logic = open(reread("c1"));
    ASSERT_TRUE(logic);
    click(part(QStringLiteral("更换或解除绑定")));
    const QString pickerTag = tag + QStringLiteral("-outline-selector");
    ASSERT_TRUE(DialogLayer::isShowing(pickerTag));
    // An outline bound elsewhere is left out, so o1 is missing. The character's own binding o3
    // stays listed although c3 holds it too, otherwise the current choice could not be shown.
    EXPECT_EQ(CharacterPicker::rowTitles(pickerTag), (QStringList{"不绑定", "空设定", "共用设定"}));
    // Row 0 is "不绑定", so the outlines start at row 1 and o3, second among those listed, is row 2.
    EXPECT_EQ(CharacterPicker::checkedRow(pickerTag), 2);
    ASSERT_TRUE(CharacterPicker::clickRow(pickerTag, 0));
    ASSERT_TRUE(waitFor([&] { return logic->outlineChapterId().isEmpty(); }));
    ASSERT_TRUE(persist(logic));
    EXPECT_EQ(reread("c1").outlineChapterId, QString());
    settle(DialogLayer::dismiss(tag));

    // A new character: a new outline one above the top sort, bound at once; opening it
    // asks to save first, and an empty name stops there.
    logic = open(std::nullopt);
    // The outline is stored at once, before the character itself has ever been saved. The existing
    // sorts end at 3, so it gets 4.
    dbtest::run(logic->createOutline(QStringLiteral("新角色设定")));
    ASSERT_FALSE(logic->outlineChapterId().isEmpty());
    const auto created = dbtest::run(TBChapter(dbtest::unscoped()).findChapter(logic->outlineChapterId()));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->sort, 4);
    EXPECT_EQ(created->type, 5);
    EXPECT_EQ(created->content, QString());
    {
        // With the automatic indent on, a new outline starts indented.
        dbtest::run(HiveUtil::init());
        // Registering the config with the locator is how the setting reaches createOutline(),
        // which takes just a title. It is removed right after the call so that nothing later picks
        // it up.
        auto config = Get::put(std::make_shared<EditorConfigLogic>());
        config->setIsFormatIntent(true);
        const QString first = logic->outlineChapterId();
        dbtest::run(logic->createOutline(QStringLiteral("再一个设定")));
        Get::remove<EditorConfigLogic>();
        ASSERT_NE(logic->outlineChapterId(), first);
        const auto indented = dbtest::run(TBChapter(dbtest::unscoped()).findChapter(logic->outlineChapterId()));
        ASSERT_TRUE(indented.has_value());
        EXPECT_EQ(indented->content, QStringLiteral("\u3000\u3000"));
        EXPECT_EQ(indented->sort, 5);
    }
    advance(0);
    click(part(QStringLiteral("角色设定大纲")));
    const QString askTag = tag + QStringLiteral("-save-before-open-outline");
    ASSERT_TRUE(DialogLayer::isShowing(askTag));
    advance(300);
    // Agreeing starts a save, which stops at the empty name. The card must then stay open so that
    // the name can be entered.
    click(inDialog(askTag, QStringLiteral("confirmButton")));
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("请输入角色名字"); }));
    EXPECT_TRUE(DialogLayer::isShowing(tag));
}

TEST_F(CharacterEditDialogTest, GroupsAndColours)
{
    BookCharacterGroupEntity erased;
    erased.id = QStringLiteral("g0");
    erased.bookId = QStringLiteral("b1");
    erased.name = QStringLiteral("旧分组");
    erased.sort = 9;
    // An erased group with a high sort of 9. The first group created below gets sort 1, so erased
    // groups don't count towards the next sort, unlike trashed characters.
    erased.expunged = 1;
    dbtest::run(TBBookCharacterGroup(dbtest::unscoped()).createGroup(erased));
    BookCharacterEntity c = stored("c1", "林远");
    c.highlightColor = QStringLiteral("#5b8ff9");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(c));
    auto logic = open(reread("c1"));
    ASSERT_TRUE(logic);
    // A lower-case stored colour marks no swatch.
    auto *swatches = part(QStringLiteral("characterColourSwatches"));
    ASSERT_NE(swatches, nullptr);
    QStringList marked;
    // The current swatch is recognised by its accessible name. Collecting the object names lets a
    // failure say which swatch was marked.
    for (QWidget *w : swatches->findChildren<QWidget *>()) {
        if (w->accessibleName() == QStringLiteral("当前颜色")) marked << w->objectName();
    }
    EXPECT_TRUE(marked.isEmpty()) << marked.join(' ').toStdString();

    dbtest::run(logic->createGroup(QStringLiteral("主角团")));
    ASSERT_EQ(logic->groups().size(), 1);
    EXPECT_EQ(logic->groups()[0].sort, 1);
    EXPECT_EQ(logic->groupId(), logic->groups()[0].id);
    // A repeated name is refused with a toast. Names are compared with case, so "Team" and "team"
    // below are two groups, and they take sorts 2 and 3 because the refused attempt used none.
    dbtest::run(logic->createGroup(QStringLiteral("主角团")));
    EXPECT_EQ(toast(), QStringLiteral("分组名称已存在"));
    dbtest::run(logic->createGroup(QStringLiteral("Team")));
    dbtest::run(logic->createGroup(QStringLiteral("team")));
    EXPECT_EQ(logic->groups().size(), 3);
    EXPECT_EQ(logic->groups()[2].sort, 3);

    advance(0);
    click(part(QStringLiteral("characterGroupBox")));
    const QString pickerTag = tag + QStringLiteral("-group-selector");
    ASSERT_TRUE(DialogLayer::isShowing(pickerTag));
    EXPECT_EQ(CharacterPicker::rowTitles(pickerTag), (QStringList{"未分组", "主角团", "Team", "team"}));
    // The last created group is selected. Row 0 stands for no group, so the group at index 2 is
    // row 3.
    EXPECT_EQ(CharacterPicker::checkedRow(pickerTag), 3);
    settle(DialogLayer::dismiss(pickerTag));
    ASSERT_TRUE(persist(logic));
    // The colour was not touched in the card, so the save keeps its lower-case spelling instead of
    // normalising it.
    EXPECT_EQ(reread("c1").highlightColor, QStringLiteral("#5b8ff9"));
    EXPECT_EQ(reread("c1").groupId, logic->groups()[2].id);
}

TEST_F(CharacterEditDialogTest, ScreensInBothThemes)
{
    outline(QStringLiteral("o1"), QStringLiteral("林远设定"), 1);
    BookCharacterEntity c = stored("c1", "林远");
    c.summary = QStringLiteral("出身寒门的少年剑客");
    c.outlineChapterId = QStringLiteral("o1");
    c.setTags({"主角", "正派"});
    // The second alias is excluded from matching and the second attribute has no value, so the
    // pictures show both states of each list.
    c.aliasesJson = QStringLiteral("[{\"id\":\"a1\",\"name\":\"远哥\"},{\"id\":\"a2\",\"name\":\"小林\",\"enableMatch\":false}]");
    c.attributesJson = QStringLiteral("[{\"id\":\"t1\",\"name\":\"身高\",\"value\":\"一米八\"},{\"id\":\"t2\",\"name\":\"年龄\",\"value\":\"\"}]");
    c.highlightColor = QStringLiteral("#E8684A");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).updateCharacter(c));
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    // Lets animations run and delivers posted events before grabbing the window, so the picture
    // shows the settled layout. The check covers saving the file, not what the picture contains.
    const auto shoot = [&](const QString &name) {
        advance(400);
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/character_card_%1.png").arg(name)));
    };
    for (bool dark : {false, true}) {
        // The switch toggles the mode, so it is called only when the current mode differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto logic = open(reread("c1"), false);
        ASSERT_TRUE(logic);
        shoot(QStringLiteral("details_") + theme);
        logic->beginEditing();
        shoot(QStringLiteral("edit_") + theme);
        click(part(QStringLiteral("characterGroupBox")));
        shoot(QStringLiteral("group_picker_") + theme);
        settle(DialogLayer::dismiss(tag + QStringLiteral("-group-selector")));
        click(part(QStringLiteral("更换或解除绑定")));
        shoot(QStringLiteral("outline_picker_") + theme);
        settle(DialogLayer::dismissAll(false));
        advance(300);
        open(std::nullopt);
        shoot(QStringLiteral("new_") + theme);
        settle(DialogLayer::dismissAll(false));
        advance(300);
    }
    // Goes back to light mode for the tests that follow, since the theme outlives this fixture's
    // window.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}

TEST_F(CharacterEditDialogTest, FailedCreationsToastAndKeepTheChoiceAndASecondOutlineWaits)
{
    auto logic = open(stored("c1", "林远"));
    ASSERT_TRUE(logic);
    int announced = 0;
    EventSubscription changes = eventBus.on<CharacterDataChangedEvent>([&](const CharacterDataChangedEvent &) { ++announced; });

    // Two creations started together make one outline.
    auto first = std::make_shared<bool>(false);
    // The first creation is left running while the second is called. One of them must give way,
    // and the test leaves open which title wins, checking just that the card is bound to the one
    // stored outline.
    core::spawnDetached([](std::shared_ptr<BookCharacterEditDialogLogic> l, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await l->createOutline(QStringLiteral("设定一"));
        *done = true;
    }(logic, first),
                        QStringLiteral("test"));
    dbtest::run(logic->createOutline(QStringLiteral("设定二")));
    ASSERT_TRUE(waitFor([&] { return *first; }));
    const auto outlines = dbtest::run(TBChapter(dbtest::unscoped()).findChapterList({.bookId = QStringLiteral("b1"), .isOutline = true}));
    ASSERT_EQ(outlines.size(), 1);
    const QString bound = logic->outlineChapterId();
    EXPECT_EQ(bound, outlines[0]->id.value());

    // The triggers refuse inserts from here on. They come after the successful outline above,
    // whose binding must survive the failure.
    exec(QStringLiteral("CREATE TRIGGER chapter_refused BEFORE INSERT ON book_chapter BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    exec(QStringLiteral("CREATE TRIGGER group_refused BEFORE INSERT ON book_character_group BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    dbtest::run(logic->createOutline(QStringLiteral("设定三")));
    EXPECT_EQ(toast(), QStringLiteral("新建大纲失败，请稍后重试"));
    EXPECT_EQ(logic->outlineChapterId(), bound);
    closeToasts();
    dbtest::run(logic->createGroup(QStringLiteral("主角团")));
    EXPECT_EQ(toast(), QStringLiteral("新建分组失败，请稍后重试"));
    EXPECT_TRUE(logic->groups().isEmpty());
    // Neither the outline created earlier nor the two failed creations may announce a change of
    // character data.
    EXPECT_EQ(announced, 0);

    // A group stored after the card closed is still announced.
    exec(QStringLiteral("DROP TRIGGER group_refused"));
    // A QCoro task starts running when it is called, so the creation is already under way when the
    // card is dismissed. Its task is then moved into the runner to be finished without the card.
    auto creating = logic->createGroup(QStringLiteral("主角团"));
    settle(DialogLayer::dismiss(tag));
    dbtest::run(std::move(creating));
    EXPECT_EQ(announced, 1);
}
