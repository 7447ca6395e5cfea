#include "platform/third_auth_module.h"

#include "data/account/third_auth_browser.h"
#include "utils/log_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

// Loads the module the first time a screen asks for it, not at start-up: the web
// engine is large and most sessions never open its window.
class LazyThirdAuthPlatform final : public ThirdAuthPlatform {
public:
    explicit LazyThirdAuthPlatform(QString path) : m_path(std::move(path)) {}

    QCoro::Task<bool> isAvailable() override
    {
        ThirdAuthPlatform *loaded = load();
        if (!loaded) co_return false;
        QCoro::Task<bool> asking = loaded->isAvailable();
        const bool answer = co_await asking;
        co_return answer;
    }

    std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) override
    {
        ThirdAuthPlatform *loaded = load();
        return loaded ? loaded->createWindow(options) : nullptr;
    }

private:
    ThirdAuthPlatform *load()
    {
        if (m_tried) return m_platform.get();
        m_tried = true;
        // The library stays loaded for the rest of the run: the platform object lives in it.
        auto *library = new QLibrary(m_path);
        if (!library->load()) {
            LogUtil::i(QStringLiteral("web-view module not available"));
            delete library;
            return nullptr;
        }
        using Entry = ThirdAuthPlatform *(*)();
        const auto entry = reinterpret_cast<Entry>(library->resolve(ThirdAuthModule::kEntryName));
        ThirdAuthPlatform *platform = entry ? entry() : nullptr;
        if (!platform) {
            LogUtil::w(QStringLiteral("web-view module has no platform entry"));
            library->unload();
            delete library;
            return nullptr;
        }
        LogUtil::i(QStringLiteral("web-view module loaded"));
        m_platform.reset(platform);
        return platform;
    }

    QString m_path;
    bool m_tried = false;
    std::unique_ptr<ThirdAuthPlatform> m_platform;
};

} // namespace

bool ThirdAuthModule::install(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    const QString path = QDir(dir).filePath(QStringLiteral("lib%1.so").arg(QString::fromLatin1(kLibraryName)));
    if (!QFileInfo::exists(path)) return false;
    ThirdAuthPlatform::setInstance(std::make_shared<LazyThirdAuthPlatform>(path));
    return true;
}
