// Quick create on a real database (the candidate rules, the names that block it and the
// ones that do not, the new card's sort and colour, a failure leaving nothing), the
// attribute structure on the clipboard and its apply rules on the card, and the quick
// view with its group; screenshots in both themes.

#include "relation_graph_support.h"

#include "data/local/mapper/tb_book_character.h"
#include "database/db_test_support.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/characters/card/book_character_quick_dialog.h"
#include "pages/book/characters/card/character_profile_content.h"
#include "pages/book/characters/card/character_attribute_structure_clipboard.h"
#include "pages/book/characters/character_quick_create_service.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

using namespace relationgraph;
using Status = EditorCharacterQuickCreate::Status;

namespace {

QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// Strings come back without quotes and other values as their JSON text. A missing key reads as an
// empty string, so callers cannot tell it from a key holding one.
QString jsonOf(const core::Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

QStringList namesOf(const QList<core::Json> &attributes)
{
    QStringList out;
    for (const auto &a : attributes) out << jsonOf(a, "name");
    return out;
}

} // namespace

TEST(CharacterQuickCreate, CandidateRules)
{
    const CharacterQuickCreateService service;
    // A family emoji joined by ZWJ is one visible character of many UTF-16 units.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // An expected nullopt means the text is refused. The family emoji is three surrogate pairs and
    // two joiners, 3 x 2 + 2 = 8 units, so 100 of them are 800 units and must still pass: the
    // limit counts graphemes, not QString length. A trailing carriage return is refused even
    // though trimming would remove it, so line breaks have to be looked for before the text is
    // trimmed.
    const struct {
        const char *what;
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {"plain", QStringLiteral("林远"), QStringLiteral("林远")},
        {"trimmed", QStringLiteral("  林远\u3000"), QStringLiteral("林远")},
        {"line feed", QStringLiteral("林\n远"), std::nullopt},
        {"carriage return", QStringLiteral("林远\r"), std::nullopt},
        {"spaces only", QStringLiteral("   "), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"100 visible", repeated(QStringLiteral("林"), 100), repeated(QStringLiteral("林"), 100)},
        {"101 visible", repeated(QStringLiteral("林"), 101), std::nullopt},
        {"100 graphemes of 8 units", repeated(family, 100), repeated(family, 100)},
        {"101 graphemes of 8 units", repeated(family, 101), std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(service.normalizeCandidate(c.text), c.expected) << c.what;
}

// Starts each test with book b1 holding one live character, lin with sort 4, and one in the trash,
// su with sort 9. Change events are collected in fired, so a test can compare the rows written
// with the events sent.
class CharacterQuickCreateDb : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        account = dbtest::installAccount();
        // The handler captures this, so the subscription is kept in a member and dropped first in
        // TearDown, before the fixture it writes to goes away.
        events = eventBus.on<CharacterDataChangedEvent>([this](const CharacterDataChangedEvent &e) { fired.append(e.bookId); });
        BookCharacterEntity lin = graphCharacter("lin", "林远", 4);
        lin.bookId = QStringLiteral("b1");
        // The first alias has outer spaces, capitals and matching switched on; the second has
        // matching off. The pair shows that only matched aliases block a name, and that they do so
        // after trimming and without regard to case.
        lin.aliasesJson = QStringLiteral(R"([{"id":"a1","name":" Lin Yuan ","enableMatch":true},{"id":"a2","name":"小远","enableMatch":false}])");
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(lin));
        BookCharacterEntity su = graphCharacter("su", "苏晴", 9);
        su.bookId = QStringLiteral("b1");
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(su));
        // A soft delete leaves the row in the table, so su's name and its sort of 9 are still
        // there for the create rules to meet.
        dbtest::run(TBBookCharacter(dbtest::unscoped()).softDeleteCharacter(QStringLiteral("su")));
    }
    void TearDown() override
    {
        // Events stop first, then the window goes, and the account source is removed last so that
        // it is still installed while the base fixture tears down.
        events = {};
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    // Reads the book's characters back from the database. The trashed su is not among them, so a
    // fresh fixture gives one row.
    static QList<BookCharacterEntity> live()
    {
        return dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacterList(QStringLiteral("b1"), false, std::nullopt, false));
    }
    // Gives -1 when the book has no scan row, which keeps that case apart from a stored status of
    // 0.
    static qint64 scanStatus()
    {
        const auto meta = dbtest::run(TBCharacterScanMeta(dbtest::unscoped()).findMeta(QStringLiteral("b1")));
        return meta ? meta->value(QStringLiteral("scanStatus")).toInt64() : -1;
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    EventSubscription events;
    QStringList fired;
    CharacterQuickCreateService service;
};

TEST_F(CharacterQuickCreateDb, TheNamesThatBlockAndTheOnesThatDoNot)
{
    // The cases share one database and run in order, so a name created by one would block the same
    // name in a later one. The name in the result is the trimmed candidate even when the create is
    // refused, and follows the typed text, not the stored alias. It is empty only for the text
    // with a line feed, which yields no candidate.
    const struct {
        const char *what;
        QString book;
        QString text;
        Status status;
        QString name;
    } cases[] = {
        {"the name", "b1", QStringLiteral(" 林远 "), Status::alreadyExists, QStringLiteral("林远")},
        {"an alias in another case", "b1", QStringLiteral("lin yuan"), Status::alreadyExists, QStringLiteral("lin yuan")},
        {"no book", "", QStringLiteral("王五"), Status::invalidSelection, QStringLiteral("王五")},
        {"no candidate", "b1", QStringLiteral("王\n五"), Status::invalidSelection, QString()},
        {"an alias not matched", "b1", QStringLiteral("小远"), Status::created, QStringLiteral("小远")},
        {"a name in the trash", "b1", QStringLiteral("苏晴"), Status::created, QStringLiteral("苏晴")},
        {"a new name, trimmed", "b1", QStringLiteral("  王五 "), Status::created, QStringLiteral("王五")},
    };
    int created = 0;
    for (const auto &c : cases) {
        const auto result = dbtest::run(service.create(c.book, c.text));
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.name, c.name) << c.what;
        if (c.status == Status::created) ++created;
    }
    // Events do not reach the handler within create itself, so the loop is run and the queue
    // drained before fired is read.
    advance(1);
    dbtest::drainEvents();
    advance(1);
    // One event for each row created, three here, all naming b1. The four refused calls must add
    // none.
    EXPECT_EQ(fired, QStringList(created, QStringLiteral("b1")));

    const auto characters = live();
    ASSERT_EQ(characters.size(), 1 + created);
    // Each new card sorts after every card not erased, trashed ones included.
    QStringList names;
    QList<qint64> sorts;
    for (const auto &c : characters) {
        names << c.name;
        sorts << c.sort;
        // The seeded card has its own values, so only the cards made by the service are held to
        // the defaults below.
        if (c.id == QStringLiteral("lin")) continue;
        EXPECT_EQ(c.highlightColor, QStringLiteral("#5B8FF9"));
        EXPECT_EQ(c.dirty, 1);
        EXPECT_TRUE(c.groupId.isEmpty());
        EXPECT_EQ(c.aliases().size(), 0);
    }
    EXPECT_EQ(names, QStringList({"林远", "小远", "苏晴", "王五"}));
    // The highest sort belongs to su in the trash, so the new cards get 9 + 1 = 10, then 11 and
    // 12. Counting only live cards would have started at 4 + 1 = 5 and could clash with su once it
    // is restored.
    EXPECT_EQ(sorts, QList<qint64>({4, 10, 11, 12}));
    // The creates also leave a scan row for the book; the -1 for no row would fail here.
    EXPECT_EQ(scanStatus(), 2);
}

TEST_F(CharacterQuickCreateDb, AFailureInsideTheTransactionLeavesNothing)
{
    // The trigger aborts every insert into character_scan_meta, so the create fails on its second
    // table and not on the character itself. Whichever row is written first, the transaction has
    // to take the character back with it.
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(
        QStringLiteral("CREATE TRIGGER no_meta BEFORE INSERT ON character_scan_meta BEGIN SELECT RAISE(ABORT,'disk full'); END"), {}));
    const auto result = dbtest::run(service.create(QStringLiteral("b1"), QStringLiteral("王五")));
    EXPECT_EQ(result.status, Status::failed);
    // A failed create still reports the name it tried.
    EXPECT_EQ(result.name, QStringLiteral("王五"));
    // Only lin is left, so the new character was rolled back.
    EXPECT_EQ(live().size(), 1);
    // The queue is run just as in the successful case, so an empty list means no event was sent
    // and not that one is still waiting.
    advance(1);
    dbtest::drainEvents();
    advance(1);
    EXPECT_TRUE(fired.isEmpty());
}

TEST(AttributeStructure, ReadingRules)
{
    const QString marker = CharacterAttributeStructureClipboard::marker();
    EXPECT_EQ(marker, QStringLiteral("【Sorvantine角色属性结构】"));
    // An absent result and an empty one differ: nullopt says the text is not a structure, while an
    // empty list says it is one without names. Spaces around the marker are accepted, but it must
    // be on the first line, so a single line feed before it makes the text foreign. Names are
    // trimmed, blanks and exact repeats dropped, and case is kept, so Age and age both stay.
    const struct {
        const char *what;
        std::optional<QString> text;
        std::optional<QStringList> names;
    } cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"blank", QStringLiteral(" \n "), std::nullopt},
        {"marker alone", marker, QStringList()},
        {"line feeds", marker + QStringLiteral("\n介绍\n年龄"), QStringList({"介绍", "年龄"})},
        {"CR LF", marker + QStringLiteral("\r\n介绍\r\n年龄\r\n"), QStringList({"介绍", "年龄"})},
        {"lone CR", marker + QStringLiteral("\r介绍\r年龄"), QStringList({"介绍", "年龄"})},
        {"marker with spaces", QStringLiteral(" \u3000") + marker + QStringLiteral("  \n介绍"), QStringList({"介绍"})},
        {"leading spaces and repeats", marker + QStringLiteral("\n 年龄\n年龄\n\n\u3000身高 \nAge\nage"),
         QStringList({"年龄", "身高", "Age", "age"})},
        {"marker not first", QStringLiteral("\n") + marker + QStringLiteral("\n介绍"), std::nullopt},
        {"other text", QStringLiteral("介绍\n年龄"), std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(CharacterAttributeStructureClipboard::decodeAttributeNames(c.text), c.names) << c.what;

    // The names already present are trimmed before comparing, so the padded one still counts as
    // there. The name asked for twice is returned once.
    EXPECT_EQ(CharacterAttributeStructureClipboard::missingAttributeNames({"介绍", " 年龄"}, {"介绍", "年龄", "身高", "身高"}),
              QStringList{"身高"});
}

// Most tests here drive the card's logic object directly, without opening a dialog, and read its
// result from three places: the clipboard, the captured toasts and the attribute list.
class AttributeStructureCard : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        // The clipboard outlives a test, so it starts with unrelated text. A structure left by an
        // earlier test could otherwise be applied by the next.
        QGuiApplication::clipboard()->setText(QStringLiteral("别的内容"));
    }
    void TearDown() override
    {
        // Dialogs are closed while the window that hosts them still exists.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
    }
    // Builds a card already in edit mode, with attributes t0, t1 and so on in the given order,
    // each with a filled value. The toast handler captures the fixture, so the logic must not be
    // used after the test ends.
    std::shared_ptr<BookCharacterEditDialogLogic> card(const QStringList &attributes)
    {
        BookCharacterEntity c = graphCharacter("c1", "林远", 1);
        c.bookId = QStringLiteral("b1");
        QList<core::Json> list;
        for (int i = 0; i < attributes.size(); ++i)
            list.append(core::Json{{"id", QStringLiteral("t%1").arg(i).toStdString()},
                                   {"name", attributes[i].toStdString()},
                                   {"value", "已填"}});
        c.setAttributes(list);
        auto logic = std::make_shared<BookCharacterEditDialogLogic>(BookCharacterEditDialogLogic::Request{
            .bookId = QStringLiteral("b1"), .character = c, .startEditing = true});
        logic->onToast = [this](const QString &m) { toasts.append(m); };
        return logic;
    }
    // With no toasts the index is -1, for which value returns an empty string, so a missing toast
    // shows up as a failed comparison and not as a bad access.
    QString lastToast() const { return toasts.value(toasts.size() - 1); }

    QStringList toasts;
};

TEST_F(AttributeStructureCard, CopyWritesOnlyTheNormalisedNames)
{
    // After trimming, the first two names are the same and the third is empty, so one name is left
    // and the toast counts 1. The filled values must not reach the clipboard.
    auto logic = card({QStringLiteral(" 年龄"), QStringLiteral("年龄"), QString()});
    dbtest::run(logic->copyAttributeStructure());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), CharacterAttributeStructureClipboard::marker() + QStringLiteral("\n年龄"));
    EXPECT_EQ(lastToast(), QStringLiteral("已复制1个属性名称，不含填写内容"));

    QGuiApplication::clipboard()->setText(QStringLiteral("别的内容"));
    // With only blank names there is nothing to copy, and the clipboard must keep what the user
    // had there and not be overwritten with a bare marker.
    logic = card({QString(), QStringLiteral("  ")});
    dbtest::run(logic->copyAttributeStructure());
    EXPECT_EQ(lastToast(), QStringLiteral("暂无可复制的自定义属性"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("别的内容"));
}

TEST_F(AttributeStructureCard, ApplyAddsTheMissingNamesOrNothing)
{
    const QString marker = CharacterAttributeStructureClipboard::marker();
    // Each of these names is short enough by itself, so the case gets past the limit on a single
    // name and is stopped by the limit on the card's total content.
    QStringList hundredThousand{marker};
    for (int i = 0; i < 100000; ++i) hundredThousand << QStringLiteral("属性%1").arg(i);
    // In the first case the clipboard holds four lines and the card already has one of the names.
    // Two are added and one is reported as skipped: the repeated line is dropped while reading and
    // counts as neither. When one name is over 50 characters, the valid name before it is not
    // added either.
    const struct {
        const char *what;
        QString clipboard;
        QString toast;
        QStringList names; // after the apply
    } cases[] = {
        {"missing and repeated", marker + QStringLiteral("\n介绍\n年龄\n年龄\n身高"), QStringLiteral("已应用2个属性名称，跳过1个同名项"),
         {"介绍", "年龄", "身高"}},
        {"all new", marker + QStringLiteral("\n性别"), QStringLiteral("已应用1个属性名称"), {"介绍", "性别"}},
        {"case differs", marker + QStringLiteral("\n介绍\nAge"), QStringLiteral("已应用1个属性名称，跳过1个同名项"), {"介绍", "Age"}},
        {"all present", marker + QStringLiteral("\n介绍"), QStringLiteral("这些属性名称已存在，无需重复添加"), {"介绍"}},
        {"marker alone", marker, QStringLiteral("剪贴板中没有可应用的属性结构"), {"介绍"}},
        {"other text", QStringLiteral("介绍\n年龄"), QStringLiteral("剪贴板中没有可应用的属性结构"), {"介绍"}},
        {"a 51-character name", marker + QStringLiteral("\n年龄\n") + repeated(QStringLiteral("名"), 51),
         QStringLiteral("导入的属性名称最多50个可见字符"), {"介绍"}},
        {"100,000 lines", hundredThousand.join(QLatin1Char('\n')), QStringLiteral("角色属性总内容过多，请减少后保存"), {"介绍"}},
    };
    for (const auto &c : cases) {
        auto logic = card({QStringLiteral("介绍")});
        // The value typed by the user is remembered before the apply, because adding names must
        // leave existing attributes as they were, in refused cases too.
        const QString typed = logic->attributeValue(QStringLiteral("t0"));
        QGuiApplication::clipboard()->setText(c.clipboard);
        // Clearing the list keeps a toast from the previous case from being taken for this one's.
        toasts.clear();
        dbtest::run(logic->applyAttributeStructure());
        EXPECT_EQ(lastToast(), c.toast) << c.what;
        EXPECT_EQ(namesOf(logic->attributes()), c.names) << c.what;
        EXPECT_EQ(logic->attributeValue(QStringLiteral("t0")), typed) << c.what;
        // Index 0 is the attribute the card began with, so the loop covers only what was added.
        // Each new one is appended with its position as sort, an empty value and a fresh id of 32
        // characters.
        for (int i = 1; i < logic->attributes().size(); ++i) {
            const core::Json &added = logic->attributes()[i];
            EXPECT_EQ(jsonOf(added, "value"), QString()) << c.what;
            EXPECT_EQ(jsonOf(added, "inputType"), QStringLiteral("single")) << c.what;
            EXPECT_EQ(jsonOf(added, "sort"), QString::number(i)) << c.what;
            EXPECT_EQ(jsonOf(added, "id").size(), 32) << c.what;
        }
    }
}

TEST_F(AttributeStructureCard, TheCardsEditModeOffersBothActions)
{
    auto account = dbtest::installAccount();
    BookCharacterEntity c = graphCharacter("c1", "林远", 1);
    c.bookId = QStringLiteral("b1");
    dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
    // The open dialog is looked up by a tag that ends in the character's id, so it has to match
    // the c1 given above.
    const QString tag = QStringLiteral("book-character-edit-c1");
    // Opening is a coroutine, started detached so that the test can go on and work with the dialog
    // while it is open.
    core::spawnDetached(BookCharacterEditDialog::openForBook(QStringLiteral("b1"), c, true), QStringLiteral("test"));
    // The logic can be found only once the dialog has been built, so the test polls for it and
    // moves the clock on between tries.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return BookCharacterEditDialog::openLogic(tag) != nullptr;
    }, 20000));
    advance(300);
    auto *copy = dynamic_cast<QAbstractButton *>(BookCharacterEditDialog::openPart(tag, QStringLiteral("复制结构")));
    auto *apply = dynamic_cast<QAbstractButton *>(BookCharacterEditDialog::openPart(tag, QStringLiteral("应用结构")));
    ASSERT_TRUE(copy && apply);
    // The stored character has no attributes, so copying is off, while applying is open to an
    // empty card.
    EXPECT_FALSE(copy->isEnabled()) << "nothing to copy yet";
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(apply->accessibleName(), QStringLiteral("应用剪贴板中的自定义属性结构"));
    // The clipboard is filled before the click, since the apply reads it when the button is
    // pressed.
    QGuiApplication::clipboard()->setText(CharacterAttributeStructureClipboard::marker() + QStringLiteral("\n身高"));
    QTest::mouseClick(apply, Qt::LeftButton);
    // The apply does not finish within the click, so the test waits for the attribute to arrive in
    // the logic.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return BookCharacterEditDialog::openLogic(tag)->attributes().size() == 1;
    }, 20000));
    advance(300);
    // The button is looked up again, because the card may have rebuilt its parts after the apply
    // and the earlier pointer would then be stale.
    copy = dynamic_cast<QAbstractButton *>(BookCharacterEditDialog::openPart(tag, QStringLiteral("复制结构")));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEnabled());
    // The dialog is closed here, ahead of the shared TearDown, so that it is gone before the
    // account source is removed.
    dbtest::run(DialogLayer::dismissAll(false));
    AccountSessionSource::install(nullptr);
}

// Adds a full-size window and dialog helpers to the database fixture, so the quick view runs
// against the same seeded characters.
class CharacterQuickView : public CharacterQuickCreateDb {
protected:
    void SetUp() override
    {
        CharacterQuickCreateDb::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
    }
    void TearDown() override
    {
        // Open dialogs go first, while the database fixture's account and window are still in
        // place.
        dbtest::run(DialogLayer::dismissAll(false));
        CharacterQuickCreateDb::TearDown();
    }
    // Moves the clock on before each look, so that timers and loads can progress, and returns
    // false if the condition is still unmet at the limit. Callers have to check the result.
    bool waitFor(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // Gives an empty string when the dialog, its content or the profile inside is not there yet,
    // so it can be polled from the moment the dialog is asked for.
    QString shownGroup(const QString &tag) const
    {
        const DialogHandle h = DialogLayer::find(tag);
        if (!h.content()) return {};
        auto *profile = h.content()->findChild<CharacterProfileContent *>(QStringLiteral("characterQuickContent"));
        return profile ? profile->params().groupName : QString();
    }
};

TEST_F(CharacterQuickView, OneDialogPerCharacterWithItsGroupAndTheFullCardBehind)
{
    BookCharacterGroupEntity group;
    group.id = QStringLiteral("g1");
    group.bookId = QStringLiteral("b1");
    group.name = QStringLiteral("主角团");
    dbtest::run(TBBookCharacterGroup(dbtest::unscoped()).createGroup(group));
    BookCharacterEntity lin = *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(QStringLiteral("lin")));
    // The group is set only on this copy and not in the database, so the view has to use the
    // record it is handed and look up the group's name by its id.
    lin.groupId = QStringLiteral("g1");
    BookCharacterEntity lost = lin;
    lost.id = QStringLiteral("lost");
    // No group has this id, which stands for a character whose group no longer exists.
    lost.groupId = QStringLiteral("gone");

    int saved = 0;
    BookCharacterQuickDialog::showFromEditor(lin, [&] { ++saved; });
    // The second call for the same character must not open another dialog; the count of tags below
    // has to be 1.
    BookCharacterQuickDialog::showFromEditor(lin, [&] { ++saved; });
    const QString tag = BookCharacterQuickDialog::tagFor(QStringLiteral("lin"));
    // The group's name is read from the database after the dialog opens, so it appears late and
    // has to be waited for.
    ASSERT_TRUE(waitFor([&] { return shownGroup(tag) == QStringLiteral("主角团"); }));
    int open = 0;
    for (const DialogHandle &h : DialogLayer::dialogs()) open += h.tag() == tag ? 1 : 0;
    EXPECT_EQ(open, 1);
    const DialogHandle h = DialogLayer::find(tag);
    ASSERT_TRUE(h.content()->findChild<QWidget *>(QStringLiteral("characterQuickDetails")));

    BookCharacterQuickDialog::showFromEditor(lost, {});
    const QString lostTag = BookCharacterQuickDialog::tagFor(QStringLiteral("lost"));
    ASSERT_TRUE(waitFor([&] { return DialogLayer::find(lostTag).isOpen(); }));
    // Gives the group lookup time to finish, so the label checked next is the final answer and not
    // just what is shown before the lookup returns.
    advance(500);
    EXPECT_EQ(shownGroup(lostTag), QStringLiteral("未分组"));
    // Only the view for lin is left open for the click that follows.
    settle(DialogLayer::dismiss(lostTag));

    // "查看角色详情" closes the view and opens the card in details mode.
    QTest::mouseClick(h.content()->findChild<QWidget *>(QStringLiteral("characterQuickDetails")), Qt::LeftButton);
    const QString cardTag = QStringLiteral("book-character-edit-lin");
    ASSERT_TRUE(waitFor([&] { return BookCharacterEditDialog::openLogic(cardTag) != nullptr; }));
    advance(300);
    // Looked up anew by tag, so the check reflects the dialogs open now and not the handle taken
    // earlier.
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    const auto card = BookCharacterEditDialog::openLogic(cardTag);
    EXPECT_EQ(card->mode(), BookCharacterEditDialogLogic::Mode::details);
    // The stored row never received the group id, so the name can come only from the record that
    // showFromEditor was given and passed on to the card.
    EXPECT_EQ(card->groupName(), QStringLiteral("主角团"));
}

TEST_F(CharacterQuickView, ScreensInBothThemes)
{
    // The changes below stay in memory; the view draws the record it is given, so nothing is saved
    // for the pictures.
    BookCharacterEntity lin = *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(QStringLiteral("lin")));
    lin.summary = QStringLiteral("出身寒门的少年剑客，随师父下山历练");
    lin.setTags({"主角", "正派"});
    lin.attributesJson = QStringLiteral(R"([{"id":"t1","name":"身高","value":"一米八"},{"id":"t2","name":"年龄","value":"十八"}])");
    lin.highlightColor = QStringLiteral("#E8684A");
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    // QImage::save does not create folders, so without this step the saves below would fail.
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        // switchThemeMode toggles, so it is called only when the current mode differs from the
        // wanted one. An unconditional call would give the wrong theme whenever the run starts in
        // dark mode.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        BookCharacterQuickDialog::showFromEditor(lin, {});
        waitFor([] { return DialogLayer::find(BookCharacterQuickDialog::tagFor(QStringLiteral("lin"))).isOpen(); });
        advance(400);
        // Delivers layout and update events still in the queue, so the grab shows the settled
        // dialog.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(
            dir + QStringLiteral("/characters_quick_view_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        // The view has one dialog per character, so it is closed here for the next pass to build a
        // new one under the other theme.
        dbtest::run(DialogLayer::dismissAll(false));
        advance(300);
    }
    // The theme is shared by the whole process, so it goes back to light for the tests that
    // follow.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
