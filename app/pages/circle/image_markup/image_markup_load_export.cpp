// Loading the image markup editor's picture and producing its result file.

#include "pages/circle/image_markup/image_markup_document.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/http/image_cache_util.h"
#include "pages/circle/image_markup/image_markup_painting.h"
#include "utils/durable_file.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

using namespace imagemarkup;

namespace {

// What the picture's file gave: its bytes, or a refusal decided from its header before
// the rest of it was read.
struct ImageMarkupFileRead {
    QByteArray bytes;
    bool unsupported = false;
    bool tooLarge = false;
};

ImageMarkupFileRead readImageMarkupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("图片文件读取失败");
    const qint64 length = file.size();
    QByteArray head = file.read(std::min(length, ImageCompressUtil::kHeaderReadLimit));
    if (file.error() != QFileDevice::NoError) throw std::runtime_error("图片文件读取失败");
    ImageMarkupFileRead read;
    // The header decides first: a picture the editor refuses is never read whole.
    if (const auto metadata = ImageCompressUtil::readImageMetadata(head)) {
        if (metadata->format != ImageFileFormat::jpeg && metadata->format != ImageFileFormat::png) {
            read.unsupported = true;
            return read;
        }
        if (metadata->width() > 0 && metadata->height() > 0
            && !ImageCompressUtil::isWithinDesktopEditorBudget(metadata->size())) {
            read.tooLarge = true;
            return read;
        }
    }
    if (length > ImageMarkupDocument::kMaxSourceFileBytes) {
        read.tooLarge = true;
        return read;
    }
    // The rest, never past the cap (the file may have grown since it was measured).
    QByteArray rest = file.read(ImageMarkupDocument::kMaxSourceFileBytes + 1 - head.size());
    if (file.error() != QFileDevice::NoError) throw std::runtime_error("图片文件读取失败");
    if (head.size() + rest.size() > ImageMarkupDocument::kMaxSourceFileBytes) {
        read.tooLarge = true;
        return read;
    }
    read.bytes = head + rest;
    return read;
}

} // namespace

QCoro::Task<bool> ImageMarkupDocument::loadImage(std::optional<QString> file, QString imageKey)
{
    auto self = shared_from_this();
    enum class Refusal { none, unsupported, tooLarge, failed } refusal = Refusal::none;
    QString error;
    try {
        QByteArray bytes;
        if (file) {
            const QString path = *file;
            ImageMarkupFileRead read;
            auto work = [&read, path] { read = readImageMarkupFile(path); };
            auto task = core::runInWorker(work, "image_markup.read");
            co_await std::move(task);
            if (read.unsupported) throw ImageMarkupUnsupportedFormatError();
            if (read.tooLarge) throw ImageMarkupImageTooLargeError();
            bytes = std::move(read.bytes);
        } else {
            if (imageKey.trimmed().isEmpty()) throw std::runtime_error("图片地址为空");
            auto task = ImageCacheUtil::getBytes(imageKey);
            bytes = co_await std::move(task);
        }
        if (!m_open) co_return false;
        const auto metadata = ImageCompressUtil::readImageMetadata(bytes);
        if (metadata && metadata->format != ImageFileFormat::jpeg && metadata->format != ImageFileFormat::png)
            throw ImageMarkupUnsupportedFormatError();
        if (!metadata || metadata->width() <= 0 || metadata->height() <= 0)
            throw std::runtime_error("无法识别图片格式");
        if (!ImageCompressUtil::isWithinDesktopEditorBudget(metadata->size())) throw ImageMarkupImageTooLargeError();
        LogUtil::d(QStringLiteral("图片编辑器加载 source=%1x%2, bytes=%3")
                       .arg(metadata->width())
                       .arg(metadata->height())
                       .arg(bytes.size()));
        auto install = setSourceBytes(bytes, true);
        co_await std::move(install);
        if (!m_open) co_return false;
        m_state.loading = false;
        notify();
        co_return true;
    } catch (const ImageMarkupUnsupportedFormatError &) {
        refusal = Refusal::unsupported;
        error = core::describeException(std::current_exception());
    } catch (const ImageMarkupImageTooLargeError &) {
        refusal = Refusal::tooLarge;
        error = core::describeException(std::current_exception());
    } catch (...) {
        refusal = Refusal::failed;
        error = core::describeException(std::current_exception());
    }
    switch (refusal) {
    case Refusal::unsupported:
        LogUtil::d(QStringLiteral("图片编辑器拒绝加载：") + error);
        toast(QStringLiteral("动图或 WebP 图片可直接发布，暂不支持编辑"));
        break;
    case Refusal::tooLarge:
        LogUtil::d(QStringLiteral("图片编辑器拒绝加载：") + error);
        toast(QStringLiteral("该图片尺寸较大，可直接发布；为避免编辑时闪退，当前暂不支持编辑原图"));
        break;
    default:
        LogUtil::w(QStringLiteral("图片编辑器加载失败：") + error + QLatin1Char('\n'));
        toast(QStringLiteral("图片加载失败"));
        break;
    }
    co_return false;
}

QImage ImageMarkupDocument::exportImage() const
{
    return renderMarkedUpImage(m_state.sourceImage, m_state.mosaicImage, m_state.strokes, m_state.mosaicStrokes,
                               m_state.textLayers);
}

QByteArray ImageMarkupDocument::exportBytes() const
{
    const QImage image = exportImage();
    return encodePng(image);
}

QCoro::Task<std::optional<QString>> ImageMarkupDocument::complete()
{
    if (m_state.exporting || m_state.processing || m_state.sourceImage.isNull()) co_return std::nullopt;
    auto self = shared_from_this();
    m_state.exporting = true;
    notify();
    {
        auto loading = HUDUtil::showLoading(QStringLiteral("生成图片中"));
        co_await std::move(loading);
    }
    std::optional<QString> result;
    bool jpegFailed = false;
    try {
        // What the worker renders: copies of the document as it is now (the rasters are
        // shared read-only).
        const QImage image = m_state.sourceImage;
        const QImage mosaic = m_state.mosaicImage;
        const auto strokes = copyStrokes(m_state.strokes);
        const auto mosaicStrokes = copyStrokes(m_state.mosaicStrokes);
        const QList<ImageMarkupTextLayer> labels(m_state.textLayers.cbegin(), m_state.textLayers.cend());
        // Where the result goes: "image_markup/image_markup_<id>.jpg" of the temporary
        // directory (the name ends in ".jpg" even when PNG bytes are saved; the receiver
        // tells the format from the bytes).
        const QString relative = QStringLiteral("image_markup/image_markup_") + IDUtil::getId() + QStringLiteral(".jpg");
        const QString path = FileUtil::absolutePathFromSandBox(relative, DirectoryType::temporary);
        // JPEG straight from the rendered raster: the same picture as encoding PNG,
        // decoding it and encoding JPEG, without the two extra passes. The file is written
        // in the worker as well: a large picture's write and flush would stall the window.
        auto work = [&jpegFailed, image, mosaic, strokes, mosaicStrokes, labels, path] {
            const QImage out = renderMarkedUpImage(image, mosaic, strokes, mosaicStrokes, labels);
            if (out.isNull()) throw std::runtime_error("图片生成失败");
            QByteArray bytes;
            if (auto jpeg = ImageCompressUtil::encodeJpegNow(out, 84)) {
                bytes = std::move(*jpeg);
            } else {
                jpegFailed = true;
                bytes = encodePng(out);
            }
            ensureStorageDirectory(QFileInfo(path).absolutePath());
            DurableFile file(path);
            file.write(bytes.constData(), bytes.size());
            file.commit();
        };
        auto render = core::runInWorker(work, "image_markup.export");
        co_await std::move(render);
        if (jpegFailed) LogUtil::w(QStringLiteral("图片压缩失败：JPEG 编码无结果\n"));
        if (!m_open) {
            // Nobody receives the file of an editor that closed meanwhile.
            QFile::remove(path);
            throw std::runtime_error("图片编辑器已关闭");
        }
        result = path;
    } catch (...) {
        result.reset();
    }
    {
        auto dismiss = HUDUtil::dismiss();
        co_await std::move(dismiss);
    }
    if (!result && m_open) {
        toast(QStringLiteral("图片生成失败"));
        m_state.exporting = false;
        notify();
    }
    co_return result;
}
