#include "utils/image/image_decode.h"

#include "utils/hive_util.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>

namespace imagedecode {

namespace {

QSize oriented(QSize size, QImageIOHandler::Transformations t)
{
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
    return int(std::min<qint64>(mb, 1 << 20));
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

QImage decodeFirstFrame(const QByteArray &bytes, std::optional<QSize> scaledTo)
{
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

QSize fitWithin(QSize size, QSize box)
{
    if (size.isEmpty() || box.isEmpty()) return size;
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    const double s = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return QSize(std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s))));
}

} // namespace imagedecode
