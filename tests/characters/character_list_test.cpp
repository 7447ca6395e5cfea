// The catalogue's character tab: sections and the flat list, the search (a switched-off
// alias is not searched), the order flag, the tag tooltip rule, loads answered out of
// order and a failing first load, and a delete that leaves every row waiting for a scan;
// on a real database and real widgets offscreen.

#include "relation_graph_support.h"

#include "core/async.h"
#include "data/character/character_mention_service.h"
#include "data/local/mapper/tb_book_character.h"
#include "database/db_test_support.h"
#include "pages/book/characters/list/book_character_list_widget.h"
#include "test_env.h"
#include "utils/character/character_copy.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

using namespace relationgraph;

namespace {

// Every record goes into book b1, the same id that the panels are opened with, so nothing stored
// here can fall outside the list under test. An empty group means the character is ungrouped, and
// sort places it within the book.
BookCharacterEntity person(const QString &id, const QString &name, const QString &group = {}, qint64 sort = 0)
{
    BookCharacterEntity c = graphCharacter(id, name, sort);
    c.bookId = QStringLiteral("b1");
    c.groupId = group;
    return c;
}

// Uses the same fixed book id as person(), because a character's groupId is resolved against the
// groups of its own book.
BookCharacterGroupEntity group(const QString &id, const QString &name, qint64 sort)
{
    BookCharacterGroupEntity g;
    g.id = id;
    g.bookId = QStringLiteral("b1");
    g.name = name;
    g.sort = sort;
    return g;
}

// "# title (n)" for a header, the name for a character.
QStringList shown(const QList<BookCharacterListLogic::Row> &rows, const QList<BookCharacterEntity> &characters)
{
    QStringList out;
    // r.character is an index and not an id, so the list passed here must be the very one
    // buildRows worked on. It is read only for rows that are not headers.
    for (const auto &r : rows) out << (r.header ? QStringLiteral("# %1 (%2)").arg(r.title).arg(r.count) : characters[r.character].name);
    return out;
}

} // namespace

TEST(CharacterListRows, SectionsAndTheFlatList)
{
    // 乙 names a group that is not in the list below, and 丙 names none. Both must end up under 未分组,
    // which is how a character whose group was removed stays visible.
    const QList<BookCharacterEntity> characters{person("a", "甲", "g1"), person("b", "乙", "gone"), person("c", "丙"),
                                                person("d", "丁", "g1"), person("e", "戊", "g3")};
    const QList<BookCharacterGroupEntity> groups{group("g1", "主角", 1), group("g2", "空组", 2), group("g3", "反派", 3)};
    const QList<int> all{0, 1, 2, 3, 4};
    // buildRows takes the row order from this index list and does not turn it again. With
    // 4,3,2,1,0 the members of g1 come out as 丁 (3), 甲 (0), while the reversed flag turns only the
    // order of the groups.
    const QList<int> reversedAll{4, 3, 2, 1, 0};
    const struct {
        const char *what;
        QList<BookCharacterGroupEntity> groups;
        QList<int> filtered;
        bool grouped, reversed;
        QStringList expected;
    } cases[] = {
        {"grouped: an empty group shows no header, a vanished group's member is ungrouped", groups, all, true, false,
         {"# 主角 (2)", "甲", "丁", "# 反派 (1)", "戊", "# 未分组 (2)", "乙", "丙"}},
        {"reversed: groups and rows turn, 未分组 stays last", groups, reversedAll, true, true,
         {"# 反派 (1)", "戊", "# 主角 (2)", "丁", "甲", "# 未分组 (2)", "丙", "乙"}},
        {"flat", {}, all, false, false, {"甲", "乙", "丙", "丁", "戊"}},
    };
    // The labels are streamed into the failure message, since all the cases share this single
    // expectation.
    for (const auto &c : cases)
        EXPECT_EQ(shown(BookCharacterListLogic::buildRows(characters, c.groups, c.filtered, c.grouped, c.reversed), characters), c.expected)
            << c.what;
}

TEST(CharacterListRows, SearchAndColours)
{
    BookCharacterEntity lin = person("a", "林远");
    lin.summary = QStringLiteral("少年剑客");
    // The two aliases differ in enableMatch. 小远 occurs in no other field of this record, so
    // finding it could only mean that the switched-off alias was searched.
    lin.aliasesJson = QStringLiteral(R"([{"id":"1","name":"Yuan","enableMatch":true},{"id":"2","name":"小远","enableMatch":false}])");
    lin.setTags({"主角"});
    const struct {
        const char *query;
        bool matches;
    } cases[] = {{"林", true}, {"剑客", true}, {"yuan", true}, {"小远", false}, {"主角", true}, {"配角", false}};
    // The query is lower-cased here, before the call, and matches() has to fold the stored side
    // itself: "yuan" finds the alias "Yuan". The other hits come from the name (林), the summary
    // (剑客) and a tag (主角).
    for (const auto &c : cases) EXPECT_EQ(BookCharacterListLogic::matches(lin, QString::fromUtf8(c.query).toLower()), c.matches) << c.query;

    // A valid colour comes back fully opaque. An empty string, bad hex digits and a missing # all
    // fall back to the same default, so a damaged record still paints with a usable colour.
    EXPECT_EQ(BookCharacterListLogic::colorOf(QStringLiteral("#5B8FF9")).rgba(), 0xFF5B8FF9u);
    EXPECT_EQ(BookCharacterListLogic::colorOf(QString()).rgba(), 0xFFE85D75u);
    EXPECT_EQ(BookCharacterListLogic::colorOf(QStringLiteral("#zz")).rgba(), 0xFFE85D75u);
    EXPECT_EQ(BookCharacterListLogic::colorOf(QStringLiteral("5B8FF9")).rgba(), 0xFFE85D75u);
}

TEST(CharacterListRows, TagTooltipRule)
{
    // No value means no tooltip at all. One tag of two characters needs none, one of seven shows
    // in full, and two tags are joined with 、 even though each is short.
    EXPECT_EQ(BookCharacterListLogic::tagTooltip({}), std::nullopt);
    EXPECT_EQ(BookCharacterListLogic::tagTooltip({QStringLiteral("主角")}), std::nullopt) << "one short tag";
    EXPECT_EQ(BookCharacterListLogic::tagTooltip({QStringLiteral("身世成谜的主角")}), QStringLiteral("身世成谜的主角")) << "one long tag";
    EXPECT_EQ(BookCharacterListLogic::tagTooltip({QStringLiteral("主角"), QStringLiteral("正派")}), QStringLiteral("主角、正派"))
        << "two tags";
}

namespace {

// Fixture for the tests that need a real panel. It owns the panel through a raw pointer, gives the
// logic callbacks that only record what happened, and keeps an account session installed while the
// database is in use.
class CharacterListTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // The base class has to run first, because the lines below already use its window and
        // host. Window, host and PcScreenUtil are then given one size, so layout code that asks
        // any of them gets the same answer.
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
    }
    void TearDown() override
    {
        // The order matters: the panel goes while the account and the window still exist, then
        // open dialogs, then the base fixture, and the session source last. Deleting is harmless
        // when a test has already removed its panel and set the pointer to null.
        delete panel;
        panel = nullptr;
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        AccountSessionSource::install(nullptr);
    }
    // Runs the insert to its end before returning, so a test can open a panel on the next line and
    // find the record there. It writes straight to the table, so a panel that is already open
    // learns of it only by loading again.
    static void store(BookCharacterEntity c) { dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c)); }
    static void store(BookCharacterGroupEntity g) { dbtest::run(TBBookCharacterGroup(dbtest::unscoped()).createGroup(g)); }
    bool waitFor(const std::function<bool()> &done)
    {
        // Each poll moves the fixture's time on by 16 before asking, because work that hangs on
        // timers or frames would otherwise never finish. The result is false when the limit runs
        // out, so callers must assert it.
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // With the default Reader the rows come from the database; a test passes its own to control
    // timing or contents. The old pointer is overwritten without a delete, so a test that opens
    // twice must delete the first panel itself.
    BookCharacterListWidget *open(bool reversed = false, BookCharacterListLogic::Reader reader = BookCharacterListLogic::Reader())
    {
        panel = new BookCharacterListWidget(nullptr, QStringLiteral("b1"), reversed, nullptr, std::move(reader));
        panel->resize(300, 700);
        // Both callbacks capture the fixture and are set after the constructor has returned. The
        // panel must not outlive the fixture, which TearDown sees to by deleting it.
        panel->logic()->refreshHighlights = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        panel->logic()->toast = [this](const QString &m) { toasts << m; };
        return panel;
    }
    QStringList listed() const
    {
        QStringList out;
        // Same text form as shown(), but read from the live model and the logic's own characters,
        // so it reports what the widget holds after filtering and sorting. The row indexes are
        // valid only against that list.
        for (const auto &r : panel->model()->rows())
            out << (r.header ? QStringLiteral("# %1 (%2)").arg(r.title).arg(r.count) : panel->logic()->characters()[r.character].name);
        return out;
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    BookCharacterListWidget *panel = nullptr;
    int refreshes = 0;
    // Never cleared between steps, so comparing the whole list also proves that no earlier step of
    // the test raised a toast.
    QStringList toasts;
};

} // namespace

TEST_F(CharacterListTest, GroupsSearchAndOrderOnTheDatabase)
{
    store(group("g1", "主角团", 1));
    store(group("g2", "反派", 2));
    // 远 is part of this character's name, but 小远 exists only as a switched-off alias. The two
    // searches below rest on that difference.
    BookCharacterEntity lin = person("a", "林远", "g1", 1);
    lin.aliasesJson = QStringLiteral(R"([{"id":"1","name":"小远","enableMatch":false}])");
    store(lin);
    store(person("b", "苏晴", "g1", 2));
    store(person("c", "魏无涯", "g2", 3));
    store(person("d", "店小二", "", 4));
    open();
    // Checked before anything advances the event loop, so the spinner must be up as soon as the
    // panel exists and not only once the load is under way.
    ASSERT_TRUE(panel->isSpinnerShown());
    ASSERT_TRUE(waitFor([&] { return !panel->logic()->isLoading(); }));
    EXPECT_EQ(listed(), QStringList({"# 主角团 (2)", "林远", "苏晴", "# 反派 (1)", "魏无涯", "# 未分组 (1)", "店小二"}));

    // There is no wait between setting the text and reading the rows: filtering has to happen
    // within the text change. The same holds for setParams further down.
    panel->searchField()->setText(QStringLiteral("远"));
    EXPECT_EQ(listed(), QStringList({"林远"})) << "a search is flat";
    panel->searchField()->setText(QStringLiteral("小远"));
    EXPECT_TRUE(panel->isEmptyShown());
    // A search without hits has its own wording, different from the one an empty book shows.
    EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("没有匹配的角色"));
    panel->searchField()->clear();

    // The search was cleared just before, so the headers are back. Turning the order moves 反派
    // ahead of 主角团 and 苏晴 ahead of 林远, but 未分组 keeps the last place.
    panel->setParams(QStringLiteral("b1"), true);
    EXPECT_EQ(listed(), QStringList({"# 反派 (1)", "魏无涯", "# 主角团 (2)", "苏晴", "林远", "# 未分组 (1)", "店小二"}));
    // The menu entry names the order it would switch to, not the current one: a reversed list
    // offers 正序 and a normal one 倒序.
    EXPECT_EQ(panel->moreTitles().value(1), QStringLiteral("角色正序"));
    panel->setParams(QStringLiteral("b1"), false);
    EXPECT_EQ(panel->moreTitles().value(1), QStringLiteral("角色倒序"));
    EXPECT_EQ(panel->moreTitles().size(), 7);
}

TEST_F(CharacterListTest, AnEmptyBookAndABookWithoutGroups)
{
    open();
    ASSERT_TRUE(waitFor([&] { return !panel->logic()->isLoading(); }));
    EXPECT_TRUE(panel->isEmptyShown());
    EXPECT_EQ(panel->emptyLabel()->text(), QStringLiteral("暂无角色，点击右上角新建"));
    store(person("a", "林远"));
    store(person("b", "苏晴"));
    // The records were stored behind the panel's back, so it is told to load again. Running the
    // task to its end makes a wait unnecessary.
    dbtest::run(panel->logic()->load());
    EXPECT_EQ(listed(), QStringList({"林远", "苏晴"})) << "no groups: flat";
}

TEST_F(CharacterListTest, ADeleteLeavesEveryRowWaitingForAScan)
{
    store(person("a", "林远"));
    store(person("b", "苏晴"));
    // Scanning before the panel opens brings both characters to status 0. Without this start, a
    // waiting status after the delete would prove nothing.
    dbtest::run(CharacterMentionService::instance().scanBook(QStringLiteral("b1"), true));
    open();
    ASSERT_TRUE(waitFor([&] { return !panel->logic()->isLoading(); }));
    for (const auto &c : panel->logic()->characters()) EXPECT_EQ(c.characterScanStatus, 0) << c.name.toStdString();
    EXPECT_TRUE(dbtest::run(panel->logic()->moveToTrash(QStringLiteral("a"))));
    // One delete asks for the highlights exactly once; a second request would show up in this
    // count.
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(panel->logic()->characters().size(), 1);
    // The row that was not deleted is now waiting too. Its third argument is true for any status
    // other than 0, which yields the waiting text in place of the counts.
    EXPECT_EQ(CharacterCopy::appearanceSummary(0, 0, panel->logic()->characters()[0].characterScanStatus != 0),
              QStringLiteral("出场统计待扫描"));
    // Deleting only marks the record: it can still be found by id, now with a deletion time and
    // with dirty set to 1.
    const auto trashed = dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(QStringLiteral("a")));
    ASSERT_TRUE(trashed);
    EXPECT_NE(trashed->deletedAt, 0);
    EXPECT_EQ(trashed->dirty, 1);
    // The scan settles it.
    dbtest::run(CharacterMentionService::instance().scanBook(QStringLiteral("b1")));
    // The scan writes to the database, so the logic's copy keeps the old status until it loads
    // again.
    dbtest::run(panel->logic()->load());
    EXPECT_EQ(panel->logic()->characters()[0].characterScanStatus, 0);
}

TEST_F(CharacterListTest, TheLaterLoadWinsAndAFailedFirstLoadClearsTheSpinner)
{
    // Each load waits for its own gate; they are answered in reverse.
    QList<core::Completer<void>> gates;
    // Numbers the loads from 1. The number decides which load fails and names the single character
    // each later one returns, so the list on screen tells which answer was taken.
    int calls = 0;
    BookCharacterListLogic::Reader reader;
    reader.characters = [&](QString) -> QCoro::Task<QList<BookCharacterEntity>> {
        const int call = ++calls;
        gates.append(core::Completer<void>());
        // A local copy, because a later load appends to gates and may move its elements while this
        // coroutine is suspended. The copy shares its state with the element in the list, so
        // completing gates[n] wakes this load.
        core::Completer<void> gate = gates.last();
        co_await gate;
        if (call == 1) throw std::runtime_error("磁盘已满");
        co_return QList<BookCharacterEntity>{person(QStringLiteral("c%1").arg(call), QStringLiteral("第%1次").arg(call))};
    };
    reader.groups = [](QString) -> QCoro::Task<QList<BookCharacterGroupEntity>> { co_return {}; };
    reader.outlines = [](QString) -> QCoro::Task<QList<ChapterEntity>> { co_return {}; };
    open(false, reader);
    // Opening the panel has already started the first load, and it is parked at its gate before
    // any event has run.
    ASSERT_EQ(gates.size(), 1);
    core::spawnDetached(panel->logic()->load(), QStringLiteral("test"));
    core::spawnDetached(panel->logic()->load(), QStringLiteral("test"));
    // Both extra loads run up to their gates at once, so gates 0, 1 and 2 belong to loads 1, 2 and
    // 3.
    ASSERT_EQ(gates.size(), 3);
    // The newest load is answered first and fills the list. Gate 1 follows, and its 第2次 must not
    // replace 第3次. Gate 0 stays unanswered in this half.
    gates[2].complete();
    advance(0);
    EXPECT_EQ(listed(), QStringList{"第3次"});
    gates[1].complete();
    advance(0);
    EXPECT_EQ(listed(), QStringList{"第3次"}) << "an older answer is dropped";

    // A first load that fails: the spinner goes, a toast says so.
    delete panel;
    panel = nullptr;
    // Counter and gates start over together, so the new panel's first load is call 1 again, the
    // one that throws, and waits at gates[0].
    gates.clear();
    calls = 0;
    open(false, reader);
    EXPECT_TRUE(panel->isSpinnerShown());
    gates[0].complete();
    advance(0);
    EXPECT_FALSE(panel->isSpinnerShown());
    EXPECT_EQ(toasts, QStringList{"角色加载失败，请稍后重试"});
}

// Takes one picture each of the grouped list, a search and an empty result per theme. The checks
// cover only that the files are written; how the pictures look is left to whoever opens them.
TEST_F(CharacterListTest, ScreensInBothThemes)
{
    store(group("g1", "主角团", 1));
    BookCharacterEntity lin = person("a", "林远", "g1", 1);
    lin.summary = QStringLiteral("出身寒门的少年剑客，随师父下山历练");
    lin.setTags({"主角", "正派", "剑客"});
    lin.highlightColor = QStringLiteral("#E8684A");
    lin.outlineChapterId = QStringLiteral("o1");
    store(lin);
    BookCharacterEntity su = person("b", "苏晴", "g1", 2);
    su.setTags({"女主"});
    su.highlightColor = QStringLiteral("#5B8FF9");
    store(su);
    BookCharacterEntity wei = person("c", "魏无涯", "", 3);
    wei.summary = QStringLiteral("江湖上最神秘的刀客");
    wei.highlightColor = QStringLiteral("#5AD8A6");
    store(wei);
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (bool dark : {false, true}) {
        // The call toggles, so it is made only when the current mode differs from the wanted one.
        // settle() sees the switch through before the panel is built.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        open();
        panel->show();
        ASSERT_TRUE(waitFor([&] { return !panel->logic()->isLoading(); }));
        advance(100);
        EXPECT_TRUE(panel->grab().toImage().save(dir + QStringLiteral("/characters_list_grouped_%1.png").arg(theme)));
        panel->searchField()->setText(QStringLiteral("魏"));
        advance(100);
        EXPECT_TRUE(panel->grab().toImage().save(dir + QStringLiteral("/characters_list_search_%1.png").arg(theme)));
        panel->searchField()->setText(QStringLiteral("没有这个人"));
        advance(100);
        EXPECT_TRUE(panel->grab().toImage().save(dir + QStringLiteral("/characters_list_empty_%1.png").arg(theme)));
        // Frees the panel before the next round's open() overwrites the pointer, and lets the dark
        // round start with a panel built under the dark theme.
        delete panel;
        panel = nullptr;
    }
    // The theme belongs to the process and not to this fixture, so light mode is put back for the
    // tests that follow.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}

namespace {

// A cast that uses every part of a row: long names, tags, summaries, outline links and
// counts; read from memory, so the rows can change between two loads.
QList<BookCharacterEntity> keptRowsCast()
{
    // The first group's rows (i % 3 != 0) fill the list's height.
    QList<BookCharacterEntity> cast;
    for (int i = 0; i < 30; ++i) {
        // Start 0 to 4 and length 2 to 5 stay inside the ten characters. For i = 7 that is mid(2,
        // 5), 苏晴魏无涯. The different divisors here and below mix the parts, so rows with and without
        // each one stand side by side.
        BookCharacterEntity c = person(QStringLiteral("c%1").arg(i), QStringLiteral("林远苏晴魏无涯店小二").mid(i % 5, 2 + i % 4), i % 3 ? "g1" : "g2", i);
        if (i % 4 == 0) c.name += QStringLiteral("一个长得放不下的名字") + QString::number(i);
        if (i % 2) c.summary = QStringLiteral("出身寒门的少年剑客，随师父下山历练，途中结识了许多同伴%1").arg(i);
        if (i % 3) c.setTags(i % 2 ? QStringList{"主角", "正派", "剑客"} : QStringList{"一个很长很长的标签"});
        if (i % 5 == 0) c.outlineChapterId = QStringLiteral("o1");
        c.highlightColor = i % 2 ? QStringLiteral("#E8684A") : QStringLiteral("#5B8FF9");
        c.mentionCount = i * 7;
        c.chapterCount = i % 4;
        // Every sixth row waits for a scan, so both forms of the count line occur in the cast.
        c.characterScanStatus = i % 6 ? 0 : 2;
        cast.append(c);
    }
    return cast;
}

} // namespace

TEST_F(CharacterListTest, KeptRowsPaintAsAFreshListWouldAfterEveryChange)
{
    // Shared with the reader, so a change made between two loads is what the next load returns.
    auto cast = std::make_shared<QList<BookCharacterEntity>>(keptRowsCast());
    const QList<BookCharacterGroupEntity> groups{group("g1", "主角团", 1), group("g2", "反派", 2)};
    BookCharacterListLogic::Reader reader;
    // Copies: a returned lvalue would be moved from.
    reader.characters = [cast](QString) -> QCoro::Task<QList<BookCharacterEntity>> { co_return QList(*cast); };
    reader.groups = [groups](QString) -> QCoro::Task<QList<BookCharacterGroupEntity>> { co_return QList(groups); };
    reader.outlines = [](QString) -> QCoro::Task<QList<ChapterEntity>> { co_return {}; };
    const auto shownBy = [&](BookCharacterListWidget *list) {
        list->show();
        EXPECT_TRUE(waitFor([&] { return !list->logic()->isLoading(); }));
        advance(0);
        return list->grab().toImage();
    };
    // The same records in a list that has kept nothing yet.
    const auto freshPicture = [&](QSize size) {
        BookCharacterListWidget fresh(nullptr, QStringLiteral("b1"), false, nullptr, reader);
        fresh.resize(size);
        const QImage picture = shownBy(&fresh);
        // The cast holds only while the list uses this delegate. A count above zero shows that
        // painting really does keep rows; without it the comparisons below could pass with nothing
        // kept.
        const auto *delegate = static_cast<BookCharacterRowDelegate *>(fresh.listView()->itemDelegate());
        EXPECT_GT(delegate->keptRows(), 0);
        return picture;
    };
    open(false, reader);
    const QImage first = shownBy(panel);
    EXPECT_EQ(panel->grab().toImage(), first) << "a repaint from the kept rows";
    EXPECT_EQ(first, freshPicture(panel->size()));

    // Each changed index is not divisible by 3, so it lies in g1 near the top, where a change can
    // be seen. The changes add up: row 1 is renamed first and recoloured last.
    const QList<std::pair<const char *, std::function<void(QList<BookCharacterEntity> &)>>> changes{
        {"renamed", [](auto &c) { c[1].name = QStringLiteral("苏晴晴"); }},
        {"new summary", [](auto &c) { c[2].summary = QStringLiteral("江湖上最神秘的刀客"); }},
        {"summary cleared", [](auto &c) { c[5].summary.clear(); }},
        {"tags", [](auto &c) { c[7].setTags({"反派"}); }},
        {"counted", [](auto &c) { c[8].mentionCount = 12345, c[8].chapterCount = 67, c[8].characterScanStatus = 0; }},
        {"outline bound", [](auto &c) { c[11].outlineChapterId = QStringLiteral("o2"); }},
        {"colour", [](auto &c) { c[1].highlightColor = QStringLiteral("#5AD8A6"); }},
    };
    QImage previous = first;
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        change(*cast);
        settle(panel->logic()->load());
        advance(0);
        const QImage shown = panel->grab().toImage();
        // Two checks with separate jobs: differing from the previous picture shows that the change
        // reached the screen, and equalling a fresh list shows that no row was painted from
        // outdated kept data.
        EXPECT_NE(shown, previous);
        EXPECT_EQ(shown, freshPicture(panel->size()));
        previous = shown;
    }
    // Only the width changes here, from 300 to 240, and no record does. Rows kept for the old
    // width must not be used again.
    panel->resize(240, 700);
    advance(0);
    EXPECT_EQ(panel->grab().toImage(), freshPicture(panel->size())) << "narrower";
}

// A summary written in paragraphs shows on its one line as if its breaks were spaces.
TEST_F(CharacterListTest, ASummaryWithLineBreaksShowsOnOneLine)
{
    const QStringList broken{QStringLiteral("出身寒门\n随师父下山"), QStringLiteral("第一段\r\n第二段"),
                             QStringLiteral("上\u2029下\r末")};
    // Everything but the summaries is fixed, names, group and size included, so two pictures can
    // differ only through the summary text.
    const auto pictureOf = [&](const QStringList &summaries) {
        QList<BookCharacterEntity> cast;
        for (int i = 0; i < summaries.size(); ++i) {
            BookCharacterEntity c = person(QStringLiteral("c%1").arg(i), QStringLiteral("林远"), "g1", i);
            c.summary = summaries[i];
            cast.append(c);
        }
        BookCharacterListLogic::Reader reader;
        reader.characters = [cast](QString) -> QCoro::Task<QList<BookCharacterEntity>> { co_return QList(cast); };
        reader.groups = [](QString) -> QCoro::Task<QList<BookCharacterGroupEntity>> {
            co_return QList<BookCharacterGroupEntity>{group("g1", "主角团", 1)};
        };
        reader.outlines = [](QString) -> QCoro::Task<QList<ChapterEntity>> { co_return {}; };
        BookCharacterListWidget list(nullptr, QStringLiteral("b1"), false, nullptr, reader);
        list.resize(320, 400);
        list.show();
        EXPECT_TRUE(waitFor([&] { return !list.logic()->isLoading(); }));
        advance(0);
        return list.grab().toImage();
    };
    QStringList spaced;
    for (QString s : broken) {
        // The pair must go first, as one break. Replaced one character at a time, 第一段\r\n第二段 would
        // get two spaces and the pictures would no longer match.
        s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2029)}) s.replace(c, QLatin1Char(' '));
        spaced << s;
    }
    EXPECT_EQ(pictureOf(broken), pictureOf(spaced));
}
