#pragma once

// Proves that a picture decodes completely with the toolkit's own decoder, every frame
// included, before it is uploaded or stored. Frames are decoded at 1 × 1 pixel where
// the decoder can scale, so even very large pictures cost little memory; a picture
// beyond the decode allocation cap fails like a damaged one.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <stdexcept>

class ImageValidationException : public std::runtime_error {
public:
    ImageValidationException() : std::runtime_error(text().toStdString()) {}
    static QString text() { return QStringLiteral("图片文件不完整或已损坏，请重新选择"); }
    QString message() const { return text(); }
};

struct ImageValidationResult {
    int frameCount = 0;
    int height = 0;
    int width = 0;
    bool operator==(const ImageValidationResult &) const = default;
};

class ImageValidationUtil {
public:
    // Both run the decoding in a background worker and fail only with
    // ImageValidationException.
    static QCoro::Task<ImageValidationResult> validateFile(QString path);
    static QCoro::Task<ImageValidationResult> validateBytes(QByteArray bytes);

    // The same check on the calling thread; nothing when the picture fails it.
    static std::optional<ImageValidationResult> validateNow(const QByteArray &bytes);
};
