// The topic picker, the friend picker and the topic ranking on the fake service, with
// virtual time: what each lists, which replies count, what goes back to the opener;
// the ranking reached from the community home; and their screens in both appearances:
// build/shots/circle_topic_select_{hot,similar,empty}_{light,dark}.png,
// circle_mention_friends_{light,dark}.png, circle_topic_ranking_{rank,search}_{light,dark}.png.

#include "circle_fixture.h"
#include "circle_page_fixture.h"

#include "fake_service/fake_circle_topics.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/composer/circle_mention_friend_dialog.h"
#include "pages/circle/feed/circle_topic_dialog.h"
#include "pages/circle/post_editor/circle_topic_select_dialog.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleTopicWorld;

// Drives three dialogs inside a real window against a fake service, from opening to the value
// handed back. A typical test fills the topic world, shows a dialog, lets the replies arrive with
// settle, fetches the live content by its tag and then acts on it as a user would. Every action
// that sends a request needs another settle before its result can be read. Pauses and fades run on
// virtual time, so they pass only when the test advances the clock. Toasts are recorded on their
// way to the screen, and held replies are released by hand to test late arrivals.
class CirclePickerTest : public CirclePageFixture {
protected:
    void SetUp() override
    {
        CirclePageFixture::SetUp();
        // Needs the service and the accounts that the base fixture has just set up.
        topicWorld = std::make_unique<CircleTopicWorld>(*service, *accounts);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        // The window is the parent and deletes the host, so this pointer is valid only as long as
        // the window.
        layer = new DialogLayerHost(window.get());
        layer->resize(window->size());
        layer->setPage(new QWidget);
        window->show();
        // Keyboard focus in Qt belongs to the active window; the focus checks and key presses rely
        // on it.
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        DialogLayerDefaults defaults = DialogLayer::defaults();
        // Copied before it is replaced, so the wrapper calls the earlier builder and not itself.
        // Messages are noted when a toast is built, and the toast still appears as usual.
        const auto toastBuilder = defaults.toastBuilder;
        defaults.toastBuilder = [this, toastBuilder](const QString &message) {
            toasts << message;
            return toastBuilder(message);
        };
        DialogLayer::setDefaults(std::move(defaults));
    }
    void TearDown() override
    {
        // Dialogs are closed while their window still exists, then work due at this instant is
        // run. The topic world goes before the base fixture takes down the service it was built
        // on.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
        circle = nullptr;
        window.reset();
        topicWorld.reset();
        CirclePageFixture::TearDown();
    }
    // Lets replies on their way arrive and virtual work at this instant run.
    void settle()
    {
        // The condition is never true, so each round spends its whole timeout in the event loop
        // and then runs work that is due. Several rounds are used because a reply can start
        // further work, which needs a round of its own.
        for (int i = 0; i < 6; ++i) testenv::waitUntil([] { return false; }, 15), advance(0);
    }
    template<typename T>
    T *content(const char *tag)
    {
        // Gives null when the content is of another type, so a wrong tag and type pairing shows up
        // in the caller's check. Fetch it again after reopening: the earlier pointer belongs to
        // the closed dialog.
        return dynamic_cast<T *>(DialogLayer::find(QString::fromLatin1(tag)).content());
    }
    bool open(const char *tag) { return DialogLayer::find(QString::fromLatin1(tag)).isOpen(); }
    // Closes a dialog as the mask or Escape does and lets its fade run out.
    void closeDialog(const char *tag)
    {
        // Started without waiting, because the fade only progresses when the clock is advanced in
        // the next step.
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(tag)), QStringLiteral("picker test"));
        advance(400);
        settle();
        ASSERT_FALSE(open(tag));
    }
    // Waits until every toast so far has shown.
    QStringList shownToasts()
    {
        advance(3000);
        settle();
        advance(3000);
        return toasts;
    }
    void shoot(const QString &name)
    {
        // Lets opening animations finish, so the picture does not catch a half-faded dialog.
        advance(400);
        settle();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    static void setDark(bool dark)
    {
        // The switch toggles between the two modes, so it may only be called when the current one
        // differs; otherwise asking for dark twice would end in light.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    // Topics get ids from 1, heat falling by 100 and post counts rising from 10. They are already
    // in ranking order, so row i of a ranking is topic i + 1.
    void addTopics(int count, qint64 heatTop = 9000)
    {
        for (int i = 0; i < count; ++i)
            topicWorld->topics << CircleTopicWorld::topic(i + 1, QStringLiteral("话题%1").arg(i + 1), heatTop - i * 100, 10 + i);
    }
    static QStringList titles(const QList<CircleDialogRow *> &rows)
    {
        QStringList out;
        for (auto *r : rows) out << r->params().title;
        return out;
    }
    void type(QLineEdit *field, const QString &text)
    {
        // Chinese text arrives as an input method commit, not as key presses.
        field->setFocus();
        // Inserts at the cursor and keeps the text already there; only a selection would be
        // replaced.
        field->insert(text);
    }

    std::unique_ptr<CircleTopicWorld> topicWorld;
    std::unique_ptr<QWidget> window;
    // Owned by the window.
    DialogLayerHost *layer = nullptr;
    // Set only by the test that shows the whole community page, which is handed to the layer;
    // cleared in TearDown before the window goes.
    CirclePage *circle = nullptr;
    QStringList toasts;
};

// ---- names --------------------------------------------------------------------------

TEST(CircleTopicNames, NormalisingAndSameness)
{
    struct Case {
        QString in, out;
    };
    // Spaces and marks are stripped from both ends until neither is left, so mixed runs such as
    // "## # " vanish completely. A mark inside the name stays, and the result is cut to 50
    // characters.
    const QList<Case> cases = {
        {QStringLiteral("  #话题#  "), QStringLiteral("话题")},
        {QStringLiteral("## # 都市 ##"), QStringLiteral("都市")},
        {QStringLiteral(" # # "), QString()},
        {QStringLiteral("a#b"), QStringLiteral("a#b")},
        {QString(60, QLatin1Char('x')), QString(50, QLatin1Char('x'))},
    };
    for (const Case &c : cases) EXPECT_EQ(CircleTopicSelectDialog::_normalizeTopic(c.in), c.out) << c.in.toStdString();
    // Sameness ignores case, spaces and outer marks, but it needs the whole name: a longer name
    // with the same beginning is a different topic.
    EXPECT_TRUE(CircleTopicSelectDialog::_isSameTopic(QStringLiteral("Web Novel"), QStringLiteral("#webnovel#")));
    EXPECT_TRUE(CircleTopicSelectDialog::_isSameTopic(QStringLiteral("都 市"), QStringLiteral("都市")));
    EXPECT_FALSE(CircleTopicSelectDialog::_isSameTopic(QStringLiteral("都市"), QStringLiteral("都市文")));
}

TEST(CircleTopicNames, RankTagColours)
{
    // The tag is trimmed before it is matched, so padded text from the service still gets its
    // colour.
    EXPECT_EQ(CircleTopicDialog::_rankTagColor(QStringLiteral(" 新 ")), QColor::fromRgba(0xFF0099FF));
    EXPECT_EQ(CircleTopicDialog::_rankTagColor(QStringLiteral("热")), QColor::fromRgba(0xFFFF5252));
    EXPECT_EQ(CircleTopicDialog::_rankTagColor(QStringLiteral("荐")), QColor::fromRgba(0xFFFFAB40));
}

// ---- topic select ---------------------------------------------------------------------

TEST_F(CirclePickerTest, ACurrentTopicIsShownWithoutItsMarksWithSimilarTopicsAndRemove)
{
    addTopics(5);
    // Contains the keyword and a space; even with the space ignored it is longer than the keyword,
    // so it is similar but not the same.
    topicWorld->topics << CircleTopicWorld::topic(50, QStringLiteral("话题 扩展"), 10, 1);
    // Optional, so that a call with an empty name can be told apart from no call at all.
    std::optional<QString> chosen;
    // The dialog object is a temporary that ends with this statement; what stays open is its
    // content in the layer, looked up by tag below.
    CircleTopicSelectDialog{QStringLiteral("  #话题#  "), [&](const QString &t) { chosen = t; }}.show();
    settle();
    auto *dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->keywordField()->text(), QStringLiteral("话题"));
    EXPECT_EQ(topicWorld->searchedKeywords, QStringList{QStringLiteral("话题")}) << "one search, at once";
    EXPECT_FALSE(dialog->loading());
    const QStringList shown = titles(dialog->rows());
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.first(), QStringLiteral("当前话题"));
    EXPECT_EQ(dialog->rows().first()->params().subtitle, QStringLiteral("#话题#"));
    EXPECT_TRUE(shown.contains(QStringLiteral("创建 #话题#"))) << "no listed topic is the same as the keyword";
    EXPECT_TRUE(shown.contains(QStringLiteral("#话题1")));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("section"))->text(), QStringLiteral("相似话题"));
    ASSERT_NE(dialog->removeButton(), nullptr);
    // With a keyword every topic row takes the action colour.
    for (auto *row : dialog->rows())
        if (row->params().title.startsWith(QLatin1Char('#'))) EXPECT_EQ(row->params().color, CircleStyle::actionColor());

    dialog->removeButton()->click();
    settle();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QString()) << "remove hands over the empty name";
    EXPECT_FALSE(open(CircleTopicSelectDialog::kTag));
}

TEST_F(CirclePickerTest, NoTopicShowsTheHotTopicsAndABlankKeywordAsksForAName)
{
    addTopics(5);
    int calls = 0;
    CircleTopicSelectDialog{QString(), [&](const QString &) { ++calls; }}.show();
    settle();
    auto *dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->removeButton(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("section"))->text(), QStringLiteral("热门话题"));
    const QList<CircleDialogRow *> rows = dialog->rows();
    ASSERT_EQ(rows.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rows[i]->params().color, i < 3 ? QColor::fromRgba(0xFFFFAB40) : CircleStyle::actionColor()) << i;
    EXPECT_EQ(rows[0]->params().subtitle, QStringLiteral("热度 9000 · 10篇帖子"));

    // Consists only of marks and spaces, so it is reduced to no keyword: no create row, and Enter
    // asks for a name instead of calling back.
    type(dialog->keywordField(), QStringLiteral(" # # "));
    advance(300);
    settle();
    EXPECT_EQ(dialog->keyword(), QString());
    EXPECT_FALSE(titles(dialog->rows()).join(QLatin1Char('|')).contains(QStringLiteral("创建")));
    QTest::keyClick(dialog->keywordField(), Qt::Key_Return);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("请输入话题名称")));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(open(CircleTopicSelectDialog::kTag));
}

TEST_F(CirclePickerTest, TypingSearchesOnceAfterAPauseAndOnlyTheLatestReplyCounts)
{
    addTopics(5);
    CircleTopicSelectDialog{QString(), [](const QString &) {}}.show();
    settle();
    auto *dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    // Inserted in one go, so this is a single text change that starts a single pause.
    type(dialog->keywordField(), QStringLiteral("话题12"));
    settle();
    EXPECT_TRUE(dialog->rows().isEmpty()) << "each change empties the list";
    EXPECT_TRUE(dialog->spinnerShown());
    // The one search so far is the empty keyword sent on opening.
    EXPECT_EQ(topicWorld->searchedKeywords.size(), 1) << "nothing before the pause";
    // Stops one step before the pause of 300 ends; the advance by 1 further down completes it.
    advance(299);
    settle();
    EXPECT_EQ(topicWorld->searchedKeywords.size(), 1);
    advance(1);
    settle();
    EXPECT_EQ(topicWorld->searchedKeywords, (QStringList{QString(), QStringLiteral("话题12")}));

    // A search overtaken by typing is dropped.
    topicWorld->holdSearch = true;
    // Leaves 话题1, whose search goes out after the pause and is then held back by the service.
    QTest::keyClick(dialog->keywordField(), Qt::Key_Backspace);
    advance(300);
    settle();
    ASSERT_EQ(service->heldReplies().size(), 1);
    // Changes the keyword to 话题 while that reply is still out. Its own search waits for the pause,
    // and holding is switched off first so that it will be answered normally.
    QTest::keyClick(dialog->keywordField(), Qt::Key_Backspace);
    topicWorld->holdSearch = false;
    // The answer is worked out now for the old request, so a full and valid reply arrives; it must
    // be dropped for being late, not for being empty.
    service->heldReplies().first()->release(topicWorld->answerNow(service->heldReplies().first()->request()));
    settle();
    EXPECT_TRUE(dialog->rows().isEmpty()) << "the overtaken reply is not applied";
    // Still loading, because the search for the current keyword is yet to come; the dropped reply
    // must not end the spinner.
    EXPECT_TRUE(dialog->loading());
    advance(300);
    settle();
    EXPECT_FALSE(dialog->loading());
    EXPECT_EQ(dialog->keyword(), QStringLiteral("话题"));
    EXPECT_EQ(dialog->rows().size(), 1 + 5) << "the create row and five topics";
}

TEST_F(CirclePickerTest, ACaseOrSpaceVariantMatchesAListedTopicAndEnterHandsOverTheTypedName)
{
    topicWorld->topics << CircleTopicWorld::topic(1, QStringLiteral("Web Novel"), 100, 3);
    QString chosen;
    CircleTopicSelectDialog{QString(), [&](const QString &t) { chosen = t; }}.show();
    settle();
    auto *dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    type(dialog->keywordField(), QStringLiteral("webnovel"));
    advance(300);
    settle();
    EXPECT_TRUE(dialog->hasExactMatch());
    EXPECT_EQ(titles(dialog->rows()), QStringList{QStringLiteral("#Web Novel")}) << "no create row";
    // Enter takes the text as typed, even though a listed topic counts as the same.
    QTest::keyClick(dialog->keywordField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(chosen, QStringLiteral("webnovel"));

    // A click on the listed topic hands over the listed name.
    CircleTopicSelectDialog{QStringLiteral("webnovel"), [&](const QString &t) { chosen = t; }}.show();
    settle();
    dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    // The last row, because a dialog opened with a topic begins with the row for the current one.
    dialog->rows().last()->click();
    settle();
    EXPECT_EQ(chosen, QStringLiteral("Web Novel"));
}

TEST_F(CirclePickerTest, LongNamesEmptyRepliesRefusalsAndClosingWithoutAChoice)
{
    // A 60-character initial topic is shown, searched and handed back as its first 50.
    const QString longName(60, QChar(0x6587));
    // A marker no callback would deliver; finding it unchanged proves that nothing was handed
    // over.
    QString chosen = QStringLiteral("untouched");
    CircleTopicSelectDialog{longName, [&](const QString &t) { chosen = t; }}.show();
    settle();
    auto *dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    EXPECT_EQ(dialog->keywordField()->text(), longName.left(50));
    EXPECT_EQ(topicWorld->searchedKeywords.last(), longName.left(50));
    // The 51st visible character is refused.
    dialog->keywordField()->end(false);
    dialog->keywordField()->insert(QStringLiteral("再"));
    EXPECT_EQ(dialog->keywordField()->text().size(), 50);
    advance(300);
    settle();
    // An empty reply with a keyword offers only the current row and the create row.
    EXPECT_EQ(titles(dialog->rows()), (QStringList{QStringLiteral("当前话题"), QStringLiteral("创建 #") + longName.left(50) + QStringLiteral("#")}));
    // The close button hands over nothing.
    dialog->closeButton()->click();
    settle();
    EXPECT_EQ(chosen, QStringLiteral("untouched"));

    // An empty reply without a keyword: "暂无话题". A refusal toasts and keeps the list.
    CircleTopicSelectDialog{QString(), [&](const QString &t) { chosen = t; }}.show();
    settle();
    // Fetched again, since the earlier content went with the dialog closed above.
    dialog = content<CircleTopicSelectDialogContent>(CircleTopicSelectDialog::kTag);
    EXPECT_EQ(dialog->messageText(), QStringLiteral("暂无话题"));
    topicWorld->searchFailStatus = 500;
    type(dialog->keywordField(), QStringLiteral("都市"));
    advance(300);
    settle();
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("话题服务繁忙")));
    // The create row depends only on the keyword, so a refused search does not take it away.
    EXPECT_EQ(titles(dialog->rows()), QStringList{QStringLiteral("创建 #都市#")}) << "the create row is still offered";
    // The mask hands over nothing either.
    closeDialog(CircleTopicSelectDialog::kTag);
    EXPECT_EQ(chosen, QStringLiteral("untouched"));
}

TEST_F(CirclePickerTest, ARefusalWithoutAMessageStillSaysTheTopicsFailed)
{
    // Both topic routes refuse with an empty (or blank) message.
    service->route("GET", QStringLiteral("/app/circle/topic/search"),
                   [](const fake::Request &) { return fake::Reply::envelope(500, QString()); });
    service->route("GET", QStringLiteral("/app/circle/topic/rank"),
                   [](const fake::Request &) { return fake::Reply::envelope(500, QStringLiteral("  ")); });
    CircleTopicSelectDialog{QString(), [](const QString &) {}}.show();
    settle();
    closeDialog(CircleTopicSelectDialog::kTag);
    CircleTopicDialog{{}, [](const CircleTopicEntity &) {}}.show();
    settle();
    const QStringList shown = shownToasts();
    // One per dialog: an empty message and one made of spaces both fall back to the same text.
    EXPECT_EQ(shown.count(QStringLiteral("话题加载失败，请稍后重试")), 2) << shown.join(QLatin1Char('|')).toStdString();
    for (const QString &toast : shown) EXPECT_FALSE(toast.trimmed().isEmpty()) << "no empty toast";
}

// ---- friend picker ---------------------------------------------------------------------

TEST_F(CirclePickerTest, FriendsLoadByPagesAsTheListScrolls)
{
    // Ids run from 101 to 145, which makes pages of 20, 20 and 5. The second friend has no name
    // and gets a placeholder, the third has a region of spaces only.
    for (int i = 1; i <= 45; ++i) {
        auto user = fake::CircleWorld::author(100 + i, QStringLiteral("好友%1").arg(i));
        if (i == 2) user.erase("nick");
        if (i == 3) user["provinceCity"] = "   ";
        topicWorld->friends << user;
    }
    QList<qint64> picked;
    // The first argument lists the ids already added, here the first friend's.
    CircleMentionFriendDialog{{101}, [&](const CircleAuthorEntity &u) { picked << u.id.value_or(0); }}.show();
    auto *dialog = content<CircleMentionFriendDialogContent>(CircleMentionFriendDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    // Checked before settle, while the first reply is still on its way.
    EXPECT_TRUE(dialog->spinnerShown());
    settle();
    ASSERT_EQ(dialog->rows().size(), 20);
    EXPECT_EQ(dialog->footerText(), QStringLiteral("继续向下滚动加载"));
    EXPECT_TRUE(dialog->rows()[0]->added());
    EXPECT_EQ(dialog->rows()[1]->nickText(), QStringLiteral("用户"));
    EXPECT_EQ(dialog->rows()[2]->regionText(), QString()) << "a blank region shows one line";

    // A click on a friend marked added only toasts; another hands the friend over, and
    // the picker stays open.
    QTest::mouseClick(dialog->rows()[0], Qt::LeftButton);
    QTest::mouseClick(dialog->rows()[4], Qt::LeftButton);
    // Row 4 is friend 105; the click on row 0 leaves no trace here because 101 was marked as
    // added.
    EXPECT_EQ(picked, QList<qint64>{105});
    EXPECT_TRUE(open(CircleMentionFriendDialog::kTag));
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("已添加该好友")));

    for (int page = 2; page <= 3; ++page) {
        QScrollBar *bar = dialog->scrollArea()->verticalScrollBar();
        // Without room to scroll, setValue would change nothing and no further page would be asked
        // for.
        ASSERT_GT(bar->maximum(), 0);
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(dialog->rows().size(), 45);
    EXPECT_EQ(dialog->footerText(), QString()) << "no more pages: the hint goes";
    // Each page is requested once and in order, so scroll events during a load must not repeat a
    // request.
    EXPECT_EQ(topicWorld->friendPages, (QList<int>{1, 2, 3}));
}

TEST_F(CirclePickerTest, AFriendOnTwoPagesIsListedOnceAndRefreshRestartsFromPageOne)
{
    for (int i = 1; i <= 30; ++i) topicWorld->friends << fake::CircleWorld::author(200 + i, QStringLiteral("友%1").arg(i));
    topicWorld->repeatAcrossPages = true;
    CircleMentionFriendDialog{{}, [](const CircleAuthorEntity &) {}}.show();
    settle();
    auto *dialog = content<CircleMentionFriendDialogContent>(CircleMentionFriendDialog::kTag);
    // Renamed after the first page has arrived, so only the copy repeated on the second page has
    // the new name.
    topicWorld->friends[19]["nick"] = "改了名的友20";
    dialog->scrollArea()->verticalScrollBar()->setValue(dialog->scrollArea()->verticalScrollBar()->maximum());
    settle();
    // The repeated friend is merged by its id, leaving 30 entries for 30 friends.
    ASSERT_EQ(dialog->friends().size(), 30);
    EXPECT_EQ(dialog->friends()[19].nick, QStringLiteral("改了名的友20")) << "its first place, the later data";

    // Refresh while a further page loads: only the first page's reply applies.
    topicWorld->repeatAcrossPages = false;
    topicWorld->friends.clear();
    for (int i = 1; i <= 30; ++i) topicWorld->friends << fake::CircleWorld::author(300 + i, QStringLiteral("新友%1").arg(i));
    // Starts over with new friends, so that one page of 20 is loaded and a second is available for
    // the overtaking below.
    dialog->loader().invalidate();
    dialog->_loadList(true);
    settle();
    ASSERT_EQ(dialog->friends().size(), 20);
    topicWorld->holdFriends = true;
    dialog->_loadList(false);
    settle();
    ASSERT_EQ(service->heldReplies().size(), 1);
    // Sends a new request for page one while the further page is still held, which leaves two
    // replies waiting in the order they were asked for.
    dialog->refreshButton()->click();
    settle();
    ASSERT_EQ(service->heldReplies().size(), 2);
    const auto later = service->heldReplies()[0];
    const auto first = service->heldReplies()[1];
    // Released in reverse order: the refresh is applied first, then the older further page arrives
    // and must not add its rows or change the page number.
    first->release(topicWorld->answerNow(first->request()));
    settle();
    later->release(topicWorld->answerNow(later->request()));
    settle();
    EXPECT_EQ(dialog->friends().size(), 20) << "the overtaken further page is dropped";
    EXPECT_EQ(dialog->page(), 1);
    EXPECT_FALSE(dialog->loading());
    EXPECT_FALSE(dialog->loadingMore());
}

TEST_F(CirclePickerTest, NoMutualFriendsAndAFailedPage)
{
    CircleMentionFriendDialog{{}, [](const CircleAuthorEntity &) {}}.show();
    auto *dialog = content<CircleMentionFriendDialogContent>(CircleMentionFriendDialog::kTag);
    EXPECT_TRUE(dialog->spinnerShown());
    settle();
    EXPECT_EQ(dialog->messageText(), QStringLiteral("暂无互关好友"));
    // A failed refresh shows a toast and ends the loading state, but what the dialog showed before
    // stays.
    topicWorld->friendsFailStatus = 500;
    dialog->refreshButton()->click();
    settle();
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("好友列表加载失败")));
    EXPECT_FALSE(dialog->loading());
    EXPECT_EQ(dialog->messageText(), QStringLiteral("暂无互关好友"));
}

// ---- topic ranking ---------------------------------------------------------------------

TEST_F(CirclePickerTest, TheRankingOpensWithThePagesTopicsOrLoadsThem)
{
    addTopics(4);
    // The tags are set before the topics are converted for the page, so the entities carry them.
    // The padded one is shown trimmed, and the one made of spaces counts as no tag.
    topicWorld->topics[0]["rankTag"] = "热";
    topicWorld->topics[1]["rankTag"] = "新";
    topicWorld->topics[2]["rankTag"] = " 荐 ";
    topicWorld->topics[3]["rankTag"] = "  ";
    QList<CircleTopicEntity> pageTopics;
    for (const auto &t : topicWorld->topics) pageTopics << CircleTopicEntity::fromJson(t);
    CircleTopicDialog{pageTopics, [](const CircleTopicEntity &) {}}.show();
    settle();
    EXPECT_EQ(topicWorld->rankRequests, 0) << "the page's ranking: nothing sent";
    auto *dialog = content<CircleTopicDialogContent>(CircleTopicDialog::kTag);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleText(), QStringLiteral("热门话题"));
    const auto rows = dialog->rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->positionText(), QStringLiteral("1"));
    EXPECT_EQ(rows[2]->positionColor(), QColor::fromRgba(0xFFFFAB40));
    // Only the first three places are coloured; from the fourth on the number is muted.
    EXPECT_EQ(rows[3]->positionColor(), CircleStyle::mutedTextColor());
    EXPECT_EQ((QStringList{rows[0]->tagText(), rows[1]->tagText(), rows[2]->tagText(), rows[3]->tagText()}),
              (QStringList{QStringLiteral("热"), QStringLiteral("新"), QStringLiteral("荐"), QString()}));
    EXPECT_EQ(rows[0]->heatText(), QStringLiteral("热度 9000 · 10篇"));
    closeDialog(CircleTopicDialog::kTag);

    // An empty list from the page is the signal to ask the service.
    CircleTopicDialog{{}, [](const CircleTopicEntity &) {}}.show();
    settle();
    EXPECT_EQ(topicWorld->rankRequests, 1) << "no ranking from the page: loaded at once";
    EXPECT_EQ(content<CircleTopicDialogContent>(CircleTopicDialog::kTag)->rows().size(), 4);
}

TEST_F(CirclePickerTest, SearchingClearingAndStaleRankingReplies)
{
    addTopics(6);
    CircleTopicEntity chosen;
    CircleTopicDialog{{}, [&](const CircleTopicEntity &t) { chosen = t; }}.show();
    settle();
    auto *dialog = content<CircleTopicDialogContent>(CircleTopicDialog::kTag);
    EXPECT_FALSE(dialog->keywordField()->hasFocus()) << "the field is not focused at first";
    // Spaces around the keyword do not matter to the search.
    dialog->keywordField()->setText(QStringLiteral(" 话题2 "));
    dialog->searchButton()->click();
    settle();
    EXPECT_EQ(dialog->titleText(), QStringLiteral("话题搜索"));
    EXPECT_EQ(dialog->rows().size(), 1);
    // Search results have no place in the ranking, so a sign replaces the number, and the first
    // result gets no top-three colour.
    EXPECT_EQ(dialog->rows()[0]->positionText(), QStringLiteral("#"));
    EXPECT_EQ(dialog->rows()[0]->positionColor(), CircleStyle::mutedTextColor());
    // The same keyword again sends nothing; refresh sends it again.
    QTest::keyClick(dialog->keywordField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(topicWorld->searchedKeywords.size(), 1);
    dialog->refreshButton()->click();
    settle();
    EXPECT_EQ(topicWorld->searchedKeywords.size(), 2);
    // A search without results.
    dialog->keywordField()->setText(QStringLiteral("不存在"));
    dialog->_submitSearch();
    settle();
    EXPECT_EQ(dialog->emptyText(), QStringLiteral("没有找到相关话题"));

    // Clearing reloads the ranking from the service; a ranking reply that arrives after
    // a keyword was submitted is ignored.
    topicWorld->holdRank = true;
    const int ranks = topicWorld->rankRequests;
    dialog->_clearSearch();
    settle();
    EXPECT_EQ(topicWorld->rankRequests, ranks + 1);
    dialog->keywordField()->setText(QStringLiteral("话题3"));
    dialog->_submitSearch();
    settle();
    // The search has already been answered, so the last held reply is the ranking asked for by
    // clearing.
    const auto held = service->heldReplies().last();
    held->release(topicWorld->answerNow(held->request()));
    settle();
    EXPECT_EQ(dialog->keyword(), QStringLiteral("话题3"));
    // Had the late ranking been applied, all six topics would be listed instead of the single
    // match.
    ASSERT_EQ(dialog->rows().size(), 1);
    QTest::mouseClick(dialog->rows()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(chosen.name, QStringLiteral("话题3"));
    EXPECT_FALSE(open(CircleTopicDialog::kTag));
}

TEST_F(CirclePickerTest, TheHomesHotTopicsButtonOpensTheRankingAndAChosenTopicFiltersTheFeed)
{
    addPosts(3);
    addTopics(3);
    // The page reads its topics from the community world and the dialog from the topic world; both
    // get the same list so that row and name agree.
    world->topics = topicWorld->topics;
    auto real = std::make_shared<CircleCommunityDialogOpeners>();
    circle = new CirclePage(real);
    layer->setPage(circle);
    window->show();
    advance(0);
    // Waits for the page to have its topics. Clicked earlier, the button would open the dialog
    // with an empty list, and the dialog would send a request of its own.
    EXPECT_TRUE(until([&] { return !circle->logic().refreshing() && !circle->logic().topics().isEmpty(); }));
    settle();
    // Taken after the page has loaded, so the page's own requests do not count against the dialog.
    const int ranksBefore = topicWorld->rankRequests;
    QAbstractButton *hot = nullptr;
    for (auto *b : circle->findChildren<QAbstractButton *>())
        if (b->text() == QStringLiteral("热门话题")) hot = b;
    ASSERT_NE(hot, nullptr);
    hot->click();
    settle();
    ASSERT_TRUE(open(CircleTopicDialog::kTag)) << "no longer the unavailable toast";
    EXPECT_EQ(topicWorld->rankRequests, ranksBefore) << "opened with the page's ranking";
    auto *dialog = content<CircleTopicDialogContent>(CircleTopicDialog::kTag);
    // The second row is 话题2, the name the page must then hold as its active filter.
    QTest::mouseClick(dialog->rows()[1], Qt::LeftButton);
    settle();
    EXPECT_TRUE(until([&] { return circle->logic().activeTopic().has_value(); }));
    EXPECT_EQ(circle->logic().activeTopic()->name, QStringLiteral("话题2"));
    EXPECT_FALSE(open(CircleTopicDialog::kTag));
}

// ---- screens ---------------------------------------------------------------------------

TEST_F(CirclePickerTest, Screens)
{
    addTopics(8);
    topicWorld->topics[0]["rankTag"] = "热";
    topicWorld->topics[1]["rankTag"] = "新";
    topicWorld->topics[2]["description"] = "写给都市题材作者的交流角，分享开篇、人设和节奏的心得";
    for (int i = 1; i <= 25; ++i) {
        auto user = fake::CircleWorld::author(100 + i, QStringLiteral("好友%1").arg(i), i % 3 == 0);
        // Gives one row without a region among rows that have one, so both layouts appear in the
        // same picture.
        if (i == 2) user["provinceCity"] = "";
        topicWorld->friends << user;
    }
    for (const bool dark : {false, true}) {
        // The appearance is switched before any dialog is built, so each one is created in the
        // colours it is photographed in.
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        CircleTopicSelectDialog{QString(), [](const QString &) {}}.show();
        settle();
        shoot(QStringLiteral("circle_topic_select_hot") + suffix);
        closeDialog(CircleTopicSelectDialog::kTag);
        CircleTopicSelectDialog{QStringLiteral("#话题#"), [](const QString &) {}}.show();
        settle();
        shoot(QStringLiteral("circle_topic_select_similar") + suffix);
        closeDialog(CircleTopicSelectDialog::kTag);
        // The topics are taken away for the empty state only and put back, because the ranking
        // further down needs them.
        const auto kept = topicWorld->topics;
        topicWorld->topics.clear();
        CircleTopicSelectDialog{QString(), [](const QString &) {}}.show();
        settle();
        shoot(QStringLiteral("circle_topic_select_empty") + suffix);
        closeDialog(CircleTopicSelectDialog::kTag);
        topicWorld->topics = kept;

        CircleMentionFriendDialog{{102, 104}, [](const CircleAuthorEntity &) {}}.show();
        settle();
        shoot(QStringLiteral("circle_mention_friends") + suffix);
        closeDialog(CircleMentionFriendDialog::kTag);

        CircleTopicDialog{{}, [](const CircleTopicEntity &) {}}.show();
        settle();
        shoot(QStringLiteral("circle_topic_ranking_rank") + suffix);
        auto *ranking = content<CircleTopicDialogContent>(CircleTopicDialog::kTag);
        ranking->keywordField()->setText(QStringLiteral("话题"));
        ranking->_submitSearch();
        settle();
        shoot(QStringLiteral("circle_topic_ranking_search") + suffix);
        closeDialog(CircleTopicDialog::kTag);
    }
    // The theme is set for the whole application, so it is returned to light for tests that run
    // afterwards.
    setDark(false);
}

} // namespace
} // namespace circletest
