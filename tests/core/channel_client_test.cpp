// The application's host channel clients against a fake host registry.

#include "channel/method_channel.h"
#include "core/channels/desktop_font_list.h"
#include "core/channels/desktop_kiosk_mode.h"
#include "core/channels/platform_device_id.h"
#include "core/host_channel.h"
#include "await.h"

#include <QCoro/QCoroTask>
#include <QPoint>

#include <gtest/gtest.h>

namespace {

// A host whose answers the test scripts.
class FakeHost {
public:
    // Members are built before this body runs, so the registry already exists when its address is
    // handed out. Keep one FakeHost alive at a time: a second one replaces the first, and
    // whichever dies first clears the setting for both.
    FakeHost() { core::setHostRegistry(&registry); }
    // A destructor body runs before the members are destroyed, so the host registry is unset while
    // `registry` still exists.
    ~FakeHost() { core::setHostRegistry(nullptr); }

    // Scripts one channel: the handler logs the call, runs `fn` and replies before it returns. It
    // captures `this`, so the FakeHost must stay where it is while the handler is installed.
    void answer(const QString &channelName, std::function<channel::MethodResult(const channel::MethodCall &)> fn)
    {
        registry.setHandler(channelName, [this, channelName, fn](const channel::MethodCall &call,
                                                                 const channel::Reply &reply) {
            // Logged before `fn` runs, so a call answered with an error is listed too, for example
            // as "desktop_kiosk_mode.enableKioskMode".
            calls << channelName + QLatin1Char('.') + call.method;
            reply(fn(call));
        });
    }

    // Public so that a test can install a handler that uses the Reply itself, or take a handler
    // away.
    channel::ChannelRegistry registry;
    QStringList calls;
};

// An invalid QVariant leaves its key out, while a QVariant holding an empty QString is valid and
// keeps it. So font("X") has no fontName at all, and font("X", QString()) has one with empty text.
QVariantMap font(const QVariant &family, const QVariant &name = {})
{
    QVariantMap m;
    if (family.isValid()) m.insert(QStringLiteral("fontFamily"), family);
    if (name.isValid()) m.insert(QStringLiteral("fontName"), name);
    return m;
}

} // namespace

TEST(ChannelRegistry, AnswersMissingHandlerNotImplementedAndBadValues)
{
    channel::ChannelRegistry registry;
    registry.setHandler(QStringLiteral("c"), [](const channel::MethodCall &call, const channel::Reply &reply) {
        if (call.method == QLatin1String("known")) reply.success(QStringLiteral("ok"));
        else if (call.method == QLatin1String("forget")) return; // drops the reply
        else reply.notImplemented();
    });

    struct Case {
        QString channel;
        QString method;
        QVariant args;
        // The field named `channel` above does not get in the way here: name lookup before `::`
        // considers only namespaces, types and templates.
        channel::MethodResult::Kind kind;
        QString code;
    };
    // The QPoint row calls "known", which succeeds without arguments, so its error can only come
    // from the argument. The code stays empty for the rows that expect no error.
    const QList<Case> cases = {
        {QStringLiteral("c"), QStringLiteral("known"), {}, channel::MethodResult::Kind::Success, {}},
        {QStringLiteral("c"), QStringLiteral("other"), {}, channel::MethodResult::Kind::NotImplemented, {}},
        {QStringLiteral("none"), QStringLiteral("known"), {}, channel::MethodResult::Kind::Error,
         QString::fromLatin1(channel::kMissingHandlerCode)},
        {QStringLiteral("c"), QStringLiteral("known"), QVariant::fromValue(QPoint(1, 2)),
         channel::MethodResult::Kind::Error, QString::fromLatin1(channel::kInvalidValueCode)},
        {QStringLiteral("c"), QStringLiteral("forget"), {}, channel::MethodResult::Kind::Error,
         QString::fromLatin1(channel::kReplyDroppedCode)},
    };
    for (const auto &c : cases) {
        int answers = 0;
        channel::MethodResult got;
        // The callback writes to locals of this loop pass, and the checks follow directly, so each
        // answer has to arrive before invoke() returns. Counting catches a second answer as well
        // as a lost one.
        registry.invoke(c.channel, {c.method, c.args}, [&](channel::MethodResult r) {
            ++answers;
            got = r;
        });
        EXPECT_EQ(answers, 1) << c.method.toStdString();
        EXPECT_EQ(got.kind(), c.kind) << c.method.toStdString();
        EXPECT_EQ(got.errorCode(), c.code) << c.method.toStdString();
    }
}

TEST(HostChannelClient, ErrorsKeepTheHostsCodeAndMessage)
{
    FakeHost host;
    host.answer(QStringLiteral("desktop_kiosk_mode"), [](const channel::MethodCall &call) {
        return call.method == QLatin1String("enableKioskMode")
                   ? channel::MethodResult::error(QStringLiteral("window_unavailable"), QStringLiteral("窗口不可用"))
                   : channel::MethodResult::success(true);
    });
    try {
        testenv::await(core::DesktopKioskMode::enableKioskMode());
        FAIL() << "expected a platform error";
    } catch (const core::PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("window_unavailable"));
        EXPECT_EQ(e.message(), QStringLiteral("窗口不可用"));
    }
    // Takes the success branch of the same handler; an exception here would fail the test.
    testenv::await(core::DesktopKioskMode::disableKioskMode());
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("desktop_kiosk_mode.enableKioskMode"),
                                       QStringLiteral("desktop_kiosk_mode.disableKioskMode")}));
}

TEST(HostChannelClient, AnswersArriveOnALaterTurnEvenWhenTheHostAnswersAtOnce)
{
    FakeHost host;
    host.answer(QStringLiteral("platform_device_id"), [](const channel::MethodCall &) {
        return channel::MethodResult::success(QStringLiteral("ID"));
    });
    bool done = false;
    // The flag goes in as a parameter, not a capture: the lambda object dies at the end of this
    // statement, while parameters are copied into the coroutine frame and outlive the suspension.
    auto task = [](bool *done) -> QCoro::Task<> {
        co_await core::PlatformDeviceId::getDeviceId();
        *done = true;
    }(&done);
    // A QCoro task starts running when it is called, so the request has been made by now; only the
    // resumption after co_await is still due.
    EXPECT_FALSE(done);
    testenv::await(std::move(task));
    EXPECT_TRUE(done);
}

TEST(DesktopFontListClient, ConvertsFiltersAndCachesTheFirstNonEmptyAnswer)
{
    FakeHost host;
    int asked = 0;
    QVariantList answer; // the first answer is empty: not cached
    // Captures `answer` by reference, so assigning to it below changes what the host says next
    // without a new handler.
    host.answer(QStringLiteral("desktop_font_list"), [&](const channel::MethodCall &) {
        ++asked;
        return channel::MethodResult::success(answer);
    });
    EXPECT_TRUE(testenv::await(core::DesktopFontList::getFontEntries()).isEmpty());

    // Five items go in and two come out, in the order given here.
    answer = {font(QStringLiteral("Noto Sans CJK SC")),                          // no name: named like its family
              font(QString(), QStringLiteral("无名")),                              // empty family: dropped
              font(QStringLiteral("LXGW WenKai"), QStringLiteral("霞鹜文楷")),
              QStringLiteral("not a map"),                                          // dropped (both empty)
              font(QStringLiteral("X"), QString())};                                // empty name: dropped
    const auto entries = testenv::await(core::DesktopFontList::getFontEntries());
    const QList<core::DesktopFontEntry> expected = {
        {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("LXGW WenKai"), QStringLiteral("霞鹜文楷")},
    };
    EXPECT_EQ(entries, expected);
    // One request for the empty answer and one for the filled one.
    EXPECT_EQ(asked, 2);

    // A renamed font makes a stray request visible in the list itself, not only in the counter.
    answer = {font(QStringLiteral("Changed"))};
    EXPECT_EQ(testenv::await(core::DesktopFontList::getFontEntries()), expected);
    EXPECT_EQ(asked, 2) << "a cached list must not reach the host";
}

TEST(DesktopFontListClient, AHostErrorFailsTheCallersFuture)
{
    FakeHost host;
    host.answer(QStringLiteral("desktop_font_list"), [](const channel::MethodCall &) {
        return channel::MethodResult::error(QStringLiteral("font_error"), QStringLiteral("字体读取失败"));
    });
    // The failure has to surface as an exception; an empty list would look the same as a host that
    // has no fonts.
    EXPECT_THROW(testenv::await(core::DesktopFontList::getFontEntries()), core::PlatformException);
}

TEST(PlatformDeviceIdClient, ErrorGivesEmptyTextNothingGivesNothingMissingHandlerThrows)
{
    FakeHost host;
    channel::MethodResult next = channel::MethodResult::success(QStringLiteral("ABC"));
    // Returns whatever `next` holds at the time of the call, so each step below only reassigns it.
    host.answer(QStringLiteral("platform_device_id"), [&](const channel::MethodCall &) { return next; });

    EXPECT_EQ(testenv::await(core::PlatformDeviceId::getDeviceId()), std::optional<QString>(QStringLiteral("ABC")));
    next = channel::MethodResult::success(QString());
    EXPECT_EQ(testenv::await(core::PlatformDeviceId::getDeviceId()), std::optional<QString>(QString()));
    // An invalid QVariant is "nothing" and becomes nullopt, unlike the null QString above, which
    // is a valid value and becomes empty text.
    next = channel::MethodResult::success(QVariant());
    EXPECT_EQ(testenv::await(core::PlatformDeviceId::getCompatibleDeviceId()), std::nullopt);
    next = channel::MethodResult::error(QStringLiteral("io"), QStringLiteral("读取失败"));
    // The host's error is swallowed into empty text. QString treats null and empty as equal, so
    // either would pass, but nullopt would not.
    EXPECT_EQ(testenv::await(core::PlatformDeviceId::getDeviceId()), std::optional<QString>(QString()));

    // An empty handler leaves the channel as if none had been set, which is reported by an
    // exception and not by the empty text used for host errors.
    host.registry.setHandler(QStringLiteral("platform_device_id"), {});
    try {
        testenv::await(core::PlatformDeviceId::getDeviceId());
        FAIL() << "a channel without handler must reach the caller";
    } catch (const core::MissingPluginException &e) {
        EXPECT_TRUE(e.noHandler());
    }
}

TEST(HostChannelClient, AnUnknownMethodIsNotImplemented)
{
    FakeHost host;
    host.registry.setHandler(QStringLiteral("desktop_font_list"),
                             [](const channel::MethodCall &, const channel::Reply &reply) { reply.notImplemented(); });
    // Uses the generic channel because the typed clients offer no way to send a made-up method
    // name.
    const core::MethodChannel ch(QStringLiteral("desktop_font_list"));
    try {
        testenv::await(ch.invokeMethod(QStringLiteral("nope")));
        FAIL();
    } catch (const core::MissingPluginException &e) {
        // Both cases throw MissingPluginException; noHandler() tells them apart. It is false here
        // because a handler exists and declined the method.
        EXPECT_FALSE(e.noHandler());
    }
}
