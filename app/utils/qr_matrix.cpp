/*
 * Encodes text with libqrencode and hands back a plain QrMatrix that needs no library cleanup.
 * Both encoders pass their raw result to qrMatrixOf, which takes ownership of it and turns a null
 * code into an empty matrix.
 */
#include "utils/qr_matrix.h"

#include <qrencode.h>

#include <memory>

namespace {

using QrCodePtr = std::unique_ptr<QRcode, void (*)(QRcode *)>;
using QrInputPtr = std::unique_ptr<QRinput, void (*)(QRinput *)>;

QrMatrix qrMatrixOf(QRcode *raw)
{
    const QrCodePtr code(raw, QRcode_free);
    QrMatrix matrix;
    if (!code || code->width <= 0) return matrix;
    matrix.width = code->width;
    matrix.version = code->version;
    const size_t count = size_t(code->width) * size_t(code->width);
    matrix.modules.resize(count);
    // The library packs other flags into the higher bits of each module byte; only the lowest one
    // says dark.
    for (size_t i = 0; i < count; ++i) matrix.modules[i] = code->data[i] & 1;
    return matrix;
}

bool qrNeedsUtf8Designator(const QString &text)
{
    // Surrogate halves are above 0xFF too, so characters outside the Basic Multilingual Plane also
    // answer true.
    for (const QChar c : text)
        if (c.unicode() > 0xFF) return true;
    return false;
}

} // namespace

namespace QrEncoder {

QrMatrix encodeBytes(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return qrMatrixOf(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M));
}

QrMatrix encodeText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty()) return {};
    if (!qrNeedsUtf8Designator(text))
        return qrMatrixOf(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    const QrInputPtr input(QRinput_new2(0, QR_ECLEVEL_M), QRinput_free);
    if (!input) return {};
    if (QRinput_appendECIheader(input.get(), 26) != 0) return {};
    // The segment is appended after the ECI header because the designator applies to the data that
    // follows it.
    if (QRinput_append(input.get(), QR_MODE_8, int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData())) != 0)
        return {};
    return qrMatrixOf(QRcode_encodeInput(input.get()));
}

} // namespace QrEncoder
