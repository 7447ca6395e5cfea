/*
 * Runs jumps with the URL opener and the target handlers replaced by recording lambdas, so that no
 * browser starts, and checks what each jump leaves behind: a toast, an opened link, a handled
 * target or a link on the clipboard. The fixture's helper starts a jump, reads its toast and then
 * lets time pass, which allows many cases to run one after another in a single test. The task
 * rules are plain functions of their input and are tested without the fixture.
 */
#include "ui_fixture.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QUrl>

namespace {

class JumpFixture : public uitest::UiFixture {
protected:
    // Starts a jump and returns the text of the toast it shows ("" for none).
    QString jumpToast(QString params, QString target, QString type, QString url)
    {
        auto task = AppJumpUtil::jump(params, target, type, url);
        advance(0);
        // The cast gives null when the current toast has no content or content of another type,
        // and both are reported as "".
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        // The text is copied out before time moves on, since the toast may be gone after the
        // advance.
        const QString text = t ? t->message() : QString();
        // Lets this toast run out, so that the next case can't read it as its own.
        advance(5000);
        return text;
    }
};

} // namespace

TEST_F(JumpFixture, KindsTargetsAndRefusalsAsToasts)
{
    QStringList opened;
    AppJumpUtil::setUrlOpener([&](const QUrl &u) {
        opened << u.toString();
        // Returning true reports the link as opened, so the https row expects no toast.
        return true;
    });
    QStringList handled;
    AppJumpUtil::setTargetHandler(QStringLiteral("pointsMall"), [&](QVariantMap) -> QCoro::Task<> {
        handled << QStringLiteral("pointsMall");
        co_return;
    });
    AppJumpUtil::setTargetHandler(QStringLiteral("circlePost"), [&](QVariantMap p) -> QCoro::Task<> {
        // The id is dereferenced unchecked, which relies on the jump refusing bad parameters
        // before it calls the handler, as the row with postId 0 expects.
        handled << QStringLiteral("post %1").arg(*AppJumpUtil::circlePostId(p));
        co_return;
    });

    struct Case {
        QString params, target, type, url, toast;
    };
    // An empty last column means that no toast may appear. "INTERNAL" shows that the type is
    // matched regardless of case, and "not json" with an unknown target is answered as an
    // unsupported jump, not as a parameter error.
    const QList<Case> cases = {
        {{}, QStringLiteral("pointsMall"), QStringLiteral("INTERNAL"), {}, {}},
        {{}, {}, QStringLiteral("external"), {}, QStringLiteral("跳转链接错误")},
        {{}, {}, {}, QStringLiteral("file:///etc/passwd"), QStringLiteral("跳转链接错误")},
        {{}, {}, {}, QStringLiteral("javascript:alert(1)"), QStringLiteral("跳转链接错误")},
        {{}, {}, {}, QStringLiteral("https://example.com/a?b=1"), {}},
        {QStringLiteral("{\"id\": \"12\"}"), QStringLiteral("circlePost"), {}, {}, {}},
        {QStringLiteral("{\"postId\": 0}"), QStringLiteral("circlePost"), {}, {}, QStringLiteral("网文社区帖子参数错误")},
        {QStringLiteral("not json"), QStringLiteral("somewhereElse"), {}, {}, QStringLiteral("暂不支持该跳转")},
        {{}, {}, QStringLiteral("popup"), {}, QStringLiteral("暂不支持该跳转")},
        {QStringLiteral("{\"a\":1}"), {}, {}, {}, {}}, // parameters only: nothing happens
    };
    for (const auto &c : cases)
        EXPECT_EQ(jumpToast(c.params, c.target, c.type, c.url), c.toast) << c.target.toStdString() << c.url.toStdString();
    // Comparing the whole list also proves that the file: and javascript: links never reached the
    // opener.
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.com/a?b=1")});
    // "post 12" comes from an id given as a string, and the absence of a third entry shows that
    // postId 0 was stopped before the handler.
    EXPECT_EQ(handled, (QStringList{QStringLiteral("pointsMall"), QStringLiteral("post 12")}));
}

TEST_F(JumpFixture, ABrowserThatCannotOpenLeavesTheLinkOnTheClipboard)
{
    // Returning false stands for a browser that fails to start, which leads to the clipboard
    // fallback.
    AppJumpUtil::setUrlOpener([](const QUrl &) { return false; });
    EXPECT_EQ(jumpToast({}, {}, {}, QStringLiteral("https://example.com/x")), QStringLiteral("无法打开浏览器，已经拷贝链接"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/x"));
}

TEST(AppJumpTasks, TaskRules)
{
    const JumpTask checkIn{QStringLiteral("circle_check_in"), {}, {}, {}};
    // The first field is no known task here, so the second alone must be enough for a jump.
    const JumpTask ad{QStringLiteral("other"), QStringLiteral("ad_daily_points"), {}, {}};
    const JumpTask bind{QStringLiteral("bind_third_account"), {}, QStringLiteral("thirdBind"), {}};
    const JumpTask plain{QStringLiteral("x"), {}, {}, {}};
    EXPECT_TRUE(AppJumpUtil::hasTaskJump(checkIn));
    EXPECT_TRUE(AppJumpUtil::hasTaskJump(ad));
    EXPECT_TRUE(AppJumpUtil::hasTaskJump(bind));
    EXPECT_FALSE(AppJumpUtil::hasTaskJump(plain));
    EXPECT_TRUE(AppJumpUtil::isThirdBindTask(bind));
    EXPECT_EQ(AppJumpUtil::normalizeKind({}, {}, {}), QStringLiteral("none"));
}
