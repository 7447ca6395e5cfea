#include "utils/image/image_validation_util.h"

#include "core/later_turn.h"

#include "utils/image/image_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

#include <optional>

namespace {

// Frames beyond this many are not decoded one by one any more: an animation of tens
// of thousands of frames is damaged or hostile, not a picture.
constexpr int kMaxValidatedFrames = 10000;

// Qt's GIF decoder shows a cut-off animation as far as it got, without an error. The
// block structure is walked here to its trailer so that a GIF that ends early fails
// like any other incomplete picture.
bool gifIsComplete(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    const qint64 n = data.size();
    auto colourTable = [](uchar flags) -> qint64 { return (flags & 0x80) ? 3 * (qint64(1) << ((flags & 0x07) + 1)) : 0; };
    auto skipSubBlocks = [&](qint64 i) -> qint64 {
        while (i < n) {
            const qint64 length = d[i];
            if (length == 0) return i + 1;
            i += 1 + length;
        }
        return -1;
    };
    if (n < 13) return false;
    qint64 i = 13 + colourTable(d[10]);
    while (i >= 0 && i < n) {
        switch (d[i]) {
        case 0x3B:
            return true;
        case 0x21:
            if (i + 2 > n) return false;
            i = skipSubBlocks(i + 2);
            break;
        case 0x2C:
            if (i + 10 > n) return false;
            i += 10 + colourTable(d[i + 9]);
            if (i >= n) return false;
            i = skipSubBlocks(i + 1); // after the LZW code size
            break;
        default:
            return false;
        }
    }
    return false;
}

std::optional<ImageValidationResult> validateImageDevice(QIODevice *device)
{
    if (device->peek(4) == QByteArrayLiteral("GIF8")) {
        const qint64 at = device->pos();
        const QByteArray all = device->readAll();
        device->seek(at);
        if (!gifIsComplete(all)) return std::nullopt;
    }

    QImageReader reader(device);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
    if (!size.isValid()) {
        // A decoder that cannot tell the size beforehand: the first frame tells it.
        QImage first;
        if (!reader.read(&first)) return std::nullopt;
        size = first.size();
        device->seek(0);
        reader.setDevice(nullptr);
        reader.setDevice(device);
        reader.setAutoTransform(true);
    }
    if (size.width() < 1 || size.height() < 1) return std::nullopt;
    const int count = reader.imageCount();
    // Decoders of single pictures may answer 0 before the first read.
    const int frames = count < 1 ? 1 : count;
    if (frames > kMaxValidatedFrames) return std::nullopt;
    for (int k = 0; k < frames; ++k) {
        reader.setScaledSize(QSize(1, 1));
        QImage frame;
        if (!reader.read(&frame) || frame.isNull()) return std::nullopt;
    }
    return ImageValidationResult{frames, size.height(), size.width()};
}

std::optional<ImageValidationResult> validateImageFileNow(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return validateImageDevice(&file);
}

} // namespace

std::optional<ImageValidationResult> ImageValidationUtil::validateNow(const QByteArray &bytes)
{
    if (bytes.isEmpty()) return std::nullopt;
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    return validateImageDevice(&buffer);
}

namespace {

// Runs one validation in a background worker under the decode allocation cap.
QCoro::Task<ImageValidationResult> validateInWorker(std::function<std::optional<ImageValidationResult>()> work)
{
    imagedecode::applyAllocationLimit();
    QFuture<std::optional<ImageValidationResult>> future = QtConcurrent::run(std::move(work));
    const std::optional<ImageValidationResult> result = co_await core::laterTurn(future);
    if (!result) throw ImageValidationException();
    co_return *result;
}

} // namespace

QCoro::Task<ImageValidationResult> ImageValidationUtil::validateFile(QString path)
{
    return validateInWorker([path]() { return validateImageFileNow(path); });
}

QCoro::Task<ImageValidationResult> ImageValidationUtil::validateBytes(QByteArray bytes)
{
    return validateInWorker([bytes]() { return validateNow(bytes); });
}
