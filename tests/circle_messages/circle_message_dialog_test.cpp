// The community inbox on the fake service: tab counts from the reminder, "全部已读" and
// its type, what a click on each kind of message does, one read per message, the
// detail popup, the avatar's badge following the marks, and the screens.

#include "circle_messages_fixture.h"

#include "data/account/account.h"
#include "widget/count_badge.h"
#include "widget/reminder/personal_avatar_reminder.h"

#include <QLabel>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleInboxWorld;

// Adds messages to the fake inbox before opening the dialog, acts on the content and compares
// three sides: the rows shown, the requests the service got and the counts of the reminder.
class CircleMessageDialogTest : public CircleInboxFixture {
protected:
    // The pointer leads into the dialog's own list. Look the message up again after anything that
    // can change or reload that list.
    const CircleMessageEntity *find(CircleMessageContent *c, qint64 id)
    {
        for (const CircleMessageEntity &m : c->messages())
            if (m.id == id) return &m;
        return nullptr;
    }
    static QString detailText(qint64 id, const char *name)
    {
        const DialogHandle handle = DialogLayer::find(QStringLiteral("circle_message_detail_dialog_%1").arg(id));
        if (!handle.isOpen()) return QStringLiteral("<closed>");
        auto *label = handle.content()->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The role is changed on the service first and then fetched, because the client goes by its
    // own copy of the user. Call it before opening the dialog.
    void setRole(const QString &role)
    {
        accounts->setUserField(7, "communityRole", role.toStdString());
        finishVoid(account->refreshUserInfo());
        advance(0);
    }
};

TEST_F(CircleMessageDialogTest, TabCountsFollowTheReminderAndReadAllUsesTheTotalButSendsTheTab)
{
    // Two unread system messages and one interaction that is already read: the total is 2 while
    // the 互动 tab has nothing unread.
    inbox->addMessage(7, CircleInboxWorld::message(1, 2, QStringLiteral("review_pass"), false));
    inbox->addMessage(7, CircleInboxWorld::message(2, 2, QStringLiteral("post_hide"), false));
    inbox->addMessage(7, CircleInboxWorld::message(3, 1, QStringLiteral("post_like"), true));
    auto *c = openMessages();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->messages().size(), 3);
    // A count of zero is an empty string and not "0", so the tab shows no number.
    EXPECT_EQ(c->tabs(), (QList<QPair<QString, QString>>{{QStringLiteral("全部"), QStringLiteral("2")},
                                                          {QStringLiteral("互动"), QString()},
                                                          {QStringLiteral("系统"), QStringLiteral("2")}}));
    c->selectTab(1);
    settleMessages(c);
    EXPECT_EQ(inbox->listRequests.last(), std::optional<int>(1));
    EXPECT_EQ(c->messages().size(), 1);
    ASSERT_TRUE(c->readAllButton()->isEnabled()) << "only system messages are unread, the total decides";
    // The button is enabled by the total of 2, but the request carries the type of the open tab.
    // Type 1 has nothing unread, so both system messages stay unread.
    c->readAllButton()->click();
    settleMessages(c);
    ASSERT_EQ(inbox->readAllRequests.size(), 1);
    EXPECT_EQ(inbox->readAllRequests.last(), std::optional<int>(1));
    EXPECT_EQ(reminder().systemUnreadCount(), 2) << "the system count stays";
    EXPECT_EQ(toast(), QString::fromUtf8(CircleMessageDialog::kAllRead));

    c->selectTab(0);
    settleMessages(c);
    c->readAllButton()->click();
    settleMessages(c);
    // On the first tab the request has no type, which marks both kinds and brings the total from 2
    // to 0.
    EXPECT_EQ(inbox->readAllRequests.last(), std::nullopt) << "no type on 全部";
    EXPECT_EQ(reminder().unreadCount(), 0);
    EXPECT_FALSE(c->readAllButton()->isEnabled()) << "nothing left unread";
    for (const CircleMessageEntity &m : c->messages()) EXPECT_TRUE(m.read.value_or(false));
    c->readAllButton()->click();
    settleMessages(c);
    EXPECT_EQ(inbox->readAllRequests.size(), 2) << "a disabled 全部已读 sends nothing";
}

TEST_F(CircleMessageDialogTest, AClickDoesWhatItsKindAsks)
{
    // Describes one message, the role of the user and what the click must lead to. The scrolls
    // column counts just when a post opens.
    struct Case {
        const char *name;
        const char *action;
        std::optional<qint64> postId;
        bool manager;
        bool opensPost;
        bool scrolls;
        bool refreshes;
    };
    // A known kind with a post opens it, and a deleted comment also scrolls to the comments and
    // refreshes the opener. A mute shows the popup even to a manager, an unknown kind opens the
    // post just for a manager, and without a post the popup is what remains.
    const QList<Case> cases{
        {"a deleted comment", "comment_delete", 7, false, true, true, true},
        {"a like", "post_like", 7, false, true, false, false},
        {"a mute, even for a manager", "user_mute", 7, true, false, false, false},
        {"an unknown kind", "post_feature", 7, false, false, false, false},
        {"an unknown kind for a manager", "post_feature", 7, true, true, false, false},
        {"no related post", "comment_post", std::nullopt, false, false, false, false},
    };
    qint64 id = 100;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        setRole(k.manager ? QStringLiteral("1") : QString());
        // The ids run from 101 to 106. Messages of earlier cases stay in the inbox, so the row is
        // found by id and not by position.
        ++id;
        inbox->addMessage(7, CircleInboxWorld::message(id, 1, QString::fromUtf8(k.action), false, k.postId));
        auto *c = openMessages();
        ASSERT_TRUE(c);
        const CircleMessageEntity *m = find(c, id);
        ASSERT_TRUE(m);
        // The records of the case before are cleared, as the fixture keeps adding to them for the
        // whole test.
        openedPosts.clear();
        refreshes = 0;
        c->_tapMessage(*m);
        settleMessages(c);
        EXPECT_EQ(refreshes, k.refreshes ? 1 : 0);
        EXPECT_EQ(openedPosts.size(), k.opensPost ? 1 : 0);
        if (!openedPosts.isEmpty()) {
            EXPECT_EQ(openedPosts.first().postId, 7);
            EXPECT_EQ(openedPosts.first().scrollToComments, k.scrolls);
            EXPECT_EQ(openedPosts.first().openInManageMode, k.manager);
            ASSERT_TRUE(openedPosts.first().onTopicSelected);
        }
        // The popup and the post exclude each other: exactly one of them must appear for a click.
        EXPECT_EQ(detailText(id, "title") != QStringLiteral("<closed>"), !k.opensPost) << "the popup instead";
        // The message is looked up again because the pointer from before the click may be out of
        // date. It must be read whichever way the click went.
        EXPECT_TRUE(find(c, id)->read.value_or(false)) << "marked read";
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
    }
}

TEST_F(CircleMessageDialogTest, TheDetailPopupShowsTheTimeOnlyWhenThereIsOne)
{
    auto message = CircleInboxWorld::message(5, 2, QStringLiteral("user_mute"), true, std::nullopt, QStringLiteral("禁言通知"));
    // The tags in this text have to reach the label unchanged, neither removed nor escaped.
    message["content"] = "你因违反社区规范被禁言 3 天。<b>不是标记</b>";
    inbox->addMessage(7, message);
    auto timeless = CircleInboxWorld::message(6, 2, QStringLiteral("notice"), true, std::nullopt);
    // With both fields missing, the title falls back to 消息详情 and the time label is not created at
    // all, so no empty line is left.
    timeless.erase("createdAt");
    timeless.erase("title");
    inbox->addMessage(7, timeless);
    auto *c = openMessages();
    ASSERT_TRUE(c);
    c->_tapMessage(*find(c, 5));
    advance(300);
    EXPECT_EQ(detailText(5, "title"), QStringLiteral("禁言通知"));
    EXPECT_NE(detailText(5, "time"), QStringLiteral("<none>"));
    EXPECT_EQ(detailText(5, "content"), QStringLiteral("你因违反社区规范被禁言 3 天。<b>不是标记</b>"));
    // The first popup is still open here. Its tag contains the message id, so the two can be told
    // apart.
    c->_tapMessage(*find(c, 6));
    advance(300);
    EXPECT_EQ(detailText(6, "title"), QStringLiteral("消息详情"));
    EXPECT_EQ(detailText(6, "time"), QStringLiteral("<none>"));
}

TEST_F(CircleMessageDialogTest, TwoQuickClicksSendOneReadAndTheAvatarBadgeFollowsEachMark)
{
    for (qint64 id = 1; id <= 3; ++id) inbox->addMessage(7, CircleInboxWorld::message(id, 1, QStringLiteral("post_like"), false));
    // The avatar exists before the inbox opens and is not connected to it by the test. Its badge
    // can follow the marks only through the shared reminder.
    PersonalAvatarReminder avatar(new QWidget);
    auto *c = openMessages();
    ASSERT_TRUE(c);
    advance(0);
    EXPECT_EQ(avatar.badge()->badgeCount(), 3);
    inbox->holdReads = true;
    // A copy is taken so that both clicks pass the same unread message. The second one must be
    // stopped because a read is already under way, not because the message says it is read.
    const CircleMessageEntity first = *find(c, 1);
    c->_tapMessage(first);
    c->_tapMessage(first);
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    // One pending reply alone does not prove that no second request follows, so some more time is
    // given before the list is checked.
    quiet();
    EXPECT_EQ(inbox->readRequests, (QList<qint64>{1}));
    inbox->holdReads = false;
    releaseAll();
    settleMessages(c);
    EXPECT_TRUE(find(c, 1)->read.value_or(false));
    advance(0);
    // One mark takes the badge from 3 to 2, and the next message takes it to 1.
    EXPECT_EQ(avatar.badge()->badgeCount(), 2);
    c->_tapMessage(*find(c, 2));
    settleMessages(c);
    advance(0);
    EXPECT_EQ(avatar.badge()->badgeCount(), 1);
}

TEST_F(CircleMessageDialogTest, AFailedReadLeavesTheRowUnreadAndALargeCountReads99Plus)
{
    // 120 unread messages are more than the 99 a tab can show and also more than the first page of
    // 20.
    for (qint64 id = 1; id <= 120; ++id)
        inbox->addMessage(7, CircleInboxWorld::message(id, 1, QStringLiteral("post_like"), false));
    auto *c = openMessages();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tabs().value(0).second, QStringLiteral("99+"));
    EXPECT_EQ(c->messages().size(), 20);
    inbox->readFailStatus = 500;
    c->_tapMessage(*find(c, 1));
    settleMessages(c);
    // A failed read must leave no trace: the row stays unread and the reminder stays at 120.
    EXPECT_FALSE(find(c, 1)->read.value_or(false));
    EXPECT_EQ(toast(), QStringLiteral("操作太频繁"));
    EXPECT_EQ(reminder().userUnreadCount(), 120);
}

TEST_F(CircleMessageDialogTest, OneDialogAtATimeAndATopicClosesItFirst)
{
    inbox->addMessage(7, CircleInboxWorld::message(1, 1, QStringLiteral("post_like"), false));
    auto *c = openMessages();
    ASSERT_TRUE(c);
    // The dialog is built by hand with empty callbacks. If it replaced the open one, the content
    // pointer would differ from the first.
    CircleMessageDialog(dialogs, 0, [] {}, [](const CircleTopicEntity &) {}).show();
    advance(300);
    EXPECT_EQ(messages(), c) << "a second show does nothing while one is open";
    c->_tapMessage(*find(c, 1));
    // There is no settling after the tap, so the post has to open at once and not wait for the
    // read to be answered.
    ASSERT_EQ(openedPosts.size(), 1);
    CircleTopicEntity topic;
    topic.id = 3;
    openedPosts.first().onTopicSelected(topic);
    // The topic is handed over before any time passes, and the inbox is checked for being closed
    // after its closing had 500 ms to finish.
    EXPECT_EQ(handedTopics, (QList<qint64>{3}));
    advance(500);
    EXPECT_FALSE(messages());
}

} // namespace
} // namespace circletest
