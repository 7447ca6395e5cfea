// The appearance records of a character on a real database and a real mention scan:
// the snippet and colour rules, live chapters in chapter order with three snippets and
// the full count, the empty state, a forced rebuild's progress, a jump into the editor
// that closes the dialog and its opener, and an identity repair; screenshots in both
// themes.

#include "relation_graph_support.h"

#include "data/character/character_mention_service.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/sync/sync_identity_repair_result.h"
#include "database/db_test_support.h"
#include "pages/book/characters/appearance/book_character_appearance_dialog.h"
#include "pages/book/characters/card/book_character_edit_dialog.h"
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"
#include "test_env.h"
#include "uikit/ui_fixture.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace relationgraph;

namespace {

// Builds a mention's stored position as the snippet code receives it. The text stays "xx" whatever
// the length says; the calls here pass a length of 2, so the two fields agree.
core::Json position(qint64 offset, qint64 length)
{
    return core::Json{{"offset", offset}, {"length", length}, {"text", "xx"}};
}

// Letters a to z repeating, for the half-open index range from..to. A letter depends on its index
// alone, so digits(72, 90) equals units 72 to 89 of digits(0, 100), and an expected snippet can be
// written as a range instead of being cut from the chapter.
QString digits(int from, int to)
{
    QString out;
    for (int i = from; i < to; ++i) out += QChar(u'a' + (i % 26));
    return out;
}

} // namespace

// Pins the window around a mention: up to 18 units before it and up to 30 after it, both cut at
// the chapter's ends. The ellipses stand on both sides even where the window touches the start or
// the end of the chapter.
TEST(AppearanceSnippet, ContextAroundTheMention)
{
    // A 100-unit chapter of letters; the mention is 2 units long.
    const QString content = digits(0, 100);
    struct Case {
        const char *what;
        core::Json position;
        QString before, name, after;
    };
    // Worked from the 100 units: offset 90 starts its window at 90 - 18 = 72 and ends at 100
    // instead of 122. Offset 140 is pulled back to 100, which leaves 82 to 100 before it and an
    // empty name. Without a length, the three letters of "abc" give 10 to 13. An offset of "x"
    // counts as 0 and the absent length as 0, so the snippet is the first 30 units with no name.
    const Case cases[] = {
        {"near the start", position(5, 2), QStringLiteral("…") + digits(0, 5), digits(5, 7), digits(7, 37) + QStringLiteral("…")},
        {"near the end", position(90, 2), QStringLiteral("…") + digits(72, 90), digits(90, 92), digits(92, 100) + QStringLiteral("…")},
        {"past the end", position(140, 2), QStringLiteral("…") + digits(82, 100), QString(), QStringLiteral("…")},
        {"no length: the text's", core::Json{{"offset", 10}, {"text", "abc"}}, QStringLiteral("…") + digits(0, 10), digits(10, 13),
         digits(13, 43) + QStringLiteral("…")},
        {"numbers as texts", core::Json{{"offset", "20"}, {"length", "1"}}, QStringLiteral("…") + digits(2, 20), digits(20, 21),
         digits(21, 51) + QStringLiteral("…")},
        {"nothing readable", core::Json{{"offset", "x"}}, QStringLiteral("…"), QString(), digits(0, 30) + QStringLiteral("…")},
    };
    for (const Case &c : cases) {
        const auto s = BookCharacterAppearanceLogic::snippetText(content, c.position);
        EXPECT_EQ(s.before, c.before) << c.what;
        EXPECT_EQ(s.name, c.name) << c.what;
        EXPECT_EQ(s.after, c.after) << c.what;
    }
    // Runs of white space, line breaks included, become one space.
    const QString lines = QStringLiteral("他说：\n\n　林远  来了\t吗");
    // The offset counts units of the raw text: three characters, two line breaks and one
    // ideographic space come before the name, which makes 6. The window is therefore cut before
    // white space is collapsed; collapsing first would shift the name away from its offset.
    const auto s = BookCharacterAppearanceLogic::snippetText(lines, position(6, 2));
    EXPECT_EQ(s.text(), QStringLiteral("…他说： 林远 来了 吗…"));
}

// Six digits give an opaque colour and eight carry the alpha first, so 805B8FF9 is half
// transparent; the leading # may be absent. An empty text, five digits, letters that are not hex
// or a doubled # fall back to the opaque 0099FF.
TEST(AppearanceSnippet, HighlightColours)
{
    const struct {
        QString text;
        QRgb rgba;
    } cases[] = {
        {QStringLiteral("#5B8FF9"), 0xFF5B8FF9}, {QStringLiteral("805B8FF9"), 0x805B8FF9}, {QString(), 0xFF0099FF},
        {QStringLiteral("#12345"), 0xFF0099FF},  {QStringLiteral("#GGGGGG"), 0xFF0099FF}, {QStringLiteral("##123456"), 0xFF0099FF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BookCharacterAppearanceLogic::parseHighlightColor(c.text).rgba(), c.rgba) << c.text.toStdString();
}

namespace {

// Stands in for the editor and writes each call into one list, so a test can check the order of
// the calls along with their arguments. None of its coroutines suspends, so a call's entry is in
// the list as soon as the call is made.
class FakeEditor final : public ForeshadowNavigationEditor {
public:
    QCoro::Task<bool> openChapterInActivePane(QString chapterId) override
    {
        calls << QStringLiteral("open:") + chapterId;
        co_return opens;
    }
    QCoro::Task<bool> selectInActivePane(QString chapterId, int start, int length) override
    {
        // The entry reads chapter, start and length, as in select:ch1:6+2.
        calls << QStringLiteral("select:%1:%2+%3").arg(chapterId).arg(start).arg(length);
        co_return true;
    }
    void updateActiveChapter(const QString &chapterId) override { calls << QStringLiteral("active:") + chapterId; }
    QCoro::Task<> updateBookRecentChapterId(QString chapterId) override
    {
        calls << QStringLiteral("recent:") + chapterId;
        co_return;
    }
    void focusActivePane() override { calls << QStringLiteral("focus"); }

    QStringList calls;
    // The answer given when a chapter is to be opened. With false the editor refuses, and the
    // navigation must stop after that one call.
    bool opens = true;
};

// Runs the real dialog over a test database and a real mention service whose matching can be
// paused. Tests add rows, scan if they need stored mentions, then call open, which also sets the
// tag that part and labelText use for their lookups.
class AppearanceDialogTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        window->resize(1200, 860);
        host->resize(window->size());
        // The screen helper keeps its own window size, so it is told about the resize separately.
        PcScreenUtil::instance().setWindowSize(window->size());
        account = dbtest::installAccount();
        // Wraps the worker's matching to count chapters and to pause one of them. The count rises
        // before the comparison, so the first chapter is number 1. The lambda is a plain function
        // that returns a task: captures used inside a coroutine would be tied to the lambda
        // object's lifetime.
        service = std::make_unique<CharacterMentionService>([this](CharacterMentionPayload payload) {
            ++matched;
            return gatedMatch(std::move(payload), matched == holdAt ? std::optional<core::Completer<void>>(gate) : std::nullopt);
        });
        editor = std::make_shared<FakeEditor>();
    }
    void TearDown() override
    {
        // Dialogs go first because they were handed a raw pointer to the mention service;
        // resetting the service while one is still open would leave that pointer dangling. The
        // account source is removed last, after the service that was built while it was installed.
        dbtest::run(DialogLayer::dismissAll(false));
        UiFixture::TearDown();
        service.reset();
        AccountSessionSource::install(nullptr);
    }
    // Stores a character of book b1 and returns the row as read back, so a test starts with what
    // the database holds. Counts written by a later scan are not in this copy; a test that needs
    // them reads the character again.
    static BookCharacterEntity addCharacter(const QString &id, const QString &name, const QString &colour = QStringLiteral("#5B8FF9"))
    {
        BookCharacterEntity c = graphCharacter(id, name, 1);
        c.bookId = QStringLiteral("b1");
        c.highlightColor = colour;
        dbtest::run(TBBookCharacter(dbtest::unscoped()).createCharacter(c));
        return *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter(id));
    }
    // The title is derived from the sort number, so sort 5 gives 第5章. A deletedAt of 0 marks a
    // live chapter.
    static void addChapter(const QString &id, const QString &content, qint64 sort, qint64 deletedAt = 0)
    {
        ChapterEntity c;
        c.id = id;
        c.bookId = QStringLiteral("b1");
        c.title = QStringLiteral("第%1章").arg(sort);
        c.content = content;
        c.sort = sort;
        c.deletedAt = deletedAt;
        dbtest::run(TBChapter(dbtest::unscoped()).createChapter(c));
    }
    // Polls a condition while moving virtual time on by 16 per try, since timers and animations
    // would otherwise stand still. Returns whether the condition came true before the limit; a
    // caller that ignores the answer has to check the state itself.
    bool waitFor(const std::function<bool()> &done)
    {
        return testenv::waitUntil([&] {
            advance(16);
            return done();
        }, 20000);
    }
    // Scans the whole book through the fixture's service and blocks until it is done. These
    // matches raise the matched counter too, which matters to a test that uses holdAt.
    void scanAll() { EXPECT_TRUE(dbtest::run(service->scanBook(QStringLiteral("b1"), true))); }
    // Shows the records with the test's service, editor and toast list, and waits for the first
    // load. Returns null if the dialog never appeared, so callers assert the pointer before using
    // it.
    std::shared_ptr<BookCharacterAppearanceLogic> open(const BookCharacterEntity &c, const QString &parentTag = {})
    {
        // Set before the dialog is shown, because the wait below finds the logic by this tag.
        tag = BookCharacterAppearanceLogic::tagFor(c.id);
        BookCharacterAppearanceDialog{.bookId = QStringLiteral("b1"),
                                      .character = c,
                                      .parentTag = parentTag,
                                      .onChanged = [this](const BookCharacterEntity &counted) { this->counted.append(counted); },
                                      .hooks = {.mentions = service.get(),
                                                .editor = editor,
                                                .toast = [this](const QString &m) { toasts.append(m); }}}
            .show();
        waitFor([&] {
            const auto logic = BookCharacterAppearanceDialog::openLogic(tag);
            return logic && !logic->isLoading();
        });
        // Lets the opening animation finish, so that later clicks land on widgets in their final
        // place.
        advance(300);
        return BookCharacterAppearanceDialog::openLogic(tag);
    }
    QWidget *part(const QString &name) const { return BookCharacterAppearanceDialog::openPart(tag, name); }
    QString labelText(const QString &name) const
    {
        auto *label = qobject_cast<QLabel *>(part(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    void click(QWidget *w)
    {
        // The assertion leaves this helper only; the calling test records the failure and runs on.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        advance(0);
    }

    std::shared_ptr<SimpleAccountSessionSource> account;
    std::unique_ptr<CharacterMentionService> service;
    // The match of chapter number `holdAt` (from 1) waits for the gate.
    static QCoro::Task<CharacterChapterScanResult> gatedMatch(CharacterMentionPayload payload,
                                                              std::optional<core::Completer<void>> wait)
    {
        // The held chapter waits here, before its payload reaches the worker, so nothing of it has
        // been matched while the gate is closed. The payload and the completer are taken by value
        // and so live in the coroutine's frame across the wait. Completing the fixture's gate also
        // releases the copy awaited here.
        if (wait) co_await *wait;
        QCoro::Task<CharacterChapterScanResult> matching = CharacterMentionService::matchInWorker(std::move(payload));
        co_return co_await std::move(matching);
    }
    // Chapters handed to the matcher since the fixture was set up or since a test last reset it.
    int matched = 0;
    // -1 holds nothing, because the count it is compared with starts at 1.
    int holdAt = -1;
    core::Completer<void> gate;
    std::shared_ptr<FakeEditor> editor;
    QString tag;
    // Each character the dialog reported through onChanged, oldest first.
    QList<BookCharacterEntity> counted;
    QStringList toasts;
};

} // namespace

// The chapters are added out of order, so the order of the rows has to come from their sort number
// and not from insertion.
TEST_F(AppearanceDialogTest, LiveChaptersInChapterOrderWithThreeSnippetsAndTheFullCount)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    addChapter("late", QStringLiteral("林远走了。林远回来。林远又走。林远笑了。林远睡了。"), 5);
    addChapter("early", QStringLiteral("那天，林远第一次见到她。"), 1);
    addChapter("trashed", QStringLiteral("林远在回收站里。"), 3);
    addChapter("none", QStringLiteral("没有人。"), 2);
    scanAll();
    // The chapter goes to the trash after the scan, so its stored mention is still there. Reading
    // has to leave it out: the total is 1 + 5 = 6 and not 7, and the chapter count is 2 and not 3.
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("UPDATE book_chapter SET deletedAt=9 WHERE id='trashed'"), {}));

    const auto logic = open(lin);
    ASSERT_TRUE(logic);
    ASSERT_EQ(logic->rows().size(), 2);
    EXPECT_EQ(logic->rows()[0].chapter.id.value(), QStringLiteral("early"));
    EXPECT_EQ(logic->rows()[1].chapter.id.value(), QStringLiteral("late"));
    EXPECT_EQ(logic->rows()[1].mentionCount, 5);
    EXPECT_EQ(labelText(QStringLiteral("appearanceMentions")), QStringLiteral("6"));
    EXPECT_EQ(labelText(QStringLiteral("appearanceChapters")), QStringLiteral("2"));
    EXPECT_EQ(labelText(QStringLiteral("appearanceProgress")), QStringLiteral("已完成"));
    // Loading alone already reports the counts to the opener; no rebuild was asked for here.
    ASSERT_FALSE(counted.isEmpty());
    EXPECT_EQ(counted.last().mentionCount, 6);
    EXPECT_EQ(counted.last().chapterCount, 2);

    // The five-mention row: three snippet lines under a header with the full count.
    QWidget *header = part(QStringLiteral("appearanceRow1"));
    ASSERT_TRUE(header);
    auto *count = header->findChild<QLabel *>(QStringLiteral("appearanceCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("出场5次"));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(part(QStringLiteral("appearanceSnippet1_%1").arg(i))) << i;
    EXPECT_FALSE(part(QStringLiteral("appearanceSnippet1_3")));
    auto *snippet = part(QStringLiteral("appearanceSnippet0_0"))->findChild<QLabel *>(QStringLiteral("appearanceSnippetText"));
    ASSERT_TRUE(snippet);
    // The character's colour #5B8FF9 is written with its alpha in front, as ff5b8ff9, and the name
    // alone is wrapped in the coloured span.
    EXPECT_TRUE(snippet->text().contains(QStringLiteral("color:#ff5b8ff9;font-weight:600\">林远</span>"))) << snippet->text().toStdString();
    // Accessibility gets the plain snippet, without the markup of the label.
    EXPECT_EQ(dynamic_cast<QWidget *>(part(QStringLiteral("appearanceSnippet0_0")))->accessibleName(),
              QStringLiteral("…那天，林远第一次见到她。…"));
}

// The chapter does contain the name, but no scan has run. The zeros show that the dialog reads
// stored mentions and does not search the text on opening; the progress cell still says finished
// because nothing is running.
TEST_F(AppearanceDialogTest, ACharacterNeverScannedShowsZerosAndTheEmptyText)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    addChapter("c1", QStringLiteral("林远来了。"), 1);
    const auto logic = open(lin);
    ASSERT_TRUE(logic);
    EXPECT_TRUE(logic->rows().isEmpty());
    EXPECT_EQ(labelText(QStringLiteral("appearanceMentions")), QStringLiteral("0"));
    EXPECT_EQ(labelText(QStringLiteral("appearanceChapters")), QStringLiteral("0"));
    EXPECT_EQ(labelText(QStringLiteral("appearanceProgress")), QStringLiteral("已完成"));
    EXPECT_EQ(labelText(QStringLiteral("appearanceEmptyText")), QStringLiteral("暂无出场记录，请先扫描出场统计"));
    EXPECT_TRUE(part(QStringLiteral("appearanceEmptyText"))->isVisible());
}

TEST_F(AppearanceDialogTest, AForcedRebuildOfFortyChaptersShowsItsProgress)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    // One mention per chapter, so the total at the end equals the number of chapters.
    for (int i = 1; i <= 40; ++i) addChapter(QStringLiteral("ch%1").arg(i), QStringLiteral("第%1回，林远出场。").arg(i), i);
    const auto logic = open(lin);
    ASSERT_TRUE(logic);
    EXPECT_TRUE(logic->rows().isEmpty());

    // Each change of the dialog as drawn: the progress cell, and the bar's state.
    QStringList seen;
    const auto inner = logic->onChanged;
    // Wraps the dialog's own handler and calls it first, so the labels and the bar are read after
    // they were redrawn for this change. Reading before it would record the previous state each
    // time.
    logic->onChanged = [&, inner] {
        if (inner) inner();
        QWidget *barWidget = part(QStringLiteral("appearanceScanBar"));
        auto *bar = barWidget;
        const bool shown = bar && !bar->isHidden();
        seen.append(labelText(QStringLiteral("appearanceProgress")) + (shown ? QStringLiteral(" bar") : QString()));
    };
    QWidget *rescan = part(QStringLiteral("appearanceRescan"));
    ASSERT_TRUE(rescan);
    click(rescan);
    // The first change arrives during the click itself, before the number of chapters is known,
    // hence 0/0.
    EXPECT_EQ(seen.value(0), QStringLiteral("0/0 bar"));
    auto *button = dynamic_cast<QAbstractButton *>(part(QStringLiteral("appearanceRescan")));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("扫描中"));
    // The end of the scan and the reload of the rows are separate steps, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return !logic->isScanning() && logic->rows().size() == 40; }));
    advance(100);

    QStringList expected{QStringLiteral("0/0 bar")};
    for (int i = 1; i <= 40; ++i) expected << QStringLiteral("%1/40 bar").arg(i);
    // Two more changes follow the last chapter, both with the bar gone. The full list has 1 + 40 +
    // 2 = 43 entries, so a skipped or doubled step breaks the comparison.
    expected << QStringLiteral("已完成") << QStringLiteral("已完成");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("出场统计已更新")});
    EXPECT_EQ(labelText(QStringLiteral("appearanceMentions")), QStringLiteral("40"));
    EXPECT_EQ(dynamic_cast<QAbstractButton *>(part(QStringLiteral("appearanceRescan")))->text(), QStringLiteral("重新扫描"));
}

TEST_F(AppearanceDialogTest, OpeningASnippetClosesTheDialogAndItsOpenerAndSelectsTheMention)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    addChapter("ch1", QStringLiteral("林远说：我是林远。"), 1);
    scanAll();
    // Read again after the scan so that it carries the counts. It hides the fixture's list of the
    // same name.
    const BookCharacterEntity counted = *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter("c1"));

    // A refusing editor keeps the dialog open.
    editor->opens = false;
    auto logic = open(counted);
    ASSERT_TRUE(logic);
    click(part(QStringLiteral("appearanceSnippet0_1")));
    waitFor([&] { return !editor->calls.isEmpty(); });
    // Gives a wrongly started closing or a further editor call time to show before the checks.
    advance(300);
    EXPECT_EQ(editor->calls, QStringList{QStringLiteral("open:ch1")});
    EXPECT_TRUE(DialogLayer::find(tag).isOpen());
    // The same tag is used again below, so this dialog is closed first, and the recorded call is
    // cleared with it.
    settle(DialogLayer::dismiss(tag));
    advance(300);
    editor->calls.clear();
    editor->opens = true;

    // Opened from the character card: both close.
    core::spawnDetached(BookCharacterEditDialog::openForBook(QStringLiteral("b1"), counted, false), QStringLiteral("test"));
    const QString cardTag = QStringLiteral("book-character-edit-c1");
    ASSERT_TRUE(waitFor([&] { return BookCharacterEditDialog::openLogic(cardTag) != nullptr; }));
    advance(300);
    QWidget *link = BookCharacterEditDialog::openPart(cardTag, QStringLiteral("出场记录"));
    ASSERT_TRUE(link) << "the card offers the appearance records";
    // The card's own link opens it with the card as parent; the test's hooks come from
    // opening it directly, as the card would.
    logic = open(counted, cardTag);
    ASSERT_TRUE(logic);
    click(part(QStringLiteral("appearanceSnippet0_1")));
    // Focus is the last call of the sequence; once it is recorded the list is complete.
    ASSERT_TRUE(waitFor([&] { return editor->calls.contains(QStringLiteral("focus")); }));
    advance(400);
    // The second mention in 林远说：我是林远。 starts at unit 6 and is 2 long. The selection follows the
    // opening because it needs the chapter in the pane.
    EXPECT_EQ(editor->calls, QStringList({QStringLiteral("open:ch1"), QStringLiteral("select:ch1:6+2"), QStringLiteral("active:ch1"),
                                          QStringLiteral("recent:ch1"), QStringLiteral("focus")}));
    EXPECT_FALSE(DialogLayer::find(tag).isOpen());
    EXPECT_FALSE(DialogLayer::find(cardTag).isOpen());
}

// Here the card opens the records itself, so the fixture's hooks are not in play and the tag has
// to be set by hand. The card starts with the stale counts; 2 mentions in 1 chapter can reach it
// only through the records' report.
TEST_F(AppearanceDialogTest, TheCardsLinkOpensTheRecordsAndTakesTheirCounts)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    addChapter("ch1", QStringLiteral("林远，林远。"), 1);
    scanAll();
    const BookCharacterEntity stale = lin; // counts as read before the scan: none
    core::spawnDetached(BookCharacterEditDialog::openForBook(QStringLiteral("b1"), stale, false), QStringLiteral("test"));
    const QString cardTag = QStringLiteral("book-character-edit-c1");
    ASSERT_TRUE(waitFor([&] { return BookCharacterEditDialog::openLogic(cardTag) != nullptr; }));
    advance(300);
    click(BookCharacterEditDialog::openPart(cardTag, QStringLiteral("出场记录")));
    tag = BookCharacterAppearanceLogic::tagFor("c1");
    ASSERT_TRUE(waitFor([&] {
        const auto logic = BookCharacterAppearanceDialog::openLogic(tag);
        return logic && !logic->isLoading();
    }));
    advance(300);
    EXPECT_EQ(BookCharacterEditDialog::openLogic(cardTag)->character()->mentionCount, 2);
    EXPECT_EQ(BookCharacterEditDialog::openLogic(cardTag)->character()->chapterCount, 1);
}

// Opened under c1 with nothing stored; the rows are then written under s1. A reload that still
// asked for c1 would stay empty, so the single row proves that the new id is used.
TEST_F(AppearanceDialogTest, AnIdentityRepairReloadsUnderTheNewIds)
{
    const BookCharacterEntity lin = addCharacter("c1", "林远");
    addChapter("ch1", QStringLiteral("林远来了。"), 1);
    const auto logic = open(lin);
    ASSERT_TRUE(logic);
    EXPECT_TRUE(logic->rows().isEmpty());
    // Sync gave the character its server id; the stored rows follow it.
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("UPDATE book_character SET id='s1' WHERE id='c1'"), {}));
    scanAll();
    // The repair maps old ids to new ones per kind of record; the dialog looks for its own
    // character's id among them.
    logic->handleIdentityRepair(SyncIdentityRepairResult({{QStringLiteral("character"), {{QStringLiteral("c1"), QStringLiteral("s1")}}}}));
    ASSERT_TRUE(waitFor([&] { return logic->rows().size() == 1; }));
    EXPECT_EQ(logic->character().id, QStringLiteral("s1"));
    // An unrelated repair changes nothing.
    const quint64 version = logic->rowsVersion();
    logic->handleIdentityRepair(SyncIdentityRepairResult({{QStringLiteral("character"), {{QStringLiteral("x"), QStringLiteral("y")}}}}));
    advance(300);
    EXPECT_EQ(logic->rowsVersion(), version);
}

TEST_F(AppearanceDialogTest, ScreensInBothThemes)
{
    BookCharacterEntity lin = addCharacter("c1", "林远", QStringLiteral("#E8684A"));
    // This character is named in none of the chapters and so supplies the picture of the empty
    // state.
    const BookCharacterEntity su = addCharacter("c2", "苏晴");
    addChapter("ch1", QStringLiteral("　　夜色沉沉，林远推开客栈的门，风雪扑面而来。他抬头望去，林远看见掌柜正在灯下拨着算盘。"), 1);
    addChapter("ch2", QStringLiteral("　　第二天一早，林远便离开了小镇。路上他想起师父的话：林远，你要记住，剑是用来守护的。林远握紧了剑柄，林远没有回头。"), 2);
    addChapter("ch3", QStringLiteral("　　林远在山顶看日出。"), 3);
    scanAll();
    // Read again after the scan, so the dialog is opened with current counts.
    lin = *dbtest::run(TBBookCharacter(dbtest::unscoped()).findCharacter("c1"));
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto shoot = [&](const QString &name) {
        advance(400);
        // Delivers pending layout and paint events, so the picture does not show a half-updated
        // window.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/characters_appearance_%1.png").arg(name)));
    };
    for (bool dark : {false, true}) {
        // The switch is a toggle, so it is called only when the mode differs; calling it
        // regardless would photograph the wrong theme.
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto logic = open(lin);
        ASSERT_TRUE(logic);
        shoot(QStringLiteral("rows_") + theme);
        // Held in the middle of a rebuild: the second chapter waits until the picture is taken.
        matched = 0;
        // Must be set before the click that starts the rebuild. The counter is put back to 0
        // because the earlier scan has already counted three chapters; without that the count
        // would go on from 4 and never meet 2.
        holdAt = 2;
        // The second pass needs a new gate, since the one from the first pass is already completed
        // and would hold nothing.
        gate = core::Completer<void>();
        click(part(QStringLiteral("appearanceRescan")));
        // One of three chapters is done and the next is held, so the state stays still while the
        // picture is taken.
        waitFor([&] { return logic->scanned() == 1; });
        shoot(QStringLiteral("scanning_") + theme);
        gate.complete();
        waitFor([&] { return !logic->isScanning(); });
        // Later matches run without waiting.
        holdAt = -1;
        dbtest::run(DialogLayer::dismissAll(false));
        advance(300);
        open(su);
        shoot(QStringLiteral("empty_") + theme);
        dbtest::run(DialogLayer::dismissAll(false));
        advance(300);
    }
    // The theme outlives the test, so light mode is restored for the tests that follow.
    if (ThemeUtil::isDarkMode()) settle(ThemeUtil::switchThemeMode());
}
