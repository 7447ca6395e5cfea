// The activity notices and the help centre against the fake service: the stored
// notice ids, ended notices, which addresses open, and a help-centre reply for a tab
// the user has already left.

#include "decor_fixture.h"
#include "scoped_time_zone.h"

#include "entity/notice/notice_entity.h"
#include "widget/app_jump_util.h"
#include "widget/cached_image.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/empty_data_placeholder.h"
#include "widget/notice/notice_dialogs.h"
#include "widget/notice/notice_logic.h"

#include <QLabel>
#include <QUrl>

namespace decortest {
namespace {

using J = nlohmann::ordered_json;

// Wraps a list in the page envelope that both the notices and the help centre read. Callers have
// to pass an array: with nlohmann's braces, J{{{"id", 4}}} is an array holding one object, whereas
// J{{"id", 4}} is the object itself.
J noticePage(const J &list)
{
    return {{"currentPage", 1}, {"pageSize", 100}, {"totalPage", 1}, {"totalCount", list.size()}, {"list", list}};
}

// EmptyDataPlaceholder has no meta-object: findChild<EmptyDataPlaceholder *> would match
// every widget.
bool showsEmptyPlaceholder(QWidget *body)
{
    // The search goes down through all descendants, so the placeholder is found at whatever depth
    // the body holds it.
    for (QWidget *child : body->findChildren<QWidget *>())
        if (dynamic_cast<EmptyDataPlaceholder *>(child)) return true;
    return false;
}

// Records the addresses handed to the browser instead of opening them; returning true tells the
// caller that the browser took the address.
class NoticeTest : public DecorFixture {
protected:
    void SetUp() override
    {
        DecorFixture::SetUp();
        AppJumpUtil::setUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }

    QString storedIds() const { return HiveUtil().getString(QString::fromLatin1(NoticeEntity::kNoticeIdsKey)); }

    // Opens the notice dialog and returns once its list request has reached the service. The reply
    // may still be on its way, so callers wait for the state they need. The result is null when no
    // such dialog is up, which callers check first.
    ActivityNoticeContent *openNotices()
    {
        // Counted before show(), because opening the dialog sends the request by itself; a count
        // taken later could already include it.
        const auto before = service->requests().size();
        ActivityNoticeDialog::show();
        advance(300);
        auto *content = dynamic_cast<ActivityNoticeContent *>(DialogLayer::find(ActivityNoticeDialog::kTag).content());
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(until([&] { return service->requests().size() > before; }));
        advance(300);
        return content;
    }

    QStringList opened;
};

TEST_F(NoticeTest, ALoadStoresTheIdsInOrderAndAFailureKeepsThem)
{
    struct Case {
        const char *name;
        fake::Reply reply;
        // The ids expected in the store after the row. The store lives on from row to row, so the
        // order of the table matters: both failing rows expect the "3,null" that the second row
        // left.
        QString stored;
        int shown;
        QString toast;
    };
    // The ids are stored in the order of the reply, unsorted. A notice without an id keeps its
    // place as "null" and is still shown, so the stored text has as many entries as the list. An
    // empty list is a success and clears the text, unlike a failure.
    const QList<Case> cases = {
        {"three notices", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 12}}, {{"id", 9}}, {{"id", 7}}})), QStringLiteral("12,9,7"), 3, {}},
        {"one without id", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 3}}, {{"title", "x"}}})), QStringLiteral("3,null"), 2, {}},
        {"service fails", fake::Reply::envelope(500, QStringLiteral("通知服务繁忙")), QStringLiteral("3,null"), 0, QStringLiteral("通知服务繁忙")},
        {"malformed page", fake::Reply::envelope(200, QStringLiteral("ok"), J{{"list", "oops"}}), QStringLiteral("3,null"), 0, QStringLiteral("数据格式错误")},
        {"empty list", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J::array())), QString(), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->route("POST", "/app/notice/list", c.reply);
        auto *content = openNotices();
        ASSERT_NE(content, nullptr);
        // A refusal keeps the ids of the case before: wait for its toast, not for the ids.
        until([&] {
            if (!c.toast.isEmpty()) return toastText() == c.toast;
            return storedIds() == c.stored && content->logic().notices().size() == c.shown;
        });
        EXPECT_EQ(storedIds(), c.stored);
        // After a failure the list is empty although ids are stored: the content is built anew for
        // each opening and does not fill itself from the store.
        EXPECT_EQ(content->logic().notices().size(), c.shown);
        EXPECT_EQ(toastText(), c.toast);
        // "暂无数据" only for a list that really is empty; a failure says so with a reload.
        if (c.shown == 0 && c.toast.isEmpty()) {
            EXPECT_TRUE(showsEmptyPlaceholder(content->listBody()));
            EXPECT_EQ(content->listBody()->findChild<QWidget *>(QStringLiteral("noticeLoadError")), nullptr);
        }
        if (!c.toast.isEmpty()) {
            EXPECT_FALSE(showsEmptyPlaceholder(content->listBody()));
            auto *text = content->listBody()->findChild<QLabel *>(QStringLiteral("noticeLoadErrorText"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), c.toast);
            EXPECT_NE(content->listBody()->findChild<QWidget *>(QStringLiteral("noticeReload")), nullptr);
        }
        settle(DialogLayer::dismissAll(false));
        // Lets the toast run out, so the next row does not read the text of this one.
        advance(5000);
    }
    const J body = service->lastRequest().json();
    // ordered_json compares members in their sequence, so this fixes the order of the keys as well
    // as their values.
    EXPECT_EQ(body, (J{{"page", 1}, {"pageSize", 100}, {"order", "DESC"}}));
    EXPECT_EQ(NoticeEntity::joinIds({}), QString());
}

TEST_F(NoticeTest, ClickingANoticeOpensOnlyLiveWebAddresses)
{
    // Set before the clock: QDateTime without a zone takes the local one, and so do the notice
    // times that carry no "Z".
    testenv::ScopedTimeZone zone("Asia/Shanghai");
    vt->setWallClock(QDateTime(QDate(2026, 1, 5), QTime(12, 0)).toMSecsSinceEpoch());
    struct Case {
        const char *name;
        J json;
        QString toast;
        bool opens;
    };
    // The end is looked at before the address: a notice that ended one second ago gives the toast
    // although its address is good. An end that can't be read, or an empty one, counts as running.
    // A missing address is passed over silently, while one that is not a web address is refused
    // with a toast.
    const QList<Case> cases = {
        {"ended, with address", J{{"endAt", "2026-01-05 11:59:59"}, {"url", "https://example.com/a"}}, QStringLiteral("活动已结束"), false},
        {"running", J{{"endAt", "2026-01-05T13:00:00"}, {"url", "https://example.com/a"}}, {}, true},
        {"unreadable end counts as running", J{{"endAt", "下周五"}, {"url", "https://example.com/a"}}, {}, true},
        {"no address, not ended", J{{"endAt", ""}}, {}, false},
        {"file address", J{{"url", "file:///etc/passwd"}}, QStringLiteral("无法打开浏览器"), false},
        {"script address", J{{"url", "javascript:alert(1)"}}, QStringLiteral("无法打开浏览器"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Puts the time back to noon for each row, so that 11:59:59 stays one second past however
        // far the rows before moved the clock.
        vt->setWallClock(QDateTime(QDate(2026, 1, 5), QTime(12, 0)).toMSecsSinceEpoch());
        core::spawnDetached(NoticeListLogic::open(NoticeEntity::fromJson(c.json)), QStringLiteral("test"));
        // Lets work that is ready run without any time going by, so the toast is still up when it
        // is read.
        advance(0);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(toastText(), c.toast);
        advance(5000);
    }

    struct DateCase {
        J json;
        QString shown;
    };
    // A time without a zone is taken as local and one with "Z" is converted: 01:30 UTC plus 8
    // hours is 09:30. Text that is not a date is shown as it came, and a missing one gives an
    // empty text.
    const QList<DateCase> dates = {
        {J{{"createdAt", "2024-05-01 09:30:00"}}, QStringLiteral("2024年05月01日 09:30")},
        {J{{"createdAt", "2024-05-01T01:30:00Z"}}, QStringLiteral("2024年05月01日 09:30")},
        {J{{"createdAt", "昨天"}}, QStringLiteral("昨天")},
        {J::object(), QString()},
    };
    for (const DateCase &d : dates) EXPECT_EQ(NoticeListLogic::createdAtText(NoticeEntity::fromJson(d.json)), d.shown);
}

TEST_F(NoticeTest, FaqKeepsOnlyTheReplyOfTheSelectedTab)
{
    // Holding the replies lets the test choose the order in which they arrive.
    service->route("POST", "/app/faq/list", fake::Reply::hold());
    FaqCenterDialog::show();
    advance(300);
    auto *content = dynamic_cast<FaqCenterContent *>(DialogLayer::find(FaqCenterDialog::kTag).content());
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // Opening loads the first tab. Tabs count from 0 and "faqType" from 1, so tab 0 asks for type
    // 1 and tab 1 below for type 2.
    EXPECT_EQ(service->heldReplies()[0]->request().json()["faqType"], 1);

    // Tab 2 ("码字功能") while tab 1's reply is still out; then tab 1's reply comes.
    core::spawnDetached(content->logic().selectTab(1), QStringLiteral("test"));
    EXPECT_EQ(content->logic().selectedTab(), 1) << "the tab switches at once";
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    const J second = service->heldReplies()[1]->request().json();
    EXPECT_EQ(second, (J{{"page", 1}, {"pageSize", 100}, {"order", "ASC"}, {"orderByField", "sort"}, {"faqType", 2}}));
    // The later request is answered first. Its one question is the list that must survive the
    // older reply.
    service->heldReplies()[1]->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), noticePage(J{{{"id", 2}, {"title", "如何设置字号？"}, {"content", "在编辑器设置里调整。"}}})));
    ASSERT_TRUE(until([&] { return content->logic().questions().size() == 1; }));
    // Two questions on purpose: if this late reply were taken over, the size would change from 1
    // to 2 and the next wait would see it.
    service->heldReplies()[0]->release(fake::Reply::envelope(
        200, QStringLiteral("ok"), noticePage(J{{{"id", 1}, {"title", "什么是书架？"}}, {{"id", 5}, {"title", "x"}}})));
    // This wait is meant to run out. It gives the late reply time to come in and ends early just
    // when the list has wrongly changed.
    until([&] { return content->logic().questions().size() != 1; });
    advance(0);
    // ASSERT, because the next line reads the first element and must not run on an empty list.
    ASSERT_EQ(content->logic().questions().size(), 1);
    EXPECT_EQ(content->logic().questions()[0].title, QStringLiteral("如何设置字号？"));
    auto *chip = content->chips()->findChild<QWidget *>(QStringLiteral("faqTab_1"));
    ASSERT_NE(chip, nullptr);
    auto *answer = content->listBody()->findChild<QLabel *>(QStringLiteral("faqAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text(), QStringLiteral("答: 在编辑器设置里调整。"));

    // A failure toasts and keeps the list.
    service->route("POST", "/app/faq/list", fake::Reply::envelope(500, QStringLiteral("帮助中心维护中")));
    // Asks again for the tab that is already selected; the one question left is the one from its
    // earlier reply.
    settle(content->logic().selectTab(1));
    EXPECT_EQ(content->logic().questions().size(), 1);
}

// A failed load offers "重新加载", which loads again; the help centre does the same for a
// tab whose questions could not be had.
TEST_F(NoticeTest, AFailedLoadOffersAReloadInsteadOfAnEmptyList)
{
    service->route("POST", "/app/notice/list", fake::Reply::resetConnection());
    auto *notices = openNotices();
    ASSERT_NE(notices, nullptr);
    ASSERT_TRUE(until([&] { return notices->logic().loadError().has_value(); }));
    // loadError() belongs to the logic and can be set before the widgets follow, so the body gets
    // a moment to rebuild before it is searched.
    advance(50);
    EXPECT_FALSE(showsEmptyPlaceholder(notices->listBody()));
    auto *reload = notices->listBody()->findChild<DesktopDialogActionButton *>(QStringLiteral("noticeReload"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->params().label, QStringLiteral("重新加载"));
    shoot(QStringLiteral("decor_notices_load_failed"));
    // The route is changed before the click, as the reload sends its request to whatever answers
    // then.
    service->route("POST", "/app/notice/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 4}, {"title", "周末活动"}}})));
    reload->click();
    ASSERT_TRUE(until([&] { return notices->logic().notices().size() == 1; }));
    EXPECT_FALSE(notices->logic().loadError());
    settle(DialogLayer::dismissAll(false));
    advance(5000);

    service->route("POST", "/app/faq/list", fake::Reply::envelope(500, QStringLiteral("帮助中心维护中")));
    FaqCenterDialog::show();
    advance(300);
    auto *faq = dynamic_cast<FaqCenterContent *>(DialogLayer::find(FaqCenterDialog::kTag).content());
    ASSERT_NE(faq, nullptr);
    ASSERT_TRUE(until([&] { return faq->logic().loadError().has_value(); }));
    advance(50);
    EXPECT_EQ(*faq->logic().loadError(), QStringLiteral("帮助中心维护中"));
    EXPECT_FALSE(showsEmptyPlaceholder(faq->listBody()));
    // The help centre's button has the same object name as that of the notices. The search stays
    // inside this dialog's body, so the two can't be mixed up.
    auto *retry = faq->listBody()->findChild<DesktopDialogActionButton *>(QStringLiteral("noticeReload"));
    ASSERT_NE(retry, nullptr);
    service->route("POST", "/app/faq/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 1}, {"title", "什么是书架？"}}})));
    retry->click();
    ASSERT_TRUE(until([&] { return faq->logic().questions().size() == 1; }));
    // The reload asks for the tab that failed and does not move the selection.
    EXPECT_EQ(faq->logic().selectedTab(), 0);
    EXPECT_FALSE(faq->logic().loadError());
    settle(DialogLayer::dismissAll(false));
}

TEST_F(NoticeTest, NoticeTitlesAndHelpTextAreShownAsPlainText)
{
    // The same text goes into the notice's title and into both the question and the answer, so one
    // look at each body covers all three labels.
    const std::string bait = markupBait().toStdString();
    service->route("POST", "/app/notice/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 3}, {"title", bait}}})));
    service->route("POST", "/app/faq/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"),
                                         noticePage(J{{{"id", 1}, {"title", bait}, {"content", bait}}})));
    auto *notices = openNotices();
    ASSERT_NE(notices, nullptr);
    ASSERT_TRUE(until([&] { return notices->logic().notices().size() == 1; }));
    advance(50);
    EXPECT_TRUE(showsBaitAsPlainText(notices->listBody()));
    settle(DialogLayer::dismissAll(false));

    FaqCenterDialog::show();
    advance(300);
    auto *faq = dynamic_cast<FaqCenterContent *>(DialogLayer::find(FaqCenterDialog::kTag).content());
    ASSERT_NE(faq, nullptr);
    ASSERT_TRUE(until([&] { return faq->logic().questions().size() == 1; }));
    advance(50);
    EXPECT_TRUE(showsBaitAsPlainText(faq->listBody()));
    settle(DialogLayer::dismissAll(false));
}

TEST_F(NoticeTest, NoticeAndFaqScreens)
{
    // The picture answers 404, so the screens show a notice whose picture failed beside one that
    // has none.
    service->route("GET", "/img/notice.png", fake::Reply::bytes(404, QByteArray("no"), "text/plain"));
    const std::string img = (service->baseUrl() + QStringLiteral("/img/notice.png")).toStdString();
    service->route("POST", "/app/notice/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"),
                                         noticePage(J{{{"id", 12}, {"title", "新春码字挑战赛开启"}, {"imgUrl", img}, {"createdAt", "2026-01-02 09:30:00"}},
                                                      {{"id", 9}, {"title", "装饰中心上线"}, {"createdAt", "2025-12-20 18:00:00"}}})));
    service->route("POST", "/app/faq/list",
                   fake::Reply::envelope(200, QStringLiteral("ok"),
                                         noticePage(J{{{"id", 1}, {"title", "书籍数据保存在哪里？"}, {"content", "登录后保存在云端，未登录时保存在本机。"}},
                                                      {{"id", 2}, {"title", "没有答案的问题"}}})));
    for (bool dark : {false, true}) {
        setDark(dark);
        auto *notices = openNotices();
        ASSERT_NE(notices, nullptr);
        until([&] { return notices->logic().notices().size() == 2; });
        advance(300);
        // Waits until no picture is still loading; otherwise the screen would depend on how fast
        // the 404 came back.
        until([&] {
            // CachedImage has no meta-object: findChildren<CachedImage *> would match every widget.
            for (QWidget *child : notices->listBody()->findChildren<QWidget *>())
                if (auto *image = dynamic_cast<CachedImage *>(child); image && image->state() == CachedImage::State::loading)
                    return false;
            return true;
        });
        advance(50);
        shoot(QStringLiteral("decor_notices"));
        settle(DialogLayer::dismissAll(false));

        // Opened the way a promotion or a task jumps to it.
        installNoticeJumpTargets();
        // Goes through the jump by name, which relies on the targets installed just above, instead
        // of calling show() on the dialog.
        core::spawnDetached(AppJumpUtil::jump({}, QStringLiteral("faqCenter"), QStringLiteral("internal"), {}), QStringLiteral("test"));
        advance(300);
        auto *faq = dynamic_cast<FaqCenterContent *>(DialogLayer::find(FaqCenterDialog::kTag).content());
        ASSERT_NE(faq, nullptr);
        until([&] { return faq->logic().questions().size() == 2; });
        advance(50);
        shoot(QStringLiteral("decor_faq"));
        settle(DialogLayer::dismissAll(false));
    }
}

} // namespace
} // namespace decortest
