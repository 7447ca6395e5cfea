#pragma once

// The program's QR encoder (libqrencode, error correction level M, the smallest version
// that holds the text). It returns the module matrix; whoever draws a code paints it.

#include <QString>

#include <vector>

struct QrMatrix {
    // Modules per side; 0 when the text could not be encoded.
    int width = 0;
    // 1 … 40; 0 when the text could not be encoded.
    int version = 0;
    std::vector<unsigned char> modules; // width × width, row by row; 1 = dark

    bool isEmpty() const { return width == 0; }
    bool isDark(int row, int column) const { return modules[size_t(row) * size_t(width) + size_t(column)] != 0; }
};

namespace QrEncoder {

// The UTF-8 bytes of `text` as one 8-bit segment (the posters' codes).
QrMatrix encodeBytes(const QString &text);

// The encoder's own choice of modes (numeric, alphanumeric, 8-bit; letters keep their
// case). Text with a character above U+00FF is one 8-bit segment of its UTF-8 bytes
// after an ECI designator 26 (UTF-8), so readers do not take the bytes for Latin-1.
QrMatrix encodeText(const QString &text);

} // namespace QrEncoder
