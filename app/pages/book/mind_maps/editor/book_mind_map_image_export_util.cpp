/*
 * Renders the open mind map to PNG bytes, asks for a path and writes the bytes there, with a
 * loading indicator during the rendering only. The coroutine save drives the rest:
 * suggestedFileName and fileTypes feed the dialog, and writeFile does the disk work. Failures of
 * any of these steps meet in one place at the end, where they become a toast.
 */
#include "pages/book/mind_maps/editor/book_mind_map_image_export_util.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "mind_map_engine/rendering/image_exporter.h"
#include "mind_map_engine/widgets/mind_map_controller.h"
#include "utils/book_io/book_file_name_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QSaveFile>

namespace {

// Chooses the toast at the end of save; none means there is nothing to report.
enum class ExportFailure { none, tooLarge, notReady, other };

} // namespace

QString BookMindMapImageExportUtil::suggestedFileName(const QString &title)
{
    // Counting code points keeps a surrogate pair whole: a title of 25 emoji, 50 UTF-16 units, is
    // cut to 20 emoji, 40 units.
    const QList<uint> codePoints = title.toUcs4();
    const QString head = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                                           std::min<qsizetype>(codePoints.size(), 20));
    return BookFileNameUtil::sanitize(head, QStringLiteral("脑图")) + QStringLiteral(".png");
}

QList<FileTypeGroup> BookMindMapImageExportUtil::fileTypes()
{
    return {FileTypeGroup{QStringLiteral("PNG 图片"), {QStringLiteral("png")}, {QStringLiteral("image/png")}}};
}

std::optional<QString> BookMindMapImageExportUtil::writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place of the target on commit, so each
    // early return leaves an existing picture untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A partial write and the error result -1 both differ from the size.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

QCoro::Task<> BookMindMapImageExportUtil::save(mind_map::MindMapController &controller, std::function<bool()> isCurrent,
                                               QString title)
{
    if (!isCurrent()) co_return;
    bool loadingShown = false;
    // The catch blocks only record what happened, since C++ does not allow co_await inside a
    // handler; the waiting and the toasts follow after them.
    ExportFailure failure = ExportFailure::none;
    QString failureText;
    try {
        QCoro::Task<> showing = HUDUtil::showLoading(QStringLiteral("正在生成图片"), HUDUtil::kDefaultLoadingMs, true);
        // Set before the wait, so an exception while the indicator is appearing still leads to its
        // dismissal below.
        loadingShown = true;
        co_await std::move(showing);
        if (!isCurrent()) {
            QCoro::Task<> closing = HUDUtil::dismiss();
            co_await std::move(closing);
            co_return;
        }
        // The last use of the controller, which is held by reference; the check just before it
        // covers the wait for the indicator.
        QFuture<QByteArray> rendering = controller.exportToPng();
        const QByteArray bytes = co_await core::laterTurn(rendering);
        QCoro::Task<> closing = HUDUtil::dismiss();
        co_await std::move(closing);
        // Cleared only after the dismissal has finished; if that throws, it is tried once more
        // below.
        loadingShown = false;
        if (!isCurrent()) co_return;
        QCoro::Task<std::optional<QString>> asking =
            FileDialogService::instance().getSaveLocation(suggestedFileName(title), fileTypes());
        const std::optional<QString> path = co_await std::move(asking);
        if (!path || path->isEmpty() || !isCurrent()) co_return;
        // Joins the catch-all path, so the error text goes to the log and the toast stays general.
        if (const auto error = writeFile(*path, bytes)) throw std::runtime_error(error->toStdString());
        QCoro::Task<> saved = HUDUtil::showToast(QStringLiteral("图片已保存"));
        core::spawnDetached(std::move(saved), QStringLiteral("BookMindMapImageExportUtil.toast"));
    } catch (const mind_map::MindMapImageTooLargeException &) {
        failure = ExportFailure::tooLarge;
    } catch (const mind_map::MindMapImageNotReadyException &) {
        failure = ExportFailure::notReady;
    } catch (...) {
        failure = ExportFailure::other;
        failureText = core::describeException(std::current_exception());
    }
    if (failure == ExportFailure::none) co_return;
    if (loadingShown) {
        QCoro::Task<> closing = HUDUtil::dismiss();
        co_await std::move(closing);
    }
    QString message;
    switch (failure) {
    case ExportFailure::tooLarge:
        message = QStringLiteral("脑图展开后过大，暂时无法保存为单张图片，请精简内容或拆分脑图后重试");
        break;
    case ExportFailure::notReady: message = QStringLiteral("脑图中的图片尚未加载完成，请稍后重试"); break;
    default:
        LogUtil::e(QStringLiteral("导出脑图图片失败: ") + failureText);
        message = QStringLiteral("图片保存失败，请稍后重试");
        break;
    }
    QCoro::Task<> toast = HUDUtil::showToast(message);
    core::spawnDetached(std::move(toast), QStringLiteral("BookMindMapImageExportUtil.toast"));
}
