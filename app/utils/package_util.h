#pragma once

// What the application is: its name, package identifier, version and build number.
// Each field is set once, by init(), from the platform's package information; reading
// one before init() is a programming error.

#include <QCoro/QCoroTask>
#include <QString>

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

class PackageUtil {
public:
    static PackageUtil &instance();

    // Reads the platform's package information. A second call fails (std::logic_error).
    QCoro::Task<> init();
    bool isInitialized() const { return m_initialized; }

    const QString &appName() const;
    const QString &packageName() const;
    const QString &version() const;
    const QString &buildNumber() const;

    // The package information of this build: the application object's name (or
    // "Sorvantine" when it has none) and the version and build number compiled in.
    static PackageInfo platformPackageInfo();

private:
    const QString &field(const QString &value) const;

    bool m_initialized = false;
    PackageInfo m_info;
};
