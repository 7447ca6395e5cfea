// The post editor's checks, mentions, settings, submit and its three endpoints, the
// result handed back, closing and discarding.

#include "editor_fixture.h"

#include "utils/hive_util.h"

#include <QFile>

#include <sqlite3.h>

namespace editortest {
namespace {

// Shared base for the tests below. The fixture supplies the editor, the fake posts, accounts and
// storage, and records toasts, results and closed dialogs, so a test drives the editor and then
// reads those records. Records pile up across several makeEditor() calls in one test, which is why
// some tests clear them in between.
class PostEditorSubmit : public EditorFixture {
protected:
    // Gives the editor the least that passes validation, with the caret collapsed at the end of
    // the content as it would be after typing.
    void fill(const QString &title = QStringLiteral("标题"), const QString &content = QStringLiteral("正文"))
    {
        editor->setTitle(title);
        editor->setContent(content, int(content.size()), int(content.size()));
    }
    void setAccountGold(qint64 gold)
    {
        accounts->setGold(7, gold);
        finish(account->updateUserInfo());
    }
};

// Builds poll data in the shape the poll dialog hands back. The day count is a Json value and
// nothing is checked here, so a test can pass blank options, duplicates or an odd duration and see
// what the editor makes of them.
core::Json pollOf(std::initializer_list<const char *> options, core::Json days = 7, const char *title = "投票")
{
    core::Json list = core::Json::array();
    for (const char *o : options) list.push_back(o);
    return core::Json{{"title", title}, {"multipleChoice", true}, {"durationDays", days}, {"optionList", list}};
}

TEST_F(PostEditorSubmit, ChecksRunInOrderAndTheFirstFailureIsTheOnlyToast)
{
    // One character over the limit of 50 that the toast has to mention.
    const QString longTitle(51, QChar(0x5b57));
    const struct {
        const char *name;
        QString title;
        QString content;
        // An empty optional leaves the setting off, so the case tests title and content alone.
        std::optional<core::Json> poll;
        std::optional<core::Json> packet;
        // Left empty for the long title, where the loop looks for the field name and the limit in
        // the toast instead of the whole text.
        QString expected;
    } cases[] = {
        {"blank title before empty content", QStringLiteral("   "), QString(), std::nullopt, std::nullopt, QStringLiteral("请输入标题")},
        {"empty content", QStringLiteral("标题"), QStringLiteral("  "), std::nullopt, std::nullopt, QStringLiteral("请输入正文")},
        {"long title", longTitle, QStringLiteral("正文"), std::nullopt, std::nullopt, QString()},
        {"poll before packet", QStringLiteral("标题"), QStringLiteral("正文"), pollOf({"Yes", "yes"}),
         core::Json{{"totalGold", 10}, {"totalCount", 20}}, QStringLiteral("投票选项不能重复")},
        {"no poll title", QStringLiteral("标题"), QStringLiteral("正文"), pollOf({"a", "b"}, 3, " "), std::nullopt,
         QStringLiteral("请输入投票标题")},
        {"one option", QStringLiteral("标题"), QStringLiteral("正文"), pollOf({"a", " "}), std::nullopt,
         QStringLiteral("至少需要2个投票选项")},
        {"packet smaller than shares", QStringLiteral("标题"), QStringLiteral("正文"), std::nullopt,
         core::Json{{"totalGold", 10}, {"totalCount", 20}}, QStringLiteral("红包总积分不能小于份数")},
        {"packet without shares", QStringLiteral("标题"), QStringLiteral("正文"), std::nullopt,
         core::Json{{"totalGold", "5"}, {"totalCount", 0}}, QStringLiteral("请输入红包积分和份数")},
        {"packet over the points", QStringLiteral("标题"), QStringLiteral("正文"), std::nullopt,
         core::Json{{"totalGold", 501}, {"totalCount", 3}}, QStringLiteral("红包总积分不能超过当前积分")},
    };
    // A fresh editor for each case keeps one case's poll or packet out of the next. Cases with two
    // faults fix the order: "Yes"/"yes" together with 10 points for 20 shares must report the
    // poll, which also shows that options are compared without regard to case. A blank option does
    // not count, so "a" and " " make one. The account holds 500 points, so 501 is the first total
    // that is too high.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        makeEditor();
        fill(c.title, c.content);
        editor->setPollData(c.poll);
        editor->setRedPacketData(c.packet);
        toasts.clear();
        EXPECT_FALSE(editor->_validateBeforeSubmit());
        // Must be an ASSERT, since toasts[0] is read next. A count of 2 would mean that checking
        // went on after the first failure.
        ASSERT_EQ(toasts.size(), 1);
        if (c.expected.isEmpty()) EXPECT_TRUE(toasts[0].contains(QStringLiteral("标题")) && toasts[0].contains(QStringLiteral("50")))
            << toasts[0].toStdString();
        else EXPECT_EQ(toasts[0], c.expected);
    }
    EXPECT_TRUE(posts->submissions.isEmpty());
}

TEST_F(PostEditorSubmit, ANewPostSendsItsBodyInKeyOrderAndShowsInTheFeed)
{
    posts->reviewScript = {QStringLiteral("2")};
    makeEditor();
    // The padding around title and content must be gone from the body checked below.
    fill(QStringLiteral("  新帖  "), QStringLiteral(" 内容 "));
    pickFiles(pictures(2));
    const QList<CircleEditorImage> images = editor->images();
    editor->_setTopic(QStringLiteral("  ##话题 # "));
    // Both values are out of range on purpose: twelve options are cut to ten, and 14 days falls
    // back to 3.
    editor->setPollData(pollOf({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, 14));
    editor->setRedPacketData(core::Json{{"totalGold", 100}, {"totalCount", 3}, {"expireDays", 7}});
    editor->setAiGenerated(true);

    finishVoid(editor->_submitPost());
    ASSERT_EQ(posts->submissions.size(), 1);
    const core::Json body = posts->submissions[0];
    // Collects the keys in iteration order. The expected list is not alphabetical, so this also
    // fails if the body is ever built in a Json type that sorts its keys.
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"title", "content", "aiGenerated", "supportEnabled", "topicName", "images",
                                 "mentionUserIds", "postId", "poll", "redPacket"}))
        << "no official type for a user who is no manager";
    EXPECT_EQ(body["title"], "新帖");
    EXPECT_EQ(body["content"], "内容");
    EXPECT_EQ(body["topicName"], "话题");
    // The pictures made the editor ask for a draft, and the post must go out under that draft's
    // id. A new post without images carries no postId, as the next test shows.
    EXPECT_EQ(body["postId"], posts->drafts.first());
    // Comparing dumps checks key order and number types as well as values, and that no further
    // field is sent for an image.
    EXPECT_EQ(body["images"][0].dump(),
              core::Json({{"qiniuKey", images[0].qiniuKey.toStdString()}, {"width", 40}, {"height", 30}}).dump());
    EXPECT_EQ(body["poll"]["optionList"].size(), 10u) << "only the first ten options";
    EXPECT_EQ(body["poll"]["durationDays"], 3) << "14 days is no duration";
    EXPECT_EQ(body["redPacket"].dump(), R"({"totalGold":100,"totalCount":3,"expireDays":7})");

    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].success && results[0].approved && !results[0].rejected);
    ASSERT_TRUE(results[0].post);
    EXPECT_EQ(toasts.last(), QStringLiteral("发布成功"));
    EXPECT_EQ(closedTags, QStringList{QString::fromLatin1(CirclePostEditorLogic::kTag)});
    EXPECT_TRUE(world->feedIds().contains(*results[0].post->id));
    // 500 points at the start less the packet's 100.
    EXPECT_EQ(accounts->gold(7), 400) << "the packet's points left the account";
    EXPECT_EQ(account->user()->gold, 400) << "and the account reloaded them";
    // After a successful submit nothing may be left behind: no open draft, no local picture copy
    // and no upload that belongs to no post.
    EXPECT_TRUE(posts->openDrafts().isEmpty());
    EXPECT_TRUE(tempCopies().isEmpty());
    EXPECT_TRUE(orphans().isEmpty());
}

TEST_F(PostEditorSubmit, EachModeGoesToItsEndpointWithItsBody)
{
    // A published post: the edit endpoint, nothing of poll, packet or type.
    CirclePostEntity published = ownPost(81, "2");
    CirclePollEntity poll;
    poll.title = QStringLiteral("旧投票");
    published.poll = poll;
    // Makes the user a manager, so the missing announcement and activity keys below are due to the
    // edit endpoint and not to the role. The reload after it is what brings the new role into the
    // account the editor reads.
    accounts->setUserField(7, "communityRole", "1");
    finish(account->updateUserInfo());
    posts->editScript = {3};
    posts->reviewReason = QStringLiteral("含有广告");
    makeEditor(published);
    // Set on top of the poll the post already has, to show that neither one reaches the edit body.
    editor->setPollData(pollOf({"a", "b"}));
    finishVoid(editor->_submitPost());
    ASSERT_EQ(posts->edits.size(), 1);
    EXPECT_EQ(posts->edits[0].first, 81);
    const core::Json edit = posts->edits[0].second;
    for (const char *key : {"poll", "redPacket", "announcement", "activity"}) EXPECT_FALSE(edit.contains(key)) << key;
    EXPECT_EQ(edit["postId"], 81);
    EXPECT_EQ(toasts.last(), QStringLiteral("修改未通过：含有广告"));
    EXPECT_TRUE(results.last().rejected);

    // A rejected post: the submit endpoint with its own id, the manager's type sent.
    CirclePostEntity rejected = ownPost(82, "3");
    rejected.activity = true;
    // Review state "1" leaves the post waiting for review, which gives the resubmitted toast; "2"
    // in the test above counted as approved.
    posts->reviewScript = {QStringLiteral("1")};
    makeEditor(rejected);
    finishVoid(editor->_submitPost());
    ASSERT_EQ(posts->submissions.size(), 1);
    EXPECT_EQ(posts->submissions[0]["postId"], 82);
    EXPECT_EQ(posts->submissions[0]["announcement"], false);
    EXPECT_EQ(posts->submissions[0]["activity"], true);
    EXPECT_EQ(toasts.last(), QStringLiteral("已重新提交审核"));

    // A new post without images: no draft, no postId; a reply without a map still closes.
    posts->submitDataNotMap = true;
    makeEditor();
    fill();
    // The two editors before this one have closed too, so the list has to start empty for the
    // exact comparison at the end.
    closedTags.clear();
    finishVoid(editor->_submitPost());
    EXPECT_FALSE(posts->submissions.last().contains("postId"));
    // Counted over all three editors: neither the existing posts nor the new one without pictures
    // asked for a draft.
    EXPECT_EQ(posts->draftRequests, 0);
    EXPECT_FALSE(results.last().post);
    EXPECT_EQ(toasts.last(), QStringLiteral("已提交审核"));
    EXPECT_EQ(closedTags, QStringList{QString::fromLatin1(CirclePostEditorLogic::kTag)});
}

TEST_F(PostEditorSubmit, ARefusedSubmitKeepsEverythingForAnotherTry)
{
    makeEditor();
    fill();
    pickFiles(pictures(1));
    // A 400 is a clear refusal, so the editor may simply send again. A 500 leaves the outcome open
    // and takes the lookup path tested further down.
    posts->submitFailStatus = 400;
    finishVoid(editor->_submitPost());
    EXPECT_EQ(toasts.last(), QStringLiteral("发布服务繁忙"));
    EXPECT_FALSE(editor->submitting());
    EXPECT_EQ(editor->images().size(), 1);
    EXPECT_EQ(editor->title(), QStringLiteral("标题"));
    EXPECT_TRUE(closedTags.isEmpty());
    EXPECT_TRUE(results.isEmpty());
    // The local copy of the picture has to outlive the failure, because the images are still in
    // the editor for the next try.
    EXPECT_EQ(tempCopies().size(), 1);

    posts->submitFailStatus.reset();
    finishVoid(editor->_submitPost());
    EXPECT_EQ(results.size(), 1);
}

// Holds the settings file's write lock from another connection while it lives, so the
// account's user record cannot be stored.
class EditorSettingsWriteBlocker {
public:
    EditorSettingsWriteBlocker()
    {
        sqlite3_open(QFile::encodeName(HiveUtil::filePath()).constData(), &m_db);
        // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until the first
        // write, and this connection never writes.
        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    ~EditorSettingsWriteBlocker()
    {
        // Ends the transaction and frees the lock before the connection closes; nothing was
        // written, so the settings stay as they were.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }

private:
    sqlite3 *m_db = nullptr;
};

class PostEditorFollowUp : public PostEditorSubmit {
protected:
    // The short timeout has to be set before the base SetUp runs, and the longer one is put back
    // as soon as that returns.
    void SetUp() override
    {
        // A blocked settings write gives up soon.
        HiveUtil::setBusyTimeoutMs(20);
        PostEditorSubmit::SetUp();
        HiveUtil::setBusyTimeoutMs(2000);
    }
};

TEST_F(PostEditorFollowUp, AFailedStepAfterThePostWentOutClosesTheEditorAndASecondPressSendsNothing)
{
    makeEditor();
    fill();
    editor->setRedPacketData(core::Json{{"totalGold", 100}, {"totalCount", 3}, {"expireDays", 7}});
    {
        // The user record update after the red packet fails.
        const EditorSettingsWriteBlocker blocked;
        finishVoid(editor->_submitPost());
    }
    ASSERT_EQ(posts->submissions.size(), 1);
    EXPECT_TRUE(editor->submitted());
    EXPECT_FALSE(editor->submitting());
    EXPECT_EQ(closedTags, QStringList{QString::fromLatin1(CirclePostEditorLogic::kTag)}) << "the post is out: the dialog closes";
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results[0].success);

    // A second press (the dialog still fading) publishes nothing and spends nothing.
    finishVoid(editor->_submitPost());
    EXPECT_EQ(posts->submissions.size(), 1);
    EXPECT_EQ(results.size(), 1);
    // A second spend would leave 300.
    EXPECT_EQ(accounts->gold(7), 400) << "the packet's points were spent once";
}

TEST_F(PostEditorSubmit, AnUnansweredSubmitKeepsTheDraftAndLooksForThePostBeforeSendingAgain)
{
    struct Case {
        const char *name;
        bool applied;      // the service made the post before the answer was lost
        fake::Reply reply; // what the author's client gets back
    };
    const std::vector<Case> cases = {
        {"made, connection closed", true, fake::Reply::closeConnection()},
        {"made, server failure", true, fake::Reply::json(500, fake::CircleWorld::Json::object())},
        {"not made, business 500", false, fake::Reply::envelope(500, QStringLiteral("发布服务繁忙"))},
    };
    // Raised before each use, so the cases get 9501, 9502 and 9503 and a post from one case cannot
    // pass for that of another.
    qint64 nextId = 9500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int submitted = 0;
        int lookups = 0;
        fake::CircleWorld::Json newest = nullptr;
        bool answerNext = false;
        const qint64 id = ++nextId;
        // Stands in for the submit endpoint. On the first press an applied case stores the post in
        // newest and still returns the failing reply, which is how a lost answer looks to the
        // client. Once answerNext is set, it stores the post and returns it normally. The case and
        // id are captured by value, the counters and newest by reference so that the test sees
        // them change.
        service->route("POST", QStringLiteral("/app/circle/post/submit"), [&, c, id](const fake::Request &r) {
            ++submitted;
            const fake::CircleWorld::Json body = r.json();
            fake::CircleWorld::Json post = fake::CircleWorld::post(id, QString::fromStdString(body.value("title", std::string())), 7);
            post["content"] = body.value("content", std::string());
            post["status"] = "2";
            if (answerNext) {
                newest = post;
                return fake::Reply::envelope(200, QStringLiteral("ok"), post);
            }
            if (c.applied) newest = post;
            return c.reply;
        });
        // The author's own post list, which the editor reads to find out whether the first press
        // worked. It stays empty while newest is null, as in the case where nothing was made.
        service->route("POST", QStringLiteral("/app/circle/user/7/posts"), [&](const fake::Request &) {
            ++lookups;
            fake::CircleWorld::Json list = fake::CircleWorld::Json::array();
            if (newest.is_object()) list.push_back(newest);
            return fake::Reply::envelope(200, QStringLiteral("ok"),
                                         fake::CircleWorld::Json{{"currentPage", 1}, {"pageSize", 1}, {"totalPage", 1},
                                                                 {"totalCount", list.size()}, {"list", list}});
        });
        results.clear();
        closedTags.clear();
        toasts.clear();
        makeEditor();
        fill(QStringLiteral("心得"), QStringLiteral("日更四千"));

        finishVoid(editor->_submitPost());
        EXPECT_EQ(submitted, 1) << "one request for one press";
        EXPECT_EQ(toasts.last(), QStringLiteral("发布结果未知，请在个人主页确认"));
        EXPECT_TRUE(editor->outcomeUnknown());
        EXPECT_FALSE(editor->submitting());
        EXPECT_TRUE(closedTags.isEmpty()) << "the draft stays";
        EXPECT_EQ(editor->title(), QStringLiteral("心得"));
        EXPECT_TRUE(results.isEmpty());

        // The next press looks first; a post that was made is taken as published.
        answerNext = true;
        finishVoid(editor->_submitPost());
        // Counted over both presses.
        EXPECT_EQ(lookups, 1);
        // For an applied case the lookup finds the post and no request follows, so the count stays
        // at 1. Otherwise the list is empty and the second press sends the post, making 2.
        EXPECT_EQ(submitted, c.applied ? 1 : 2) << "never a second copy of a post that was made";
        ASSERT_EQ(results.size(), 1);
        EXPECT_TRUE(results[0].success);
        ASSERT_TRUE(results[0].post);
        // The same id is expected either way, though the post comes from the lookup in the applied
        // cases and from the submit answer in the last one.
        EXPECT_EQ(results[0].post->id, id);
        EXPECT_EQ(closedTags, QStringList{QString::fromLatin1(CirclePostEditorLogic::kTag)});
    }
}

TEST_F(PostEditorSubmit, TypingAtOpensThePickerAndAMentionReplacesIt)
{
    makeEditor();
    // A caret right behind the "@" is what typing it looks like to the editor.
    editor->setContent(QStringLiteral("@"), 1, 1);
    ASSERT_EQ(mentionOpened.size(), 1);
    ASSERT_TRUE(selectFriend);
    EXPECT_TRUE(selectFriend ? true : false);
    selectFriend(friendUser(11, QStringLiteral(" 小明 ")));
    EXPECT_EQ(editor->content(), QStringLiteral("@小明 "));
    // The typed "@" is replaced, not doubled, and the nickname is trimmed: "@", two characters and
    // the closing space put the caret at 4.
    EXPECT_EQ(editor->selectionStart(), 4);
    EXPECT_EQ(closedTags, QStringList{QStringLiteral("circle_mention_friend_dialog")});

    makeEditor();
    editor->setContent(QStringLiteral("你好@"), 3, 3);
    selectFriend(friendUser(11, QStringLiteral("小明")));
    // With text in front, a space is put before the "@"; at the start of the content above none
    // was added.
    EXPECT_EQ(editor->content(), QStringLiteral("你好 @小明 "));
    EXPECT_EQ(editor->selectionEnd(), int(editor->content().size()));

    // The same friend again; a friend without id or nickname.
    closedTags.clear();
    EXPECT_FALSE(editor->_insertMention(friendUser(11, QStringLiteral("小明"))));
    EXPECT_FALSE(editor->_insertMention(friendUser(0, QStringLiteral("无名"))));
    EXPECT_FALSE(editor->_insertMention(friendUser(12, QStringLiteral("  "))));
    // One toast for each refused call, in call order: a duplicate, an id of 0 and a blank
    // nickname.
    EXPECT_EQ(toasts.mid(toasts.size() - 3),
              (QStringList{QStringLiteral("已添加该好友"), QStringLiteral("好友信息异常"), QStringLiteral("好友昵称为空")}));
    EXPECT_TRUE(closedTags.isEmpty()) << "the picker stays open";

    // A deleted mention is not sent; the "@好友" button opens without a range and marks
    // the active mentions.
    editor->_insertMention(friendUser(12, QStringLiteral("小红")));
    EXPECT_EQ(editor->_activeMentionFriends().size(), 2);
    // Drops "@小明" from the text while both friends have been inserted. Active mentions follow from
    // the current content, so the count falls from 2 to 1 and only id 12 is marked in the picker
    // and sent.
    editor->setContent(QStringLiteral("你好 @小红 "), 0, 0);
    EXPECT_EQ(editor->_activeMentionFriends().size(), 1);
    editor->_showMentionFriendDialog();
    EXPECT_EQ(mentionOpened.last(), QSet<qint64>{12});
    editor->setTitle(QStringLiteral("标题"));
    finishVoid(editor->_submitPost());
    ASSERT_EQ(posts->submissions.size(), 1);
    EXPECT_EQ(posts->submissions[0]["mentionUserIds"].dump(), "[12]");
}

TEST_F(PostEditorSubmit, SettingsComeBackFromTheirDialogs)
{
    makeEditor();
    editor->_showPollDialog();
    editor->_showRedPacketDialog();
    editor->_showTopicSelectDialog();
    // Opening each dialog hands its callback to the fixture; calling an empty one would throw,
    // hence the ASSERT.
    ASSERT_TRUE(savePoll && saveRedPacket && selectTopic);
    savePoll(pollOf({"a", "b"}));
    saveRedPacket(core::Json{{"totalGold", 9}, {"totalCount", 3}, {"expireDays", 30}});
    selectTopic(QStringLiteral("#都市#"));
    EXPECT_EQ(editor->topic(), QStringLiteral("都市"));
    EXPECT_TRUE(editor->pollData());
    EXPECT_EQ(CirclePostEditorLogic::_durationText(editor->redPacketData()->at("expireDays")), QStringLiteral("1个月"));
    // 9 points over 3 shares.
    EXPECT_EQ(CirclePostEditorLogic::_redPacketPerUserGold(*editor->redPacketData()), 3);
    editor->_showTopicSelectDialog();
    EXPECT_EQ(topicOpened.last(), QStringLiteral("都市"));

    // Hashes and blanks are stripped from both ends until neither is left, so "##话题 #" loses the
    // last hash and then the space before it. A hash inside the text stays, and an input of
    // nothing else becomes empty.
    for (const auto &[input, expected] : {std::pair{"##话题 #", "话题"}, std::pair{" # ", ""}, std::pair{"#a#b#", "a#b"}})
        EXPECT_EQ(CirclePostEditorLogic::_normalizeTopicInput(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST_F(PostEditorSubmit, ClosingAsksOnlyWhenSomethingWouldBeLost)
{
    makeEditor();
    editor->_requestClose();
    EXPECT_EQ(closedTags, QStringList{QString::fromLatin1(CirclePostEditorLogic::kTag)}) << "untouched: closes at once";
    EXPECT_TRUE(discardAsked.isEmpty());

    makeEditor();
    closedTags.clear();
    // A topic alone, with no title, text or picture, is enough to be asked.
    editor->_setTopic(QStringLiteral("话题"));
    editor->_requestClose();
    // The flag tells the dialog which case it is: false for a new post, true for a change to an
    // existing one.
    EXPECT_EQ(discardAsked, QList<bool>{false});
    EXPECT_TRUE(closedTags.isEmpty());

    // Nothing is touched here, unlike the new post at the top, which closed without asking.
    makeEditor(ownPost(91, "2", 0));
    editor->_requestClose();
    EXPECT_EQ(discardAsked.last(), true) << "a change always asks";
}

TEST_F(PostEditorSubmit, DiscardingANewPostRemovesItsUploadsCopiesAndDraft)
{
    makeEditor();
    fill();
    pickFiles(pictures(2));
    ASSERT_EQ(storage->keys().size(), 2);
    editor->_requestClose();
    ASSERT_TRUE(confirmDiscard);
    confirmDiscard();
    // Confirming starts a cleanup that finishes later, so the test waits for the dialog to close
    // and then lets the remaining work settle before it looks at storage.
    ASSERT_TRUE(until([&] { return !closedTags.isEmpty(); }));
    settle();
    EXPECT_TRUE(storage->keys().isEmpty());
    EXPECT_TRUE(tempCopies().isEmpty());
    EXPECT_TRUE(posts->openDrafts().isEmpty());
    // The draft is given up on the service as well, not just forgotten by the editor.
    EXPECT_EQ(posts->abandonedDrafts.size(), 1);
    EXPECT_FALSE(editor->draftPostId());
    EXPECT_TRUE(loadingTexts.contains(QStringLiteral("清理草稿")));
    EXPECT_EQ(loadingTexts.last(), QStringLiteral("<closed>"));
}

TEST_F(PostEditorSubmit, DiscardingAChangeRemovesOnlyItsNewUploads)
{
    const CirclePostEntity rejected = ownPost(95, "3", 2);
    makeEditor(rejected);
    pickFiles(pictures(1));
    // The new picture comes after the post's two old ones. Its key is kept now because the
    // editor's list changes in the next step.
    const QString added = editor->images().last().qiniuKey;
    // Takes an old picture out of the editor only. Discarding drops that removal too, so its file
    // must still be in storage at the end.
    editor->_removeImage(editor->images().first());
    drain();
    editor->_requestClose();
    ASSERT_TRUE(confirmDiscard);
    confirmDiscard();
    ASSERT_TRUE(until([&] { return !closedTags.isEmpty(); }));
    settle();
    EXPECT_FALSE(storage->hasObject(added));
    EXPECT_TRUE(storage->hasObject(QStringLiteral("circle_image/old_95_0.jpg"))) << "the post's own images stay";
    EXPECT_TRUE(storage->hasObject(QStringLiteral("circle_image/old_95_1.jpg")));
    // An existing post has no draft, so there is none to ask for or to give up.
    EXPECT_TRUE(posts->abandonedDrafts.isEmpty());
    EXPECT_EQ(posts->draftRequests, 0);
    EXPECT_TRUE(tempCopies().isEmpty());
}

} // namespace
} // namespace editortest
