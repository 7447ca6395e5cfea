// The person-name controller on virtual time and the random-name dialog in a real window,
// over a name database seeded from a small word list.

#include "images/image_ui_fixture.h"

#include "data/random_name/random_name_util.h"
#include "pages/book/random_name/editor_random_name_dialog.h"
#include "pages/book/random_name/person_name_logic.h"
#include "pages/book/random_name/random_name_setting_widgets.h"
#include "utils/theme_util.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// 李 and 王 with 21 male one-character given names (and two of two characters), 20 female
// ones, and a few rows of every other kind.
QString smallWordList()
{
    // The first row names the columns. The two Chinese surnames are 李, of one character, and 欧阳,
    // of two.
    QString list = QStringLiteral("type,location,category,condition,content\n1,1,1,,李\n1,1,1,,欧阳\n");
    // Men's one-character names run from 0x4E00 to 0x4E14 and women's start at 0x5A00, so a test
    // can tell them apart by code point. The counts matter too: the tests expect no status text
    // with 21 names and a count with 20.
    for (int i = 0; i < 21; ++i) list += QStringLiteral("1,2,1,1,%1\n").arg(QChar(0x4E00 + i));
    list += QStringLiteral("1,2,1,1,小明\n1,2,1,1,大山\n");
    for (int i = 0; i < 20; ++i) list += QStringLiteral("1,2,1,2,%1\n").arg(QChar(0x5A00 + i));
    list += QStringLiteral("1,1,3,,史密斯\n1,2,3,1,约翰\n");
    // Type 10 has a single first half, 天剑, and a single second half, 门, so the only name it can
    // form is 天剑门.
    for (const char *row : {"11,,,,青云山", "11,,,,落霞镇", "12,,,,艾尔堡", "10,1,,,天剑", "10,2,,,门", "2,,,,降龙掌",
                            "3,,,,太清诀", "4,,,,焚天诀", "5,1,,,流云", "5,2,,,袍", "6,1,,,青霜", "6,2,,,剑",
                            "7,,,,九转丹", "8,,,,赤狐", "9,,,,雪莲"})
        list += QString::fromUtf8(row) + QLatin1Char('\n');
    return list;
}

// Gives each test its own word list in a temporary folder and resets the name utility before and
// after, so nothing loaded by one test reaches the next.
class RandomNameDialogTest : public imagetest::ImageUiTest {
protected:
    void SetUp() override
    {
        ImageUiTest::SetUp();
        RandomNameUtil::_reset();
        const QString path = dir.filePath(QStringLiteral("names.csv"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(smallWordList().toUtf8());
        // Closing writes out the buffered text before the path is handed over.
        file.close();
        RandomNameUtil::_setAssetPath(path);
    }
    void TearDown() override
    {
        // The dismissal runs detached, so virtual time is advanced next to let it finish before
        // the data and the window go away.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(500);
        RandomNameUtil::_reset();
        RandomNameUtil::_setAssetPath({});
        ImageUiTest::TearDown();
    }
    // Every poll moves virtual time by 1 ms, so timers fire while real work goes on. On a timeout
    // the fatal check leaves only this helper, and the calling test continues.
    void until(const std::function<bool()> &done)
    {
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(1);
            return done();
        }));
    }
    EditorRandomNameContent *open()
    {
        EditorRandomNameDialog().show();
        advance(300);
        return topContent<EditorRandomNameContent>();
    }

    QTemporaryDir dir;
};

} // namespace

// Changes come at 0, 100 and 200 ms, and each restarts the 250 ms pause, so the single run is due
// at 450 ms.
TEST_F(RandomNameDialogTest, TypingWaitsForAPauseAndForTheEndOfComposition)
{
    auto logic = std::make_shared<PersonNameLogic>();
    runToEnd(logic->generate());
    ASSERT_EQ(logic->generatedNames().size(), 21);
    EXPECT_FALSE(logic->statusText());
    const qint64 start = logic->requestSerial();

    logic->setSurnameInput(QStringLiteral("欧"), false);
    EXPECT_TRUE(logic->loading());
    EXPECT_TRUE(logic->generatedNames().isEmpty()) << "cleared from the first keystroke";
    vt->advance(100);
    logic->setSurnameInput(QStringLiteral("欧阳"), false);
    vt->advance(100);
    logic->setSurnameInput(QStringLiteral("欧阳子"), false);
    logic->setSurnameInput(QStringLiteral("欧阳子"), false); // a cursor move: nothing
    logic->setGivenNameInput(QString(), false);
    // Three real changes raise the serial by three. The repeated surname and the given name that
    // was already empty add nothing; the run itself accounts for the fourth step.
    EXPECT_EQ(logic->requestSerial(), start + 3);
    vt->advance(249);
    EXPECT_EQ(logic->requestSerial(), start + 3) << "no run before 250 ms after the last change";
    vt->advance(1);
    EXPECT_EQ(logic->requestSerial(), start + 4) << "one run";
    until([&] { return !logic->loading(); });
    EXPECT_FALSE(logic->generatedNames().isEmpty());
    for (const QString &name : logic->generatedNames()) EXPECT_TRUE(name.startsWith(QStringLiteral("欧阳子")));

    // Composing: no run, whatever the time.
    logic->setGivenNameInput(QStringLiteral("x"), true);
    // Read after the input above, so the step that change made is already included and only a run
    // could raise it.
    const qint64 composing = logic->requestSerial();
    vt->advance(1000);
    EXPECT_EQ(logic->requestSerial(), composing);
    EXPECT_TRUE(logic->loading());
    // Both texts given: refused before any load.
    logic->setGivenNameInput(QStringLiteral("伟"), false);
    // The surname 欧阳子 is still set, so 伟 makes both texts present. The time passes the typing
    // pause first.
    vt->advance(250);
    until([&] { return !logic->loading(); });
    EXPECT_EQ(logic->statusText(), QStringLiteral("不能同时指定姓氏和名字"));
    logic->dispose();
}

TEST_F(RandomNameDialogTest, TheNewestRunWinsAndTheStatusSaysHowManyNames)
{
    auto logic = std::make_shared<PersonNameLogic>();
    // 女 chosen while 男 loads: only 女 is shown.
    logic->selectGender(0);
    logic->selectGender(1);
    until([&] { return !logic->loading() && !logic->generatedNames().isEmpty(); });
    // Gives a late result of the first run its chance to overwrite the list before the checks.
    vt->runPending();
    // A one-character male name would end at 0x4E14 at most, well below this bound.
    for (const QString &name : logic->generatedNames()) EXPECT_GE(name.back().unicode(), 0x5A00) << name.toStdString();
    EXPECT_EQ(logic->generatedNames().size(), 20);
    EXPECT_EQ(logic->statusText(), QStringLiteral("当前条件下共有 20 个名字"));

    logic->selectGender(0);
    until([&] { return !logic->loading(); });
    EXPECT_EQ(logic->generatedNames().size(), 21);
    EXPECT_FALSE(logic->statusText());
    // 李 with a given name of one or two characters makes full names of 2 or 3.
    EXPECT_EQ(logic->lengthOptions(), (QList<int>{2, 3}));

    // A chosen length the new conditions do not offer is dropped with a notice.
    EXPECT_FALSE(logic->selectFullLength(7));
    // 2 is on offer and accepted, unlike 7 above.
    EXPECT_TRUE(logic->selectFullLength(2));
    until([&] { return !logic->loading(); });
    // Three characters of surname need at least four for the full name, so the chosen length of 2
    // can no longer be met.
    logic->setSurnameInput(QStringLiteral("司马相"), false);
    vt->advance(250);
    until([&] { return !logic->loading(); });
    EXPECT_FALSE(logic->fullLength());
    EXPECT_EQ(logic->lengthNotice(), QStringLiteral("当前条件不支持原字数，已切换为随机"));
    logic->dispose();
    // After dispose even clearing the length is refused.
    EXPECT_FALSE(logic->selectFullLength(std::nullopt));
}

TEST_F(RandomNameDialogTest, TabsGridCopyAndFields)
{
    // 268 is 32 less than 300, and 340 is 85 percent of 400. The larger window gets 700 by 555,
    // below what those two rules would give, 1118 by 680.
    EXPECT_EQ(EditorRandomNameDialog::dialogSize(QSize(300, 400)), QSize(268, 340));
    EXPECT_EQ(EditorRandomNameDialog::dialogSize(QSize(1150, 800)), QSize(700, 555));
    // 174 and 175 pin the exact width at which a second column appears.
    EXPECT_EQ(RandomNameGridWidget::columnsFor(174), 1);
    EXPECT_EQ(RandomNameGridWidget::columnsFor(175), 2);
    EXPECT_EQ(RandomNameGridWidget::columnsFor(270), 3);

    auto *content = open();
    ASSERT_NE(content, nullptr);
    // The first opening: 中国, 男, 单姓, any length.
    until([&] { return content->shownNames().size() == 21; });
    for (const QString &name : content->shownNames()) EXPECT_TRUE(name.startsWith(QStringLiteral("李"))) << name.toStdString();

    // A click copies the name and says so; nothing else is written anywhere.
    content->grid()->tapCell(0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), content->shownNames().first());
    EXPECT_EQ(currentToast(), QStringLiteral("拷贝成功"));

    // An eleventh character is refused.
    auto *person = dynamic_cast<PersonNameSettingWidget *>(content->settingsView());
    ASSERT_NE(person, nullptr);
    // insert obeys the field's length limit as typing does: ten characters fit, and the next one
    // leaves the text unchanged.
    person->surnameField()->insert(QStringLiteral("一二三四五六七八九十"));
    person->surnameField()->insert(QStringLiteral("多"));
    EXPECT_EQ(person->surnameField()->text(), QStringLiteral("一二三四五六七八九十"));
    person->surnameField()->clear();
    // Longer than the 250 ms typing pause, so the run caused by clearing the field has started
    // before the wait.
    advance(300);
    until([&] { return !content->personLogic().loading(); });

    // Switching tabs clears and generates; 西方 is forgotten once the tab is left.
    content->switchTab(1);
    // Checked with no time passing, so the old names must go at once and not when the new ones
    // arrive.
    EXPECT_TRUE(content->shownNames().isEmpty());
    until([&] { return content->shownNames().size() == 2; });
    // Option 1 leads to the single row of type 12, so the whole list is known.
    content->selectOtherOption(1);
    until([&] { return content->shownNames() == QStringList{QStringLiteral("艾尔堡")}; });
    content->switchTab(2);
    until([&] { return content->shownNames().size() == 21; });
    EXPECT_EQ(content->shownNames().first(), QStringLiteral("天剑门"));
    content->switchTab(1);
    EXPECT_EQ(content->otherOption(), 0);
    until([&] { return content->shownNames().size() == 2; });

    // Closing with the length drop-down open closes it too.
    content->switchTab(0);
    until([&] { return !content->personLogic().loading() && !content->shownNames().isEmpty(); });
    // Fetched again after the tab changes instead of reusing the earlier pointer, as the settings
    // view depends on the tab.
    person = dynamic_cast<PersonNameSettingWidget *>(content->settingsView());
    ASSERT_NE(person, nullptr);
    QTest::mouseClick(person->lengthSelector(), Qt::LeftButton);
    advance(300);
    // Without proof that the drop-down was open, the last check would pass for nothing.
    ASSERT_TRUE(DialogLayer::isShowing(EditorRandomNameContent::lengthTag()));
    // Dismisses the dialog by its own tag only; the drop-down has another tag and must follow by
    // itself.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorRandomNameDialog::kTag)), QStringLiteral("test"));
    advance(500);
    EXPECT_FALSE(DialogLayer::isShowing(EditorRandomNameContent::lengthTag()));
}

TEST_F(RandomNameDialogTest, ScreensOfEveryTabInLightAndDark)
{
    for (const bool dark : {false, true}) {
        // The reader reports the wanted appearance and the writer does nothing, so no choice is
        // saved. dark is captured by value, since the store outlives this round of the loop.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        auto *content = open();
        ASSERT_NE(content, nullptr);
        for (int tab = 0; tab < 6; ++tab) {
            content->switchTab(tab);
            // Tab 0 also waits for its own logic to stop loading, so the picture does not catch it
            // halfway.
            until([&] { return !content->shownNames().isEmpty() && (tab != 0 || !content->personLogic().loading()); });
            advance(50);
            shoot(QStringLiteral("random_name_tab%1_%2").arg(tab).arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        // Escape closes it.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        // The next round opens the dialog anew in the other appearance, so this one has to be gone
        // first.
        advance(500);
        EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(EditorRandomNameDialog::kTag)));
    }
    // Puts the light appearance back for whatever runs next.
    ThemeUtil::setAppearanceStore([] { return false; }, [](bool) -> QCoro::Task<> { co_return; });
}
