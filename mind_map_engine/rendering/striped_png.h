#pragma once

// A PNG of an opaque image, compressed in horizontal stripes on several threads: each
// stripe is its own run of deflate blocks, flushed to a byte boundary, and the runs are
// joined into one zlib stream (the checksums combined), so any PNG reader reads it as one
// image. An exported map is tens of millions of pixels, and one deflate stream over them
// is most of an export's time.

#include <QByteArray>
#include <QImage>

namespace mind_map {

// `image` is read as opaque RGB (any format; converted when not 32-bit RGB). `stripes`
// of 0 picks one per available thread. An empty result when the image is empty or
// compression fails.
QByteArray encodeStripedPng(const QImage &image, int stripes = 0, int level = 1);

} // namespace mind_map
