#include "platform/third_auth_module.h"

#include "data/account/third_auth_browser.h"
#include "utils/log_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

bool ThirdAuthModule::install(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    // The library stays loaded for the rest of the run: the platform object lives in it.
    auto *library = new QLibrary(QDir(dir).filePath(QString::fromLatin1(kLibraryName)));
    if (!library->load()) {
        LogUtil::i(QStringLiteral("web-view module not available"));
        delete library;
        return false;
    }
    using Entry = ThirdAuthPlatform *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(kEntryName));
    ThirdAuthPlatform *platform = entry ? entry() : nullptr;
    if (!platform) {
        LogUtil::w(QStringLiteral("web-view module has no platform entry"));
        library->unload();
        delete library;
        return false;
    }
    ThirdAuthPlatform::setInstance(std::shared_ptr<ThirdAuthPlatform>(platform));
    LogUtil::i(QStringLiteral("web-view module loaded"));
    return true;
}
