#pragma once

// Two small picture helpers.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class ImageUtil {
public:
    // The first frame of the bytes, decoded in a background worker under the decode
    // allocation cap; with `scaledTo`, at that size (never enlarged). A null image when
    // nothing decodes.
    static QCoro::Task<QImage> bytesToImage(QByteArray bytes, std::optional<QSize> scaledTo = std::nullopt);

    // The file's bytes, read in a background worker; empty when it cannot be read.
    static QCoro::Task<QByteArray> readFileBytes(QString path);

    // The asset path "assets/images/<name>.png".
    static QString path(const QString &name);
};
