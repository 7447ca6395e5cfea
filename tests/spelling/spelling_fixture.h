/*
 * Brings up storage, device id, login and the controller against fake services, and takes them
 * down in a fixed order. Time runs on two tracks: advance moves the timers, while until waits for
 * real socket traffic without moving them. Tasks are started detached and leave their result in a
 * shared box, which finish waits on. Whatever the controller shows or announces lands through
 * hooks and event subscriptions in plain members that the tests read. A room the login should
 * restore has to be added before the channel connects.
 */
#pragma once

// The writing-room controller against the fake service: user 7 restored as a start-up
// finds it on the device "dev-A", the service's rooms and room channel, virtual time for
// the timers and the real event loop for the sockets. The controller's screens are
// recording hooks; the mid-join dialog answers from a script.

#include "await.h"
#include "log_capture.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_room_channel.h"
#include "fake_service/fake_rooms.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "core/host_channel.h"
#include "core/locator.h"
#include "data/http/http_settings.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace spellingtest {

using Json = nlohmann::ordered_json;

// The member lists built by hand in the controller tests number their users from the same value,
// so their first member is this user.
constexpr qint64 kUserId = 7;
// Both the host's answer for the device id and the mark of a member who writes here; a member with
// any other value is on another device.
constexpr const char *kDevice = "dev-A";

// A new object is made for each test, so the counters and lists start empty. The global instances
// it sets up do not go with it, which is why TearDown has to release them.
class SpellingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        host.setHandler(QStringLiteral("platform_device_id"), [](const channel::MethodCall &, const channel::Reply &reply) {
            reply.success(QString::fromLatin1(kDevice));
        });
        // Comes after the handler and before DeviceUtil starts, since init fetches the id through
        // this registry.
        core::setHostRegistry(&host);
        DeviceUtil::setIdentifierResolver(DeviceUtil::plainResolve);
        testenv::await(DeviceUtil::instance().init());

        service = std::make_unique<fake::Service>();
        // The service's address has to be stored before the account is restored and the controller
        // registered, so that their requests find it.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        channels = std::make_unique<fake::RoomChannels>(*service, *accounts);
        rooms = std::make_unique<fake::RoomService>(*service, *accounts, *channels);
        // The fake rooms read the same virtual clock as the client's timers, so both sides agree
        // on the time after an advance.
        rooms->now = [this] { return vt->nowMs(); };
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), Json{{"id", kUserId}, {"nick", "青山"}});
        accounts->addAccount(QStringLiteral("13800000008"), QStringLiteral("pw"), Json{{"id", 8}, {"nick", "远山"}});
        account = testenv::restoreAccount(kUserId, accounts->issueToken(kUserId));

        // The hooks are static, so they are set anew for each test to write into the current
        // object.
        SpellingLogic::Hooks &hooks = SpellingLogic::hooks();
        hooks.showToast = [this](const QString &message) { toasts << message; };
        hooks.showAlert = [this](const SpellingAlert &alert) { alerts.push_back(alert); };
        hooks.showLogin = [this] { ++logins; };
        hooks.openRoomDialog = [this] { ++roomDialogs; };
        hooks.openRoomResult = [this](qint64 roomId) { results << roomId; };
        hooks.showMidJoinDialog = [this](RoomJoinPreviewEntity preview, RoomJoinPreviewReload,
                                         std::function<bool()>) -> QCoro::Task<bool> {
            midJoinPreviews.push_back(preview);
            // Answers are used from the front, and an exhausted script declines. With {true,
            // false} the first dialog joins, the second does not, and neither does a third.
            const bool answer = midJoinAnswers.empty() ? false : midJoinAnswers.front();
            if (!midJoinAnswers.empty()) midJoinAnswers.pop_front();
            co_return answer;
        };
        // Subscribed before the controller is registered, so events from its start are recorded
        // too.
        roomEvents = eventBus.on<RoomEvent>([this](const RoomEvent &e) { events << e.type; });
        listUpdates = eventBus.on<RoomListNeedUpdateEvent>([this](const RoomListNeedUpdateEvent &) { ++listUpdateCount; });
        received = eventBus.on<RoomMessageReceivedEvent>([this](const RoomMessageReceivedEvent &) { ++messagesReceived; });
        logic = SpellingLogic::registerGlobal();
    }

    void TearDown() override
    {
        Socket::instance().closeSocket();
        // Lets timers and posted events that are still pending run out while the controller and
        // the fakes they may refer to exist. Only then are these released, the fakes in reverse
        // order of creation.
        vt->runPending();
        QCoreApplication::sendPostedEvents();
        logic.reset();
        Get::removeAll();
        account.reset();
        rooms.reset();
        channels.reset();
        accounts.reset();
        service.reset();
        core::setHostRegistry(nullptr);
    }

    void advance(qint64 ms)
    {
        // Work that the timers post is delivered right after the time step. A step of 0 delivers
        // it without moving the clock.
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // The virtual clock stands still however long this waits, so a condition that depends on a
    // timer needs an advance first.
    bool until(const std::function<bool()> &predicate, int timeoutMs = 5000)
    {
        return testenv::waitUntil(
            [&] {
                advance(0);
                return predicate();
            },
            timeoutMs);
    }

    // The box is shared with the running task, which can thus still write its result after a copy
    // of this handle is gone. Call value only once done is true, as it reads the optional
    // unchecked.
    template<typename T>
    struct Started {
        std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
        bool done() const { return result->has_value(); }
        const T &value() const { return **result; }
    };
    template<typename T>
    Started<T> start(QCoro::Task<T> &&task)
    {
        Started<T> started;
        // Task and box are passed as parameters, not captured: a coroutine keeps its parameters in
        // its own frame, whereas captures would die with this lambda when start returns.
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
            T value = co_await std::move(t);
            *into = value;
        };
        core::spawnDetached(runner(std::move(task), started.result), QStringLiteral("spelling test"));
        return started;
    }
    // A task without a result has nothing to put into the box, so it is wrapped into one that
    // yields true when it ends.
    Started<bool> startVoid(QCoro::Task<> &&task)
    {
        auto runner = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        return start(runner(std::move(task)));
    }
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        Started<T> started = start(std::move(task));
        EXPECT_TRUE(until([&] { return started.done(); })) << "the task did not finish";
        // A task that never ends marks the test as failed and yields a default value, so the test
        // carries on instead of reading an empty box.
        return started.done() ? started.value() : T{};
    }
    void finishVoid(QCoro::Task<> &&task)
    {
        Started<bool> started = startVoid(std::move(task));
        EXPECT_TRUE(until([&] { return started.done(); })) << "the task did not finish";
    }

    // A room the user writes in on this device (or another).
    void addJoinedRoom(qint64 roomId, const QString &status = QStringLiteral("2"), const char *device = kDevice,
                       const QString &memberStatus = QStringLiteral("3"))
    {
        rooms->addRoom(roomId, Json{{"status", status.toStdString()}, {"name", "晨写"}});
        rooms->addMember(roomId, kUserId, Json{{"status", memberStatus.toStdString()}, {"deviceUuid", device}});
        // Someone else is always running in the room too, so the user is never its only member.
        rooms->addMember(roomId, 8, Json{{"status", "3"}});
    }

    // Connects the room channel and waits for its login (and the restore it starts).
    void connectChannel()
    {
        Socket::instance().connectSocket();
        // Ready means logged in, not that the room has been restored; tests that need the room
        // wait for roomInfo themselves. A failure here ends only this helper, not the calling
        // test.
        ASSERT_TRUE(until([&] { return Socket::instance().isReady(); }));
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    channel::ChannelRegistry host;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::RoomChannels> channels;
    std::unique_ptr<fake::RoomService> rooms;
    std::shared_ptr<Account> account;
    std::shared_ptr<SpellingLogic> logic;

    QStringList toasts;
    std::vector<SpellingAlert> alerts;
    int logins = 0;
    int roomDialogs = 0;
    QList<qint64> results;
    std::vector<RoomJoinPreviewEntity> midJoinPreviews;
    // Filled by a test before it joins; the dialog hook removes one entry per call.
    std::deque<bool> midJoinAnswers;
    QList<RoomEventType> events;
    int listUpdateCount = 0;
    int messagesReceived = 0;
    // The subscriptions are held as members so that they last as long as the lists and counters
    // they write to.
    EventSubscription roomEvents;
    EventSubscription listUpdates;
    EventSubscription received;
};

} // namespace spellingtest
