// How the running program reaches the inbox and the check-in: the community page's
// "互动" and "签到", the user panel's "我的消息" (through CircleMessagesRequestedEvent,
// answered by the listener start-up installs) and the points task's check-in jump.

#include "circle_messages_fixture.h"

#include "data/account/account.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/messages/circle_messages_request.h"
#include "pages/main/user_panel/user_panel_actions.h"
#include "widget/app_jump_util.h"

#include <QAbstractButton>

namespace circletest {
namespace {

// Puts a real community page into the layer, with the program's own dialog openers in place of the
// recorder, and checks that each way in ends at the right dialog tag.
class CircleInboxWiringTest : public CircleInboxFixture {
protected:
    void SetUp() override
    {
        CircleInboxFixture::SetUp();
        // The listener has to be installed before the user panel sends its request, because an
        // event without a listener opens nothing.
        CircleMessagesRequest::install();
        page = new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
        layer->setPage(page);
        advance(300);
        quiet();
    }
    // Looks for the accessible name as well as the text, so a button that shows no text can be
    // found too. The first match wins, and null means there is none.
    QAbstractButton *button(const QString &name) const
    {
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->accessibleName() == name || b->text() == name) return b;
        return nullptr;
    }
    static bool showing(const char *tag) { return DialogLayer::isShowing(QString::fromLatin1(tag)); }
    void closeAll()
    {
        testenv::await(DialogLayer::dismissAll(false));
        advance(500);
    }
    CirclePage *page = nullptr;
};

TEST_F(CircleInboxWiringTest, ThePageTheUserPanelAndThePointsTaskOpenTheirDialogs)
{
    ASSERT_TRUE(button(QStringLiteral("互动")));
    button(QStringLiteral("互动"))->click();
    advance(300);
    EXPECT_TRUE(showing(CircleMessageDialog::kTag));
    closeAll();

    ASSERT_TRUE(button(QStringLiteral("签到")));
    button(QStringLiteral("签到"))->click();
    advance(300);
    EXPECT_TRUE(showing(CircleCheckInDialog::kTag));
    closeAll();

    UserPanelActions::messages();
    // The panel only sends a request and gets no dialog back, so the test waits for the tag to
    // appear.
    ASSERT_TRUE(until([] { return showing(CircleMessageDialog::kTag); })) << "the page answers the panel's request";
    closeAll();

    // The jump finds its target by the name circle_check_in, so the target must be registered
    // before the jump starts.
    CircleCheckInDialog::registerJumpTarget(std::make_shared<CircleCommunityDialogOpeners>());
    // The lambda captures nothing, which matters because the closure is gone after this statement
    // while the coroutine may still be running. It returns true so that start() has a result to
    // wait for.
    auto jumping = start([]() -> QCoro::Task<bool> {
        co_await AppJumpUtil::jumpTask({QStringLiteral("circle_check_in"), {}, {}, {}});
        co_return true;
    }());
    ASSERT_TRUE(until([&] { return jumping.done(); }));
    advance(300);
    EXPECT_TRUE(showing(CircleCheckInDialog::kTag)) << "the points task's 去签到";
}

} // namespace
} // namespace circletest
