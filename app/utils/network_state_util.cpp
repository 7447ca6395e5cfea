/*
 * Turns connectivity reports into a last primary result, a type text and a connected flag, then
 * emits a signal and may run a sync hook. The first instance() call builds the singleton, takes a
 * source from the installed factory or createDefault(), and starts it; every report then passes
 * through onConnectivityChanged. Factory and hook live outside the singleton, so they can be set
 * before it exists, and a factory set later does not touch an instance already made. The default
 * source asks Qt for reachability, then for the medium, and scans the machine's interfaces when
 * the medium gives no answer.
 */
#include "utils/network_state_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "utils/log_util.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

namespace {

struct Hooks {
    NetworkStateUtil::SourceFactory sourceFactory;
    NetworkStateUtil::SyncHook contentVisibilitySync;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

std::unique_ptr<NetworkStateUtil> &networkStateUtilSlot()
{
    static std::unique_ptr<NetworkStateUtil> instance;
    return instance;
}

// The callback drops the instance and both hooks, so after a reset a custom factory must be
// installed again before the next instance() call, or the platform's source is used.
const bool kNetworkStateUtilReset = core::registerSingletonReset([] {
    networkStateUtilSlot().reset();
    hooks() = Hooks{};
});

// The kinds of the interfaces that are up, wired before wireless; for backends that
// tell reachability but not the medium.
QList<ConnectivityResult> interfaceKinds()
{
    bool ethernet = false;
    bool wifi = false;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        // An interface counts only if it is up, running, not loopback and has an address; an
        // Ethernet port without any address is therefore skipped.
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty()) {
            continue;
        }
        if (iface.type() == QNetworkInterface::Ethernet) ethernet = true;
        else if (iface.type() == QNetworkInterface::Wifi) wifi = true;
    }
    QList<ConnectivityResult> kinds;
    if (ethernet) kinds << ConnectivityResult::ethernet;
    if (wifi) kinds << ConnectivityResult::wifi;
    // The list is never empty, which interfaceLinkText() relies on when it takes first().
    if (kinds.isEmpty()) kinds << ConnectivityResult::other;
    return kinds;
}

class QtConnectivitySource final : public ConnectivitySource {
public:
    void start(Listener listener) override
    {
        m_listener = std::move(listener);
        // instance() stays null until some backend is loaded, so loading is tried only then. On
        // failure nothing gets connected, and the single report below is all this source delivers.
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            LogUtil::i(QStringLiteral("网络状态：没有可用的网络信息后端，按已连接、网络类型未知处理"));
            m_listener({ConnectivityResult::other});
            return;
        }
        QNetworkInformation *info = QNetworkInformation::instance();
        auto report = [this] { m_listener(current()); };
        // The context object is the QNetworkInformation, not this source, so Qt would not drop the
        // connection when the source dies. The lambda captures `this`, hence the explicit
        // disconnects in the destructor.
        m_connections << QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
        if (info->supports(QNetworkInformation::Feature::TransportMedium))
            m_connections << QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, report);
        // Connecting emits nothing by itself; this call hands the listener its starting state.
        report();
    }

    ~QtConnectivitySource() override
    {
        for (const auto &c : m_connections) QObject::disconnect(c);
    }

private:
    static QList<ConnectivityResult> current()
    {
        QNetworkInformation *info = QNetworkInformation::instance();
        // Only Disconnected means no network. Local, Site and Online all go on to the medium
        // check, so a link limited to the local network still counts as a connection.
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Disconnected:
            return {ConnectivityResult::none};
        case QNetworkInformation::Reachability::Unknown:
            return {ConnectivityResult::other};
        default:
            break;
        }
        if (info->supports(QNetworkInformation::Feature::TransportMedium)) {
            switch (info->transportMedium()) {
            case QNetworkInformation::TransportMedium::WiFi: return {ConnectivityResult::wifi};
            case QNetworkInformation::TransportMedium::Ethernet: return {ConnectivityResult::ethernet};
            case QNetworkInformation::TransportMedium::Cellular: return {ConnectivityResult::mobile};
            case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectivityResult::bluetooth};
            default: break;
            }
        }
        return interfaceKinds();
    }

    Listener m_listener;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

QString connectivityName(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::wifi: return QStringLiteral("wifi");
    case ConnectivityResult::mobile: return QStringLiteral("mobile");
    case ConnectivityResult::ethernet: return QStringLiteral("ethernet");
    case ConnectivityResult::bluetooth: return QStringLiteral("bluetooth");
    case ConnectivityResult::vpn: return QStringLiteral("vpn");
    case ConnectivityResult::none: return QStringLiteral("none");
    case ConnectivityResult::other: return QStringLiteral("other");
    }
    // Reached only by a value outside the enum; with no default label, compilers can warn when a
    // new enumerator is left out.
    return QString();
}

std::unique_ptr<ConnectivitySource> ConnectivitySource::createDefault()
{
    return std::make_unique<QtConnectivitySource>();
}

std::optional<QString> NetworkStateUtil::netText(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::wifi: return QStringLiteral("WiFi");
    case ConnectivityResult::mobile: return QStringLiteral("蜂窝移动网络");
    case ConnectivityResult::ethernet: return QStringLiteral("以太网");
    case ConnectivityResult::bluetooth: return QStringLiteral("蓝牙");
    case ConnectivityResult::vpn: return QStringLiteral("VPN");
    case ConnectivityResult::none: return QStringLiteral("无网络");
    case ConnectivityResult::other: break;
    }
    return std::nullopt;
}

QString NetworkStateUtil::interfaceLinkText()
{
    const ConnectivityResult kind = interfaceKinds().first();
    // Anything but wifi is shown as wired, including the `other` that interfaceKinds() returns
    // when it finds nothing.
    return netText(kind == ConnectivityResult::wifi ? kind : ConnectivityResult::ethernet).value_or(QString());
}

NetworkStateUtil &NetworkStateUtil::instance()
{
    Q_UNUSED(kNetworkStateUtilReset);
    auto &s = networkStateUtilSlot();
    if (!s) {
        s.reset(new NetworkStateUtil);
        // Started only once the instance is in place: the first report may come at once.
        auto factory = hooks().sourceFactory;
        s->m_source = factory ? factory() : ConnectivitySource::createDefault();
        // The listener holds a QPointer, so a report arriving after the instance is gone is
        // ignored. A report made inside start() comes before any caller has the reference, so its
        // signal finds no slots; read connected() for the starting state.
        QPointer<NetworkStateUtil> self(s.get());
        s->m_source->start([self](const QList<ConnectivityResult> &results) {
            if (self) self->onConnectivityChanged(results);
        });
    }
    return *s;
}

void NetworkStateUtil::setSourceFactory(SourceFactory factory)
{
    hooks().sourceFactory = std::move(factory);
}

void NetworkStateUtil::setContentVisibilitySync(SyncHook hook)
{
    hooks().contentVisibilitySync = std::move(hook);
}

NetworkStateUtil::NetworkStateUtil() : m_deviceNet(QStringLiteral("无网络")) {}

void NetworkStateUtil::onConnectivityChanged(const QList<ConnectivityResult> &results)
{
    // Text and last result follow the first entry, while the connected flag looks at the whole
    // list: {none, wifi} gives "无网络" and connected true. An empty list counts as none and not
    // connected.
    const ConnectivityResult primary = results.isEmpty() ? ConnectivityResult::none : results.first();
    if (const auto text = netText(primary)) m_deviceNet = *text;
    // m_lastResult starts as none, so the first report of a connection also counts as coming back
    // and runs the hook. This must be computed before the next line overwrites the old value.
    const bool cameBack = m_lastResult == ConnectivityResult::none && primary != ConnectivityResult::none;
    m_lastResult = primary;
    bool any = false;
    for (ConnectivityResult r : results) any = any || r != ConnectivityResult::none;
    // The first report always emits, as m_connected has no value yet; later ones emit only when
    // the flag flips, so wifi to ethernet is silent.
    const bool changed = !m_connected || *m_connected != any;
    m_connected = any;
    if (changed) Q_EMIT connectedChanged(any);

    if (cameBack) {
        // The hook is copied, so replacing it while it runs does not destroy the one being called.
        if (const auto hook = hooks().contentVisibilitySync) {
            const QString where = QStringLiteral("NetworkStateUtil.contentVisibilitySync");
            // Calling the hook can throw before there is a task to hand over; catching here keeps
            // that exception from travelling back into the source's report.
            try {
                core::spawnDetached(hook(), where);
            } catch (...) {
                core::reportUncaughtError(std::current_exception(), where);
            }
        }
    }
}
