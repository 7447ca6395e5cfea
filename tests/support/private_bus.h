#pragma once

// A D-Bus session bus of the test's own (a dbus-daemon started for it) that lives as
// long as the object. `address` stays empty when dbus-daemon is not installed.

#include <QProcess>
#include <QString>

namespace testenv {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address;

private:
    QProcess m_process;
};

} // namespace testenv
