/*
 * Turns encoded picture bytes into an upright first frame, at full or reduced size. Callers work
 * with upright sizes; the stored sides matter only while talking to the decoder. decodeFile takes
 * the size from the header, lets decodeTarget choose the size to decode at, and rescales
 * afterwards only if the decoder missed it. The allocation cap is process-wide decoder state, so
 * it has to be applied before a decode that should obey it.
 */
#include "utils/image/image_decode.h"

#include "utils/hive_util.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QThread>

#include <atomic>
#include <cmath>

namespace imagedecode {

namespace {

std::atomic<int> imageDecodesOnUiThread{0};

QSize oriented(QSize size, QImageIOHandler::Transformations t)
{
    // The four transformations with a quarter turn share this bit, so one test covers them.
    // Transposing is its own inverse: the same call maps stored sides to upright ones and back.
    return (t & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

} // namespace

int allocationLimitMb()
{
    if (!HiveUtil::isOpen()) return kDefaultAllocationLimitMb;
    const auto value = HiveUtil().value(QString::fromLatin1(kAllocationLimitKey));
    if (!value || value->type() != HiveValue::Type::Int) return kDefaultAllocationLimitMb;
    const qint64 mb = std::get<qint64>(value->storage());
    if (mb < 1) return kDefaultAllocationLimitMb;
    // The minimum is taken in 64 bits before narrowing, so a stored 5000000000 becomes 128 instead
    // of wrapping.
    return int(std::min<qint64>(mb, kDefaultAllocationLimitMb));
}

void applyAllocationLimit()
{
    const int limit = allocationLimitMb();
    if (QImageReader::allocationLimit() != limit) QImageReader::setAllocationLimit(limit);
}

QSize orientedSize(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid()) return {};
    return oriented(size, reader.transformation());
}

int uiThreadDecodes()
{
    return imageDecodesOnUiThread.load();
}

QImage decodeFirstFrame(const QByteArray &bytes, std::optional<QSize> scaledTo)
{
    // Counted before decoding, so failed attempts count too.
    if (auto *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++imageDecodesOnUiThread;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (scaledTo && scaledTo->isValid() && !scaledTo->isEmpty()) {
        const QSize stored = reader.size();
        if (stored.isValid()) {
            // The reader scales before it turns the picture: ask for the stored sides.
            const QImageIOHandler::Transformations t = reader.transformation();
            const QSize own = oriented(stored, t);
            QSize target = scaledTo->boundedTo(own);
            if (target.width() < 1) target.setWidth(1);
            if (target.height() < 1) target.setHeight(1);
            // A picture stored as 4000 × 3000 with a quarter turn is 3000 × 4000 upright; a
            // request for 300 × 400 goes to the reader as 400 × 300.
            if (target != own) reader.setScaledSize(oriented(target, t));
        }
    }
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

bool decodesFirstFrame(const QByteArray &bytes)
{
    return !decodeFirstFrame(bytes, QSize(1, 1)).isNull();
}

QSize decodeTarget(QSize original, const DecodeSize &size)
{
    if (original.isEmpty()) return original;
    const int w = size.width.value_or(0);
    const int h = size.height.value_or(0);
    if (w <= 0 && h <= 0) return original;
    // INT_MAX leaves a missing side unbounded, so the other one alone sets the scale.
    if (size.fit) return fitWithin(original, QSize(w > 0 ? w : INT_MAX, h > 0 ? h : INT_MAX));
    QSize target;
    if (w > 0 && h > 0) {
        // One side too large drops the whole request below: 1200 × 100 for a 1000 × 500 picture
        // gives 1000 × 500.
        target = QSize(w, h);
    } else if (w > 0) {
        target = QSize(w, std::max(1, int(std::lround(double(original.height()) * w / original.width()))));
    } else {
        target = QSize(std::max(1, int(std::lround(double(original.width()) * h / original.height()))), h);
    }
    // Never larger than the picture: a larger request keeps the picture's own size.
    if (target.width() > original.width() || target.height() > original.height()) return original;
    return target;
}

QImage decodeFile(const QString &path, const DecodeSize &size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    file.close();
    const QSize original = orientedSize(bytes);
    // Without a header size no target can be worked out, so the picture is decoded whole.
    if (!original.isValid()) return decodeFirstFrame(bytes);
    const QSize target = decodeTarget(original, size);
    QImage image = decodeFirstFrame(bytes, target == original ? std::nullopt : std::optional<QSize>(target));
    if (!image.isNull() && image.size() != target && target != original)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize fitWithin(QSize size, QSize box)
{
    if (size.isEmpty() || box.isEmpty()) return size;
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    // The tighter side decides: 4000 × 3000 into 1000 × 1000 scales by 0.25 to 1000 × 750. For
    // 10000 × 10 into 100 × 100 the height would round to 0, hence the minimum of 1.
    const double s = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return QSize(std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s))));
}

} // namespace imagedecode
