#pragma once

// What network connection the device has: the network type text the HTTP client
// sends ("X-DEVICE-NET") and whether any connection is up.
//
// Created on first use (at start-up) and listening for the rest of the process. When
// the primary connection comes back after none, a content-visibility sync is
// scheduled through the hook the sync subsystem installs.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class ConnectivityResult { wifi, mobile, ethernet, bluetooth, vpn, none, other };
QString connectivityName(ConnectivityResult result);

// A platform's connectivity reports: each change is a list of connection kinds, the
// primary one first.
class ConnectivitySource {
public:
    using Listener = std::function<void(const QList<ConnectivityResult> &)>;
    virtual ~ConnectivitySource() = default;
    // Starts reporting to `listener` (possibly at once with the current state).
    virtual void start(Listener listener) = 0;

    // The platform's source, over QNetworkInformation. Without a backend it reports
    // one unknown-kind connection and says so in the log.
    static std::unique_ptr<ConnectivitySource> createDefault();
};

class NetworkStateUtil : public QObject {
    Q_OBJECT

public:
    using SourceFactory = std::function<std::unique_ptr<ConnectivitySource>()>;
    using SyncHook = std::function<QCoro::Task<>()>;

    static NetworkStateUtil &instance();

    // The source the next created instance listens to (nullptr: the platform's).
    static void setSourceFactory(SourceFactory factory);
    // What runs when the connection comes back (the content-visibility sync).
    static void setContentVisibilitySync(SyncHook hook);

    // The primary result last seen; `none` at start.
    ConnectivityResult lastResult() const { return m_lastResult; }
    // The network type text; "无网络" at start.
    const QString &deviceNet() const { return m_deviceNet; }
    // Whether any reported connection is not `none`; no value until the first report.
    std::optional<bool> connected() const { return m_connected; }

    // The text for a primary result; nothing for kinds that keep the previous text.
    static std::optional<QString> netText(ConnectivityResult result);
    // The text of the link the machine's interfaces show: wired before wireless, and
    // wired when none can be told (a desktop's usual link). For a connection whose
    // kind nobody reported.
    static QString interfaceLinkText();

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    NetworkStateUtil();
    void onConnectivityChanged(const QList<ConnectivityResult> &results);

    ConnectivityResult m_lastResult = ConnectivityResult::none;
    QString m_deviceNet;
    std::optional<bool> m_connected;
    std::unique_ptr<ConnectivitySource> m_source;
};
