#include "platform/third_auth_module.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/account/third_auth_browser.h"
#include "utils/log_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>
#include <optional>

namespace {

// Loads the module the first time a screen asks for it, not at start-up: the web
// engine is large and most sessions never open its window. The library is read in a
// worker (the dynamic loader takes a tenth of a second or more for it), so asking
// never holds the UI thread; the platform object is made on the UI thread after.
class LazyThirdAuthPlatform final : public ThirdAuthPlatform,
                                    public std::enable_shared_from_this<LazyThirdAuthPlatform> {
public:
    explicit LazyThirdAuthPlatform(QString path) : m_path(std::move(path)) {}

    QCoro::Task<bool> isAvailable() override
    {
        auto self = shared_from_this();
        QCoro::Task<ThirdAuthPlatform *> loading = self->loadInWorker();
        ThirdAuthPlatform *loaded = co_await std::move(loading);
        if (!loaded) co_return false;
        QCoro::Task<bool> asking = loaded->isAvailable();
        const bool answer = co_await asking;
        co_return answer;
    }

    std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) override
    {
        // The screens ask for availability first; a window asked for before that (or
        // while the worker still reads) loads here.
        ThirdAuthPlatform *loaded = m_tried ? m_platform.get() : finishLoad(readLibrary(m_path));
        return loaded ? loaded->createWindow(options) : nullptr;
    }

private:
    // The library read and its entry found; null when either failed (logged).
    static QLibrary *readLibrary(const QString &path)
    {
        auto *library = new QLibrary(path);
        if (!library->load()) {
            delete library;
            return nullptr;
        }
        return library;
    }

    // On the UI thread: the platform object of a read library (or none).
    ThirdAuthPlatform *finishLoad(QLibrary *library)
    {
        if (m_tried) {
            // Another path finished first; this reading only added a reference.
            if (library) {
                library->unload();
                delete library;
            }
            return m_platform.get();
        }
        m_tried = true;
        if (!library) {
            LogUtil::i(QStringLiteral("web-view module not available"));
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
        // The library stays loaded for the rest of the run: the platform object lives in it.
        LogUtil::i(QStringLiteral("web-view module loaded"));
        m_platform.reset(platform);
        return platform;
    }

    QCoro::Task<ThirdAuthPlatform *> loadInWorker()
    {
        auto self = shared_from_this();
        if (self->m_tried) co_return self->m_platform.get();
        if (self->m_loading) {
            const core::Completer<void> running = *self->m_loading;
            co_await running;
            co_return self->m_platform.get();
        }
        const core::Completer<void> done;
        self->m_loading = done;
        QLibrary *library = nullptr;
        const QString path = self->m_path;
        try {
            QCoro::Task<void> reading =
                core::runInWorker([path, &library] { library = readLibrary(path); }, "ThirdAuthModule.load");
            co_await std::move(reading);
        } catch (...) {
            library = nullptr;
        }
        ThirdAuthPlatform *platform = self->finishLoad(library);
        self->m_loading.reset();
        auto finished = done;
        finished.complete();
        co_return platform;
    }

    QString m_path;
    bool m_tried = false;
    std::optional<core::Completer<void>> m_loading;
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
