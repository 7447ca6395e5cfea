/*
 * Asks the desktop over D-Bus to keep the session from going idle and tracks the result in one
 * Private object. setEnabled() records the wish and, when nothing is held or under way, starts a
 * request; the portal's reply leads either to took() or to requestScreenSaver(), whose success
 * also ends in took(). took() compares the result with the wish again, since that may have changed
 * meanwhile. release() undoes whichever inhibition is held, using the handle or cookie stored when
 * it was granted.
 */
#include "platform/keep_awake_service.h"

#include "core/singletons.h"
#include "utils/log_util.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <optional>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// The portal's flag for "the session must not go idle" (the display stays on).
constexpr quint32 kInhibitIdle = 8;
// A desktop that does not answer within this time counts as not offering the interface.
constexpr int kCallTimeoutMs = 10000;

// Makes each private connection name unique, because QtDBus finds connections by name and a
// repeated name would give back the earlier connection.
std::atomic<int> g_connectionSerial{0};

} // namespace

struct KeepAwakeService::Private {
    QString busAddress;
    // Opened on the first request, so a switch that stays off never touches the bus.
    std::optional<QDBusConnection> bus;
    QString privateConnection; // set for a bus we opened ourselves
    bool wanted = false;
    // Stays true from the portal call until the last reply, the screen saver fallback included, so
    // two requests never overlap.
    bool pending = false;
    Backend held = Backend::none;
    QString portalHandle;
    quint32 cookie = 0;
    bool loggedNoBus = false;
    // Owns the reply watchers; destroyed with the service, so late replies go nowhere.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();

    void watch(const QDBusPendingCall &call, std::function<void(const QDBusPendingCallWatcher &)> done)
    {
        auto *watcher = new QDBusPendingCallWatcher(call, context.get());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context.get(),
                         [done = std::move(done)](QDBusPendingCallWatcher *w) {
                             // deleteLater() waits for the event loop, so the watcher is still
                             // valid when done() reads it.
                             w->deleteLater();
                             done(*w);
                         });
    }

    QDBusConnection &connection()
    {
        if (!bus) {
            if (busAddress.isEmpty()) {
                // The shared session connection leaves privateConnection empty, which tells the
                // destructor not to close it for the rest of the process.
                bus = QDBusConnection::sessionBus();
            } else {
                privateConnection = QStringLiteral("sorv-keep-awake-%1").arg(++g_connectionSerial);
                bus = QDBusConnection::connectToBus(busAddress, privateConnection);
            }
        }
        return *bus;
    }

    void request()
    {
        if (!connection().isConnected()) {
            if (!loggedNoBus) {
                loggedNoBus = true;
                LogUtil::w(QStringLiteral("屏幕常亮不可用：未连接到会话总线，显示器按系统设置休眠"));
            }
            // pending is still false here, so the next setEnabled(true) tries again, without a
            // second warning.
            return;
        }
        pending = true;
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                           QStringLiteral("Inhibit"));
        QVariantMap options;
        options.insert(QStringLiteral("reason"), KeepAwakeService::reason());
        // QtDBus builds the call's signature from the argument types, so the flag has to stay a
        // quint32.
        call << QString() << kInhibitIdle << options;
        watch(bus->asyncCall(call, kCallTimeoutMs), [this](const QDBusPendingCallWatcher &w) {
            QDBusPendingReply<QDBusObjectPath> reply = w;
            // A reply of another type also counts as an error here. Either way pending stays true
            // while the fallback is asked.
            if (reply.isError() || reply.value().path().isEmpty()) {
                requestScreenSaver(reply.isError() ? reply.error().name() : QStringLiteral("empty handle"));
                return;
            }
            portalHandle = reply.value().path();
            took(Backend::portal);
        });
    }

    void requestScreenSaver(const QString &portalError)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("Sorvantine") << KeepAwakeService::reason();
        watch(bus->asyncCall(call, kCallTimeoutMs), [this, portalError](const QDBusPendingCallWatcher &w) {
            QDBusPendingReply<quint32> reply = w;
            if (reply.isError()) {
                // Both interfaces have failed. wanted stays true with nothing held, so another
                // setEnabled(true) starts again at the portal.
                pending = false;
                LogUtil::w(QStringLiteral("屏幕常亮不可用：桌面未提供休眠抑制接口 portal=%1, screenSaver=%2")
                               .arg(portalError, reply.error().name()));
                return;
            }
            cookie = reply.value();
            took(Backend::screenSaver);
        });
    }

    // Example: on, off, on again before the reply leaves wanted true, and the single request
    // serves; on, off leaves it false, and the new inhibition is released at once.
    void took(Backend backend)
    {
        pending = false;
        held = backend;
        LogUtil::d(QStringLiteral("屏幕常亮已开启 backend=%1")
                       .arg(backend == Backend::portal ? QStringLiteral("portal") : QStringLiteral("screenSaver")));
        // Switched off while the desktop was answering.
        if (!wanted) release();
    }

    void release()
    {
        // Makes a repeated release harmless, and also guards bus, which is open whenever something
        // is held.
        if (held == Backend::none) return;
        QDBusMessage call;
        if (held == Backend::portal) {
            call = QDBusMessage::createMethodCall(kPortalService, portalHandle, kRequestInterface,
                                                  QStringLiteral("Close"));
        } else {
            call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                                  QStringLiteral("UnInhibit"));
            call << cookie;
        }
        // Cleared only after the message has copied the handle or cookie.
        held = Backend::none;
        portalHandle.clear();
        cookie = 0;
        // Nobody waits for the answer: a desktop that lost the inhibition already is fine.
        bus->send(call);
        LogUtil::d(QStringLiteral("屏幕常亮已关闭"));
    }
};

KeepAwakeService &KeepAwakeService::instance()
{
    static std::unique_ptr<KeepAwakeService> service;
    static const bool registered = core::registerSingletonReset([] { service.reset(); });
    Q_UNUSED(registered);
    if (!service) service = std::make_unique<KeepAwakeService>();
    return *service;
}

KeepAwakeService::KeepAwakeService(const QString &busAddress) : d(std::make_shared<Private>())
{
    d->busAddress = busAddress;
}

// Gives back a held inhibition, then drops context so that no late reply can reach Private through
// its captured pointer. bus lets go of a private connection before that is closed by name.
KeepAwakeService::~KeepAwakeService()
{
    d->wanted = false;
    d->release();
    d->context.reset();
    if (!d->privateConnection.isEmpty()) {
        d->bus.reset();
        QDBusConnection::disconnectFromBus(d->privateConnection);
    }
}

// While a request is pending only the wish changes, and took() settles it. Repeating true while
// held sends nothing.
void KeepAwakeService::setEnabled(bool enabled)
{
    d->wanted = enabled;
    if (enabled) {
        if (d->held == Backend::none && !d->pending) d->request();
    } else if (!d->pending) {
        d->release();
    }
}

bool KeepAwakeService::isEnabled() const
{
    return d->wanted;
}

bool KeepAwakeService::isHeld() const
{
    return d->held != Backend::none;
}

KeepAwakeService::Backend KeepAwakeService::backend() const
{
    return d->held;
}

bool KeepAwakeService::isPending() const
{
    return d->pending;
}

QString KeepAwakeService::reason()
{
    return QStringLiteral("正在写作，保持屏幕常亮");
}
