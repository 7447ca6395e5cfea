/*
 * Takes a local picture from the file dialog to the selected editor background, in two halves
 * joined by the crop dialog. selectDiyBgImage chooses and reads the file and opens the dialog; its
 * callback starts addCroppedDiyBgImage, which saves the result and registers it with the shared
 * EditorConfigLogic. Reading, the file types and the dialog are helpers without object state. The
 * coroutines that use the object hold a shared pointer to it across their waits, so it must be
 * owned by a std::shared_ptr.
 */
#include "pages/book/appearance/editor_background_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/appearance/editor_background_color_sampler.h"
#include "platform/file_dialog_service.h"
#include "utils/file_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"
#include "widget/image/image_crop_dialogs.h"

#include <QFileInfo>

namespace {

// A picture file larger than this is no background picture (and is not read whole).
constexpr qint64 kDiyBgMaxFileBytes = 64LL * 1024 * 1024;

// The text is taken by value because the toast is also spawned detached, after which the caller's
// string may be gone.
QCoro::Task<> diyBgToast(QString text)
{
    QCoro::Task<> toast = HUDUtil::showToast(std::move(text));
    co_await std::move(toast);
}

} // namespace

EditorBackgroundLogic::EditorBackgroundLogic(std::shared_ptr<EditorConfigLogic> config) : m_config(std::move(config)) {}

QCoro::Task<std::optional<QByteArray>> EditorBackgroundLogic::readPictureForCrop(QString path)
{
    // From here on a std::exception only marks the picture unreadable, so control still reaches
    // the dismissal that closes this indicator.
    QCoro::Task<> loading = HUDUtil::showLoading();
    co_await std::move(loading);
    QByteArray bytes;
    std::optional<QByteArray> recompressed;
    bool readable = false;
    try {
        // The size is asked of the file system first, so an oversized file is not loaded into
        // memory; it ends as unreadable, like an empty one.
        if (QFileInfo(path).size() <= kDiyBgMaxFileBytes) {
            QCoro::Task<QByteArray> read = ImageUtil::readFileBytes(path);
            bytes = co_await std::move(read);
            readable = !bytes.isEmpty();
        }
        if (readable) {
            QCoro::Task<std::optional<QByteArray>> compress = ImageCompressUtil::tryCompressJpgInQueue(bytes);
            recompressed = co_await std::move(compress);
        }
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("背景图片读取失败: ") + QString::fromUtf8(error.what()));
        readable = false;
    }
    // A picture that the recompression could not decode is checked once more before
    // the crop dialog gets it: bytes that decode nowhere are refused here.
    if (readable && !recompressed) readable = EditorBackgroundColorSampler::decodeBounded(bytes, 1024 * 1024).has_value();
    QCoro::Task<> dismiss = HUDUtil::dismiss();
    co_await std::move(dismiss);
    if (!readable) co_return std::nullopt;
    // Without a recompressed copy the original bytes go on, having passed the decode check above.
    co_return recompressed.value_or(bytes);
}

QList<FileTypeGroup> EditorBackgroundLogic::pictureFileGroups()
{
    QList<FileTypeGroup> groups;
    groups.append(FileTypeGroup{QStringLiteral("image"), {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")}});
    return groups;
}

void EditorBackgroundLogic::openCropDialog(QByteArray bytes, std::function<void(const QByteArray &)> onResult)
{
    ImageFreeCropDialog dialog;
    dialog.bytes = std::move(bytes);
    dialog.onResult = std::move(onResult);
    dialog.show();
}

QCoro::Task<> EditorBackgroundLogic::selectDiyBgImage()
{
    // Keeps the object alive while the coroutine is suspended.
    auto self = shared_from_this();
    if (m_config->diyBgImageNameList().size() >= EditorConfigLogic::kMaxDiyBgImages) {
        core::spawnDetached(diyBgToast(diyLimitText()), QStringLiteral("EditorBackgroundLogic.limit"));
        co_return;
    }
    QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(pictureFileGroups());
    const std::optional<QString> path = co_await std::move(choose);
    if (!path) co_return;

    QCoro::Task<std::optional<QByteArray>> read = readPictureForCrop(*path);
    std::optional<QByteArray> cropInput = co_await std::move(read);
    if (!cropInput) {
        core::spawnDetached(diyBgToast(ImageCompressUtil::unrecognisedText()), QStringLiteral("EditorBackgroundLogic.read"));
        co_return;
    }
    // The dialog's callback holds no ownership: if the logic is gone by the time the author
    // confirms the crop, the result is dropped.
    std::weak_ptr<EditorBackgroundLogic> weak = self;
    openCropDialog(std::move(*cropInput), [weak](const QByteArray &cropped) {
        if (auto logic = weak.lock())
            core::spawnDetached(logic->addCroppedDiyBgImage(cropped), QStringLiteral("EditorBackgroundLogic.add"));
    });
}

QCoro::Task<> EditorBackgroundLogic::addCroppedDiyBgImage(QByteArray cropped)
{
    auto self = shared_from_this();
    // Counted again because the list may have grown while the dialogs were open.
    if (m_config->diyBgImageNameList().size() >= EditorConfigLogic::kMaxDiyBgImages) {
        QCoro::Task<> toast = diyBgToast(diyLimitText());
        co_await std::move(toast);
        co_return;
    }
    const QString name =
        QStringLiteral("background_%1.png").arg(core::Clock::instance().nowMs());
    QString path;
    try {
        QCoro::Task<QString> save = FileUtil::saveFileToSandBox(cropped, name, EditorConfigLogic::diyBgImageFolder());
        path = co_await std::move(save);
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("背景图片保存失败: ") + QString::fromUtf8(error.what()));
    }
    // Covers both a save that threw, where the path was never assigned, and one that returned no
    // path.
    if (path.isEmpty()) {
        QCoro::Task<> toast = diyBgToast(saveFailedText());
        co_await std::move(toast);
        co_return;
    }
    // The base colour is computed and cached before the picture is added and selected, so those
    // changes wait for the sampling to end.
    QCoro::Task<> sample = m_config->cacheBackgroundBaseColor(2, cropped, path);
    co_await std::move(sample);
    m_config->addDiyBgImage(path);
    m_config->setBgType(2);
    // Must follow addDiyBgImage, as the index is that of the last entry: with four pictures after
    // adding, it is 3.
    m_config->setBgIndex(int(m_config->diyBgImageNameList().size()) - 1);
}
