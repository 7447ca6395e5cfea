/*
 * Loads rlottie animations and renders one frame at a time into an image. A composition either
 * posts load(), which reads an asset through a shared cache, or takes a model already parsed by
 * parseDocument(). repeat() starts a timer that calls tick(), which turns elapsed time into a
 * frame number. Drawing always ends in render(), which skips the frame already shown unless
 * forced. A serial number and an alive token let posted work notice that a newer load replaced it
 * or that its object is gone.
 */
#include "widget/lottie_composition.h"

#include "utils/log_util.h"

#include <QFile>
#include <QHash>
#include <QPainter>

#include <rlottie.h>

#include <cmath>
#include <stdexcept>

// One parsed file, shared by every composition that shows it (the turning arrows sit in
// several top bars at once).
struct LottieComposition::Model {
    std::unique_ptr<rlottie::Animation> animation;
    size_t width = 0;
    size_t height = 0;
};

namespace {

// Holds weak pointers by asset path, so a model lives only as long as some composition uses it and
// is parsed again after the last one has gone. Nothing here locks the table; parseDocument() does
// not touch it, as it may run on a worker thread.
QHash<QString, std::weak_ptr<LottieComposition::Model>> &lottieModelCache()
{
    static QHash<QString, std::weak_ptr<LottieComposition::Model>> cache;
    return cache;
}

} // namespace

LottieComposition::LottieComposition(Params params, const QObject *context)
    : m_params(std::move(params)), m_context(context)
{
    load();
}

LottieComposition::LottieComposition(std::shared_ptr<const LottieDocument> document, Params params)
    : m_params(std::move(params))
{
    if (document && document->model) {
        m_model = document->model;
        // onFrame cannot be set yet during construction, so the owner has to take this first
        // picture from image() itself.
        render(0, true);
    } else {
        m_failed = true;
    }
}

LottieComposition::~LottieComposition() = default;

std::shared_ptr<const LottieDocument> LottieComposition::parseDocument(const QByteArray &json, const QString &key)
{
    // No cache in the player: the caller keeps what it wants to keep.
    auto animation = rlottie::Animation::loadFromData(json.toStdString(), key.toStdString(), "", false);
    if (!animation || animation->totalFrame() == 0) {
        throw std::runtime_error("animation document could not be read");
    }
    auto model = std::make_shared<Model>();
    animation->size(model->width, model->height);
    auto document = std::make_shared<LottieDocument>();
    // A document of n frames at r frames a second lasts n / r seconds (the player's own
    // duration leaves out the last frame).
    document->totalFrames = int(animation->totalFrame());
    const double rate = animation->frameRate();
    // 60 frames at 30 a second give 2000 ms. Without a usable rate the player's own duration is
    // taken, which avoids dividing by zero.
    document->durationMs = rate > 0 ? qint64(std::llround(document->totalFrames * 1000.0 / rate))
                                    : qint64(std::llround(animation->duration() * 1000.0));
    document->size = QSize(int(model->width), int(model->height));
    // Moved only now, because the lines above still read from `animation`.
    model->animation = std::move(animation);
    document->model = std::move(model);
    return document;
}

void LottieComposition::showProgress(double progress)
{
    if (!m_model) return;
    const int total = totalFrames();
    // NaN and infinities count as 0; other values are clamped to 0..1.
    const double p = std::isfinite(progress) ? qBound(0.0, progress, 1.0) : 0.0;
    // With 60 frames, 0.5 shows frame 30. Progress 1.0 gives 60, one past the end, so it is capped
    // at 59.
    render(qMin(total - 1, int(std::floor(p * total))), false);
}

void LottieComposition::resize(double width, double devicePixelRatio)
{
    if (qFuzzyCompare(width, m_params.width) && qFuzzyCompare(devicePixelRatio, m_params.devicePixelRatio)) return;
    m_params.width = width;
    m_params.devicePixelRatio = devicePixelRatio;
    // Forced because the frame number is the same but the pixels are not. m_frame is -1 before the
    // first drawing, which becomes frame 0. Before the file has arrived only the parameters
    // change, and the first drawing uses them.
    if (isLoaded()) render(qMax(0, m_frame), true);
}

void LottieComposition::setAssetPath(const QString &assetPath)
{
    if (assetPath == m_params.assetPath) return;
    m_params.assetPath = assetPath;
    // Without a model isLoaded() is false and ticks do nothing until the new file arrives. The
    // last image and a running timer are left alone, so the old picture stays visible meanwhile
    // and playing can go on.
    m_model.reset();
    m_failed = false;
    load();
}

void LottieComposition::setOpacity(double opacity)
{
    if (qFuzzyCompare(opacity, m_params.opacity)) return;
    m_params.opacity = opacity;
    if (isLoaded()) render(qMax(0, m_frame), true);
}

bool LottieComposition::isLoaded() const
{
    return m_model != nullptr;
}

qint64 LottieComposition::durationMs() const
{
    if (!m_model) return 0;
    return qint64(std::llround(m_model->animation->duration() * 1000.0));
}

int LottieComposition::totalFrames() const
{
    return m_model ? int(m_model->animation->totalFrame()) : 0;
}

QSizeF LottieComposition::logicalSize() const
{
    // Square until the file is known, and for a file of zero width, which would divide by zero.
    // Otherwise a 200 × 100 file at width 18 is 18 × 9.
    if (!m_model || m_model->width == 0) return {m_params.width, m_params.width};
    return {m_params.width, m_params.width * double(m_model->height) / double(m_model->width)};
}

void LottieComposition::load()
{
    // Two quick path changes post two loads. The first finds that its serial no longer matches and
    // returns, so only the latest path is delivered.
    const quint64 serial = ++m_loadSerial;
    const std::weak_ptr<int> alive = m_alive;
    // Read on a later turn, as a file arrives: views must handle a late arrival.
    core::Scheduler::instance().post(
        [this, alive, serial] {
            // The alive token has to be tested first: the other two conditions read members
            // through `this`, which is dangling once the object is gone.
            if (alive.expired() || m_context.isNull() || serial != m_loadSerial) return;
            const QString path = m_params.assetPath;
            // Null both for a path never read and for one whose model has been released; either
            // way the file is parsed below.
            std::shared_ptr<Model> model = lottieModelCache().value(path).lock();
            if (!model) {
                QFile file(QStringLiteral(":/") + path);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray json = file.readAll();
                    auto animation = rlottie::Animation::loadFromData(json.toStdString(), path.toStdString(), "",
                                                                      false);
                    if (animation && animation->totalFrame() > 0) {
                        model = std::make_shared<Model>();
                        animation->size(model->width, model->height);
                        model->animation = std::move(animation);
                        lottieModelCache().insert(path, model);
                    }
                }
            }
            if (!model) {
                m_failed = true;
                LogUtil::w(QStringLiteral("动画文件无法读取: ") + path);
                // A failure is reported through onLoaded too, with duration 0, so a view waiting
                // for the file hears about it.
                if (onLoaded) onLoaded(0);
                return;
            }
            m_model = std::move(model);
            // -1 matches no frame, so the first tick draws even when the new file is at the same
            // frame number as the old one.
            m_frame = -1;
            // A pass already asked for continues with the new file.
            if (isRunning()) {
                // The elapsed time still counts from repeat(), so the new file joins in the middle
                // of the pass instead of at frame 0.
                tick();
            } else {
                render(0, true);
            }
            if (onLoaded) onLoaded(durationMs());
        },
        m_context.data());
}

void LottieComposition::repeat(qint64 periodMs)
{
    // tick() divides by the period, so zero or less is ignored and whatever was playing stays as
    // it was.
    if (periodMs <= 0) return;
    m_period = periodMs;
    m_startedAt = core::Clock::instance().monotonicMs();
    const std::weak_ptr<int> alive = m_alive;
    m_timer = core::Scheduler::instance().every(
        kFrameIntervalMs,
        [this, alive] {
            if (alive.expired()) return;
            tick();
        },
        m_context.data());
    // Shows the first frame now instead of one interval later.
    tick();
}

void LottieComposition::reset()
{
    m_timer.cancel();
    // A period of 0 also makes tick() return early, for instance when a file arrives later.
    m_period = 0;
    if (isLoaded()) render(0, false);
}

void LottieComposition::seek(int frame)
{
    m_timer.cancel();
    m_period = 0;
    if (isLoaded()) render(qBound(0, frame, totalFrames() - 1), false);
}

void LottieComposition::tick()
{
    if (!m_model || m_period <= 0) return;
    const qint64 elapsed = core::Clock::instance().monotonicMs() - m_startedAt;
    const int frames = totalFrames();
    // With a period of 1000 ms and 40 frames, 2250 ms elapsed is 250 ms into the third pass:
    // position 0.25, frame 10.
    const double position = double(elapsed % m_period) / double(m_period);
    render(qBound(0, int(position * frames), frames - 1), false);
}

void LottieComposition::render(int frame, bool force)
{
    if (!m_model) return;
    // Ticks come every 16 ms, but a file at 30 frames a second changes about every 33 ms, so many
    // ticks end here without drawing.
    if (frame == m_frame && !force) return;
    m_frame = frame;
    const QSizeF logical = logicalSize();
    const double ratio = qMax(1.0, m_params.devicePixelRatio);
    // Rounded up so that a fraction of a pixel is not cut off: 18 at ratio 1.25 is 22.5, drawn 23
    // wide. At least 1, since an image of size 0 has no pixels to draw into.
    const int w = qMax(1, int(std::ceil(logical.width() * ratio)));
    const int h = qMax(1, int(std::ceil(logical.height() * ratio)));
    QImage drawn(w, h, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // The player writes straight into the image's memory, so `drawn` must stay in place until
    // renderSync() returns, and the line length must be the image's own.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(drawn.bits()), size_t(w), size_t(h),
                             size_t(drawn.bytesPerLine()));
    m_model->animation->renderSync(size_t(frame), surface);
    // The finished frame is faded as a whole, so overlapping shapes do not show through one
    // another.
    if (m_params.opacity < 1.0) {
        QImage faded(w, h, QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(qBound(0.0, m_params.opacity, 1.0));
        p.drawImage(0, 0, drawn);
        p.end();
        drawn = std::move(faded);
    }
    // Set only after the fade: with a ratio already set, drawImage() above would paint the frame
    // scaled down.
    drawn.setDevicePixelRatio(ratio);
    m_image = std::move(drawn);
    ++m_renders;
    // Called last, so the callback already finds the new image and frame number.
    if (onFrame) onFrame();
}
