/*
 * Turns the exception of a failed start-up step into a reason text and a folder, and hands both to
 * a presenter that can be swapped. The exception is rethrown so that its type picks the wording,
 * and a failure that yields no folder falls back to the application's data folder. The presenter
 * lives in one function-local static shared by the display call and the setter.
 */
#include "main/startup_failure_notice.h"

#include "core/async.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

namespace appmain {

namespace {

std::function<void(const channel::StartupFailure &)> &presenter()
{
    static std::function<void(const channel::StartupFailure &)> show = channel::showStartupFailure;
    return show;
}

// Read without creating anything: the folder may be what failed.
QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The nearest folder of `path` that exists: a file names its folder, a folder that
// could not be created names its parent.
QString existingFolderOf(const QString &path)
{
    QFileInfo info(path);
    // A path that is itself a folder is returned as it stands. Otherwise absoluteDir() drops the
    // last component, so a missing "/data/hive" becomes "/data" when that exists.
    if (info.isDir()) return info.absoluteFilePath();
    QDir dir = info.absoluteDir();
    while (!dir.exists() && !dir.isRoot()) {
        if (!dir.cdUp()) break;
    }
    return dir.absolutePath();
}

} // namespace

channel::StartupFailure describeStartupFailure(const QString &step, std::exception_ptr error)
{
    channel::StartupFailure failure;
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test. The next line is
        // reached only for a null `error`, and names just the step.
        if (error) std::rethrow_exception(error);
        failure.reason = QStringLiteral("启动步骤 %1 失败").arg(step);
    } catch (const FileSystemError &e) {
        failure.reason = e.osError().isEmpty() ? e.message()
                                               : QStringLiteral("%1（%2）").arg(e.message(), e.osError());
        if (!e.path().isEmpty()) failure.folder = existingFolderOf(e.path());
    } catch (const HiveError &e) {
        failure.reason = e.message();
        const QString hive = dataFolder() + QLatin1Char('/') + QLatin1String(FileUtil::kHiveFolder);
        failure.folder = existingFolderOf(hive);
    } catch (...) {
        failure.reason = QStringLiteral("启动步骤 %1 失败：%2").arg(step, core::describeException(std::current_exception()));
    }
    if (failure.folder.isEmpty()) failure.folder = dataFolder();
    return failure;
}

void showStartupFailure(const QString &step, std::exception_ptr error)
{
    presenter()(describeStartupFailure(step, error));
}

void setStartupFailurePresenter(std::function<void(const channel::StartupFailure &)> show)
{
    // Calling an empty std::function throws, so an empty argument puts the default back. The
    // explicit type gives both branches of the conditional the same type.
    presenter() = show ? std::move(show) : std::function<void(const channel::StartupFailure &)>(channel::showStartupFailure);
}

} // namespace appmain
