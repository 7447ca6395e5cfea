// The application's side of a writing room in a process of its own, for the test that
// kills it: user 7 on the device "dev-A" in room 17 of the fake service whose address and
// token the command line gives.
//
//   word_count_probe type <apiBaseUrl> <token> <words>
//       types <words> words and, when the first word-count report is about to leave,
//       prints "about-to-send" and stops dead (the test kills it there);
//   word_count_probe restart <apiBaseUrl> <token>
//       starts again, lets the restored report go and prints "settled" once the service
//       answered it;
//   word_count_probe quit <apiBaseUrl> <token>
//       once logged in on the room channel, drops the connection and quits on the same
//       turn, prints "quitting" and tears the application down as a program does.
// Everything it stores is under the HOME and XDG folders the test gives it.

#include "restored_account.h"

#include "core/async.h"
#include "core/host_channel.h"
#include "core/locator.h"
#include "data/http/http_settings.h"
#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "data/socket/room_channel.h"
#include "data/socket/socket.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The real transport, except that the first word-count report never leaves: the
// process announces it and stops, as a process killed at that instant would.
class StoppingBeforeTheReport final : public RoomChannel {
public:
    StoppingBeforeTheReport() : m_inner(createWebSocketRoomChannel()) {}
    void open(const QUrl &url, Callbacks callbacks) override { m_inner->open(url, std::move(callbacks)); }
    void send(const QByteArray &message) override
    {
        if (CodeC::decode(message).command == SocketCommand::wordCountCumulative) {
            std::printf("about-to-send\n");
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        m_inner->send(message);
    }
    void close() override { m_inner->close(); }
    void abort() override { m_inner->abort(); }

private:
    std::unique_ptr<RoomChannel> m_inner;
};

template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto runner = [](QCoro::Task<T> t, bool *flag, decltype(value) *into) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(t);
            into->emplace(0);
        } else {
            into->emplace(co_await std::move(t));
        }
        *flag = true;
    };
    core::spawnDetached(runner(std::move(task), &done, &value), QStringLiteral("probe"));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sorvantine"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) return 2;
    const QString mode = args[1];

    channel::ChannelRegistry host;
    host.setHandler(QStringLiteral("platform_device_id"), [](const channel::MethodCall &, const channel::Reply &reply) {
        reply.success(QStringLiteral("dev-A"));
    });
    core::setHostRegistry(&host);
    DeviceUtil::setIdentifierResolver(DeviceUtil::plainResolve);
    awaitTask(HiveUtil::init());
    awaitTask(PackageUtil::instance().init());
    awaitTask(DeviceUtil::instance().init());
    awaitTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), args[2]));
    auto account = testenv::restoreAccount(7, args[3]);

    if (mode == QLatin1String("type")) Socket::setChannelFactory([] { return std::make_unique<StoppingBeforeTheReport>(); });
    SpellingLogic::hooks().showToast = [](const QString &) {};
    auto logic = SpellingLogic::registerGlobal();
    Socket::instance().connectSocket();
    if (mode == QLatin1String("quit")) {
        if (!spinUntil([] { return Socket::instance().isReady(); })) std::_Exit(3);
        // The dropped transport waits for a later turn that never comes: the event loop
        // ends first and the application object tears its queue down.
        QTimer::singleShot(0, [] {
            Socket::instance().closeSocket();
            QCoreApplication::quit();
        });
        const int status = app.exec();
        std::printf("quitting\n");
        std::fflush(stdout);
        logic.reset();
        return status;
    }
    if (!spinUntil([&] { return Socket::instance().isReady() && logic->canReportWordCount(); })) std::_Exit(3);

    if (mode == QLatin1String("type")) {
        const int words = args.value(4).toInt();
        for (int i = 0; i < words; ++i) logic->syncChangedLength(1);
        spinUntil([] { return false; }, 20000); // stopped inside the transport long before this
        std::_Exit(4);
    }
    // restart: the stored report goes out again and is answered.
    if (!spinUntil([&] {
            const auto &outbox = logic->wordCountOutbox();
            return outbox && outbox->reportSessionId && !outbox->inFlightSequence;
        }))
        std::_Exit(5);
    awaitTask(logic->flushWordCountOutbox());
    awaitTask(HiveUtil::flush());
    std::printf("settled %lld\n", static_cast<long long>(logic->wordCountOutbox()->targetWordCount));
    std::fflush(stdout);
    // Everything is on disk: the process leaves without tearing its services down.
    std::_Exit(0);
}
