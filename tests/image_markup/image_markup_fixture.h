#pragma once

// Pictures and documents for the image markup tests.

#include "await.h"

#include "pages/circle/image_markup/image_markup_document.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <memory>

namespace markuptest {

// Every pixel differs from its neighbours, so a crop or a turn that is off by one shows.
inline QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256);
    }
    return image;
}

// One flat colour.
inline QImage flat(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// Decoded pixels in one format, for comparisons.
inline QImage pixels(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

struct Recorder {
    QStringList toasts;
};

// A document with `image` installed, its loading over, toasts recorded.
inline std::shared_ptr<ImageMarkupDocument> documentWith(const QImage &image, std::shared_ptr<Recorder> recorder)
{
    ImageMarkupDocument::Hooks hooks;
    hooks.toast = [recorder](const QString &t) { recorder->toasts << t; };
    auto doc = ImageMarkupDocument::create(std::move(hooks));
    testenv::await(doc->setSourceBytes(encoded(image, "png"), true));
    doc->editState().loading = false;
    return doc;
}

} // namespace markuptest
