/*
 * Holds the application's identity in one lazily created object that init() fills once. The
 * accessors all go through field(), which refuses to answer until init() has run.
 */
#include "utils/package_util.h"

#include "core/singletons.h"

#include <QCoreApplication>

#include <memory>
#include <stdexcept>

#ifndef SORVANTINE_VERSION
// Applies when the build defines no version. A replacement must also be a string literal, because
// QStringLiteral needs one.
#define SORVANTINE_VERSION "0.0.0"
#endif
#ifndef SORVANTINE_BUILD_NUMBER
#define SORVANTINE_BUILD_NUMBER "0"
#endif

namespace {
std::unique_ptr<PackageUtil> &packageUtilSlot()
{
    static std::unique_ptr<PackageUtil> instance;
    return instance;
}
} // namespace

PackageUtil &PackageUtil::instance()
{
    // The static registers the reset just once. An instance created after a reset is uninitialized
    // and needs init() again.
    static const bool registered = core::registerSingletonReset([] { packageUtilSlot().reset(); });
    Q_UNUSED(registered);
    auto &s = packageUtilSlot();
    if (!s) s = std::make_unique<PackageUtil>();
    return *s;
}

PackageInfo PackageUtil::platformPackageInfo()
{
    PackageInfo info;
    info.appName = QCoreApplication::applicationName();
    if (info.appName.isEmpty()) info.appName = QStringLiteral("Sorvantine");
    info.packageName = QStringLiteral("com.sorvantine.pc");
    info.version = QCoreApplication::applicationVersion();
    if (info.version.isEmpty()) info.version = QStringLiteral(SORVANTINE_VERSION);
    info.buildNumber = QStringLiteral(SORVANTINE_BUILD_NUMBER);
    return info;
}

QCoro::Task<> PackageUtil::init()
{
    // Inside a coroutine this exception is stored in the task and surfaces when the caller awaits
    // it.
    if (m_initialized) throw std::logic_error("PackageUtil 已初始化，包信息只能设置一次");
    m_info = platformPackageInfo();
    m_initialized = true;
    co_return;
}

// Returns a reference into m_info, so it must not be kept across a singleton reset.
const QString &PackageUtil::field(const QString &value) const
{
    if (!m_initialized) throw std::logic_error("PackageUtil 尚未初始化，不能读取包信息");
    return value;
}

const QString &PackageUtil::appName() const { return field(m_info.appName); }
const QString &PackageUtil::packageName() const { return field(m_info.packageName); }
const QString &PackageUtil::version() const { return field(m_info.version); }
const QString &PackageUtil::buildNumber() const { return field(m_info.buildNumber); }
