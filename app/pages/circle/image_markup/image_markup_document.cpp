/*
 * Holds the state of one picture being edited and carries out the steps that change its pixels:
 * loading, crop, rotation, undo and the scaled copy for display. Slow pixel work runs in a worker
 * inside a coroutine, which then resumes, checks m_open and installs the result, so m_state is not
 * touched by the worker. Crop and rotation save a source step in the history before they replace
 * the picture; undo takes steps from the end of that history. The processing flag keeps crop,
 * rotation and undo from overlapping, and notify() tells the view after a change.
 */
#include "pages/circle/image_markup/image_markup_document.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "pages/circle/image_markup/image_markup_geometry.h"
#include "utils/image/image_decode.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTransform>

#include <algorithm>
#include <utility>
#include <stdexcept>

using namespace imagemarkup;

namespace {

QString errorText(std::exception_ptr error)
{
    return core::describeException(error) + QLatin1Char('\n');
}

// Gives the history entry a list of its own, so later additions and removals in the live list do
// not reach it.
QList<ImageMarkupTextLayer> copyLayers(const QList<ImageMarkupTextLayer> &layers)
{
    return QList<ImageMarkupTextLayer>(layers.cbegin(), layers.cend());
}

// Rasters of a large picture take a noticeable time to hand back to the system (tens of
// megabytes unmapped): the last references are dropped in a worker, not on the UI thread.
struct Released {
    QImage first;
    QImage second;
    std::optional<QByteArray> bytes;
    QList<ImageMarkupHistoryEntryPtr> history;
};

// Takes over the last references the caller has moved out of the state. The worker empties the
// struct itself, so it no longer matters on which thread the shared pointer goes away. Pixels that
// another QImage still shares stay alive.
void releaseInWorker(std::shared_ptr<Released> released)
{
    auto work = [released] { *released = Released{}; };
    core::spawnDetached(core::runInWorker(work, "image_markup.release"), QStringLiteral("ImageMarkupDocument.release"));
}

} // namespace

QSizeF ImageMarkupState::imageSize() const
{
    if (sourceImage.isNull()) return QSizeF(0, 0);
    return QSizeF(sourceImage.width(), sourceImage.height());
}

// Documents are made through a shared pointer because the coroutines call shared_from_this() to
// stay alive across their awaits.
std::shared_ptr<ImageMarkupDocument> ImageMarkupDocument::create(Hooks hooks)
{
    return std::shared_ptr<ImageMarkupDocument>(new ImageMarkupDocument(std::move(hooks)));
}

std::shared_ptr<ImageMarkupDocument> ImageMarkupDocument::create()
{
    return create(Hooks{});
}

ImageMarkupDocument::ImageMarkupDocument(Hooks hooks) : m_hooks(std::move(hooks)) {}

void ImageMarkupDocument::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
}

// Silent once dispose() has cleared m_open, so work that finishes late does not call back into a
// closed view.
void ImageMarkupDocument::notify()
{
    if (m_open && m_hooks.changed) m_hooks.changed();
}

void ImageMarkupDocument::toast(const QString &message)
{
    if (m_hooks.toast) {
        m_hooks.toast(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("ImageMarkupDocument.toast"));
}

// Returns the source scaled to the shown size, or a null image when there is no such copy. The
// first request for a size starts a worker and returns null; when the copy is ready, notify()
// brings a repaint that finds it here. Called from painting, so it must not scale in place.
QImage ImageMarkupDocument::displayImage(QSize size)
{
    const QImage &source = m_state.sourceImage;
    if (source.isNull() || size.isEmpty()) return {};
    // The cache key belongs to the pixels, so a copy made from an earlier picture does not match
    // after a crop or rotation.
    if (m_displayKey == source.cacheKey() && m_displaySize == size) return m_display;
    // A copy is worth making when it has fewer pixels than the source: 800 × 600 from 4000 × 3000
    // is built, 900 × 600 from 600 × 400 is not. The 64-bit products avoid overflow with large
    // pictures.
    if (size.width() * qint64(size.height()) >= qint64(source.width()) * source.height()) return {};
    // Repaints while the worker runs ask for the same key and size again; remembering the request
    // keeps them from starting more workers.
    if (m_pendingDisplayKey != source.cacheKey() || m_pendingDisplaySize != size) {
        m_pendingDisplayKey = source.cacheKey();
        m_pendingDisplaySize = size;
        core::spawnDetached(buildDisplayImage(source, size), QStringLiteral("ImageMarkupDocument.displayImage"));
    }
    return {};
}

QCoro::Task<> ImageMarkupDocument::buildDisplayImage(QImage source, QSize size)
{
    auto self = shared_from_this();
    QImage scaled;
    auto work = [&scaled, source, size] {
        scaled = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    auto task = core::runInWorker(work, "image_markup.display");
    co_await std::move(task);
    // A newer size or image was asked for meanwhile: that request's result counts.
    if (!m_open || m_pendingDisplayKey != source.cacheKey() || m_pendingDisplaySize != size) co_return;
    // The picture may have been replaced while no new display request was made, so the pending key
    // alone does not prove the copy is current.
    if (m_state.sourceImage.cacheKey() != source.cacheKey()) co_return;
    m_display = std::move(scaled);
    m_displayKey = source.cacheKey();
    m_displaySize = size;
    notify();
}

// Closes the document: m_open goes first, so coroutines still waiting give up when they resume.
// The large images, the encoded bytes and the history are moved out and freed in a worker.
void ImageMarkupDocument::dispose()
{
    m_open = false;
    auto released = std::make_shared<Released>();
    released->first = std::exchange(m_state.sourceImage, QImage());
    released->second = std::exchange(m_display, QImage());
    released->bytes = std::exchange(m_state.sourceBytes, std::nullopt);
    released->history = std::exchange(m_state.history, {});
    m_state.mosaicImage = QImage();
    m_state.currentStroke.reset();
    releaseInWorker(std::move(released));
}

// Shrinks the picture to a 24th in each direction, with at least one pixel per side: 1200 × 800
// becomes 50 × 33, and a side of 10 becomes 1 instead of 0.
QImage ImageMarkupDocument::buildMosaicImage(const QImage &image)
{
    if (image.isNull()) return {};
    const int w = std::max(1, image.width() / 24);
    const int h = std::max(1, image.height() / 24);
    // A smooth scale averages each block, which hides what it covers at least as well as
    // a low-quality filter would.
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Throws for a null image or a failed write instead of returning empty bytes, since the result is
// kept as the source that a later undo decodes.
QByteArray ImageMarkupDocument::encodePng(const QImage &image)
{
    QByteArray out;
    if (!image.isNull()) {
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) out.clear();
    }
    if (out.isEmpty()) throw std::runtime_error("图片生成失败");
    return out;
}

QImage ImageMarkupDocument::decodeImage(const QByteArray &bytes)
{
    QImage image = imagedecode::decodeFirstFrame(bytes);
    if (image.isNull()) throw std::runtime_error("图片解码失败");
    return image;
}

// Appends a step and drops the oldest ones beyond kMaxHistory; a dropped step can no longer be
// undone.
void ImageMarkupDocument::addHistory(ImageMarkupHistoryEntryPtr entry)
{
    m_state.history.append(std::move(entry));
    if (m_state.history.size() <= kMaxHistory) return;
    // A dropped source step holds a whole encoded picture: it goes in a worker.
    auto released = std::make_shared<Released>();
    while (m_state.history.size() > kMaxHistory) released->history.append(m_state.history.takeFirst());
    releaseInWorker(std::move(released));
}

// Saves the encoded picture with its strokes and text as one undo step. It must run before the
// layers are transformed and the new source is installed, because it reads all of them from
// m_state. Without source bytes there is nothing to go back to, and no step is added.
void ImageMarkupDocument::pushSourceHistory()
{
    if (!m_state.sourceBytes) return;
    const auto isSource = [](const ImageMarkupHistoryEntryPtr &e) {
        return e->type == ImageMarkupEditHistoryType::source;
    };
    // Source steps have their own, separate limit because each holds an encoded picture. The
    // oldest one is removed from wherever it stands, and the drawing steps around it stay.
    if (std::count_if(m_state.history.cbegin(), m_state.history.cend(), isSource) >= kMaxSourceHistory) {
        const auto first = std::find_if(m_state.history.begin(), m_state.history.end(), isSource);
        auto released = std::make_shared<Released>();
        // A second reference is taken before the erase, so the entry's bytes are freed in the
        // worker and not here.
        released->history.append(*first);
        m_state.history.erase(first);
        releaseInWorker(std::move(released));
    }
    auto entry = std::make_shared<ImageMarkupEditHistoryEntry>();
    entry->type = ImageMarkupEditHistoryType::source;
    entry->sourceBytes = m_state.sourceBytes;
    entry->strokes = copyStrokes(m_state.strokes);
    entry->mosaicStrokes = copyStrokes(m_state.mosaicStrokes);
    entry->textLayers = copyLayers(m_state.textLayers);
    addHistory(std::move(entry));
}

// Takes back the newest step. Draw, mosaic and text steps hold no data of their own: undoing one
// removes the last item of its list, which may already be empty. A source step decodes its saved
// picture and is awaited. Nothing happens while another picture step is processing.
QCoro::Task<> ImageMarkupDocument::undo()
{
    if (m_state.history.isEmpty() || m_state.processing) co_return;
    const ImageMarkupHistoryEntryPtr entry = m_state.history.takeLast();
    switch (entry->type) {
    case ImageMarkupEditHistoryType::draw:
        if (!m_state.strokes.isEmpty()) m_state.strokes.removeLast();
        notify();
        break;
    case ImageMarkupEditHistoryType::mosaic:
        if (!m_state.mosaicStrokes.isEmpty()) m_state.mosaicStrokes.removeLast();
        notify();
        break;
    case ImageMarkupEditHistoryType::text:
        if (!m_state.textLayers.isEmpty()) m_state.textLayers.removeLast();
        m_state.selectedTextIndex.reset();
        notify();
        break;
    case ImageMarkupEditHistoryType::source: {
        auto task = undoSource(entry);
        co_await std::move(task);
        break;
    }
    }
}

// Restores the picture first and its layers second. The saved layers are in the old picture's
// coordinates, so they go with those pixels; if decoding throws, the current layers stay as they
// are.
QCoro::Task<> ImageMarkupDocument::undoSource(ImageMarkupHistoryEntryPtr entry)
{
    auto self = shared_from_this();
    if (!entry->sourceBytes) co_return;
    m_state.processing = true;
    notify();
    try {
        // The history is kept, since the steps before this one can still be undone.
        auto task = setSourceBytes(*entry->sourceBytes, false);
        co_await std::move(task);
        if (m_open) {
            m_state.strokes = copyStrokes(entry->strokes);
            m_state.mosaicStrokes = copyStrokes(entry->mosaicStrokes);
            m_state.textLayers = copyLayers(entry->textLayers);
            notify();
        }
    } catch (...) {
        LogUtil::w(QStringLiteral("撤销图片变换失败：") + errorText(std::current_exception()));
        toast(QStringLiteral("撤销失败"));
    }
    if (m_open) {
        m_state.processing = false;
        notify();
    }
}

// Swaps in a new picture together with its mosaic version and encoded bytes, which must always
// describe the same pixels. The crop frame, drag modes and text selection refer to the old picture
// and are dropped. With resetAll the layers and history go too; without it the caller has to bring
// the layers into line with the new pixels.
void ImageMarkupDocument::installSource(QImage image, QImage mosaic, QByteArray bytes, bool resetAll)
{
    auto released = std::make_shared<Released>();
    released->first = std::exchange(m_state.sourceImage, std::move(image));
    released->second = std::exchange(m_display, QImage());
    m_state.sourceBytes = std::move(bytes);
    m_state.mosaicImage = std::move(mosaic);
    releaseInWorker(std::move(released));
    m_state.cropRect.reset();
    m_state.cropDragMode = ImageMarkupCropDragMode::none;
    m_state.textDragMode = ImageMarkupTextDragMode::none;
    m_state.selectedTextIndex.reset();
    if (resetAll) {
        m_state.strokes.clear();
        m_state.mosaicStrokes.clear();
        m_state.textLayers.clear();
        m_state.history.clear();
    }
    notify();
}

// For a caller that already has the decoded image: the mosaic version is all the worker has to
// make. The bytes must be the encoded form of that same image, as undo decodes them later.
QCoro::Task<> ImageMarkupDocument::replaceSourceImage(QImage image, QByteArray bytes, bool resetAll)
{
    auto self = shared_from_this();
    QImage mosaic;
    const QImage source = image;
    auto work = [&mosaic, source] { mosaic = buildMosaicImage(source); };
    auto task = core::runInWorker(work, "image_markup.mosaic");
    co_await std::move(task);
    if (!m_open) co_return;
    installSource(std::move(image), std::move(mosaic), std::move(bytes), resetAll);
}

QCoro::Task<> ImageMarkupDocument::setSourceBytes(QByteArray bytes, bool resetAll)
{
    auto self = shared_from_this();
    QImage decoded;
    QImage mosaic;
    // The results are written through references into this coroutine's frame, which stays in place
    // while it is suspended at the await below.
    auto work = [&decoded, &mosaic, bytes] {
        decoded = decodeImage(bytes);
        mosaic = buildMosaicImage(decoded);
    };
    auto task = core::runInWorker(work, "image_markup.decode");
    co_await std::move(task);
    if (!m_open) co_return;
    installSource(std::move(decoded), std::move(mosaic), std::move(bytes), resetAll);
}

// Fills in a frame where none is set and leaves an existing one alone, so the author's adjustments
// survive repeated calls.
void ImageMarkupDocument::ensureCropRect()
{
    if (!m_state.cropRect) m_state.cropRect = defaultCropRect(m_state.imageSize(), m_state.cropRatio);
}

void ImageMarkupDocument::setCropRatio(std::optional<double> ratio)
{
    m_state.cropRatio = ratio;
    // Choosing a free ratio keeps the frame as it is; a fixed one reshapes it within the image.
    // Without a frame the ratio is just remembered for ensureCropRect().
    if (m_state.cropRect && ratio) m_state.cropRect = cropRectForRatio(*m_state.cropRect, ratio, m_state.imageSize());
    notify();
}

// Does nothing without a crop frame or a picture. A second click is refused too, because
// transformSource() sets processing before its first await.
QCoro::Task<> ImageMarkupDocument::applyCrop()
{
    if (!m_state.cropRect || m_state.sourceImage.isNull() || m_state.processing) co_return;
    auto task = transformSource(true);
    co_await std::move(task);
}

QCoro::Task<> ImageMarkupDocument::rotateRight()
{
    if (m_state.sourceImage.isNull() || m_state.processing) co_return;
    auto task = transformSource(false);
    co_await std::move(task);
}

// Shared path of crop and rotation: make the new pixels, their PNG and their mosaic in a worker,
// then change the state in one go. Callers must have checked that there is a picture, that nothing
// is processing and, for a crop, that a frame is set, since the frame is read unchecked. If the
// worker's step fails, picture and layers stay unchanged.
QCoro::Task<> ImageMarkupDocument::transformSource(bool crop)
{
    auto self = shared_from_this();
    QImage source = m_state.sourceImage;
    const QRect rect = crop ? cropPixelRect(*m_state.cropRect, source.size()) : QRect();
    // Read now because source is emptied before the layers are turned. A quarter turn to the right
    // moves a point (x, y) to (height - y, x): in a 400 × 300 picture, (10, 20) goes to (280, 10).
    const double oldHeight = source.height();
    m_state.processing = true;
    notify();
    try {
        QImage next;
        QImage mosaic;
        QByteArray png;
        auto work = [&next, &mosaic, &png, &source, rect, crop] {
            next = crop ? source.copy(rect) : source.transformed(QTransform().rotate(90));
            if (next.isNull()) throw std::runtime_error("图片生成失败");
            png = encodePng(next);
            mosaic = buildMosaicImage(next);
        };
        auto task = core::runInWorker(work, crop ? "image_markup.crop" : "image_markup.rotate");
        co_await std::move(task);
        // The document's reference is then the old picture's last one (released off this
        // thread when the new one is installed).
        source = QImage();
        if (!m_open) co_return;
        // The state before the step, then the layers follow the pixels; no await in
        // between, so nothing sees half of it.
        pushSourceHistory();
        if (crop) {
            transformLayersAfterCrop(m_state.strokes, m_state.mosaicStrokes, m_state.textLayers, rect);
        } else {
            rotateLayersRight(m_state.strokes, m_state.mosaicStrokes, m_state.textLayers, oldHeight);
        }
        installSource(std::move(next), std::move(mosaic), std::move(png), false);
        // Leaves the crop tool, which also hides the crop bar; the notify() at the end passes it
        // on.
        if (crop) m_state.tool = ImageMarkupEditTool::draw;
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (crop) {
            LogUtil::w(QStringLiteral("裁剪图片失败：") + error);
            toast(QStringLiteral("图片裁剪失败"));
        } else {
            LogUtil::w(QStringLiteral("旋转图片失败：") + error);
            toast(QStringLiteral("图片旋转失败"));
        }
    }
    // Reached after success and failure alike, so a failed step does not leave the editor blocked.
    if (m_open) {
        m_state.processing = false;
        notify();
    }
}
