#pragma once

// Pictures generated for the image tests: real encodings made by Qt (JPEG, PNG, BMP,
// WebP), GIFs written by a small encoder of our own (Qt cannot write GIF), and JPEG
// headers assembled segment by segment to put sizes, orientations and damage exactly
// where a test needs them.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace imagefixtures {

// A picture with a gradient and some noise (seeded), so encoders produce real data.
QImage picture(int width, int height, quint32 seed = 1, bool alpha = false);

QByteArray encode(const QImage &image, const char *format, int quality = -1);
QByteArray jpeg(int width, int height, int quality = 82, quint32 seed = 1);
QByteArray png(int width, int height, quint32 seed = 1);
QByteArray webp(int width, int height, bool lossless = false);
QByteArray bmp(int width, int height);
// An animated GIF of `frames` frames with a 4-colour palette.
QByteArray gif(int width, int height, int frames = 1);

// JPEG assembly.
QByteArray segment(uchar marker, const QByteArray &payload);
// An APP1 payload "Exif\0\0" with a TIFF header and one directory holding one
// orientation entry; the fields can be bent for damage tests.
struct ExifParams {
    int orientation = 1;
    bool littleEndian = true;
    quint32 directoryOffset = 8;
    quint16 entryCount = 1;
    quint16 type = 3;
    quint32 count = 1;
    quint16 tag = 0x0112;
};
QByteArray exifPayload(const ExifParams &params);
// A start-of-frame (baseline) payload for a picture of that stored size.
QByteArray sofPayload(int width, int height);
// SOI, the given segments, then (optionally) EOI.
QByteArray jpegHeader(const QList<QByteArray> &segments, bool withEoi = true);

// A real JPEG with `segments` inserted right after its start marker.
QByteArray withSegmentsAfterSoi(const QByteArray &jpeg, const QList<QByteArray> &segments);
// Position of the first start-of-scan marker's payload end (the entropy data start).
qsizetype scanDataStart(const QByteArray &jpeg);

// Writes bytes to a file (folders made); returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace imagefixtures
