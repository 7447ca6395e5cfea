// Sampling the base colour of a background picture from its bytes.

#include "await.h"

#include "pages/book/appearance/editor_background_color_sampler.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray samplerTestEncode(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The format stores colour and alpha unmultiplied, so a pixel such as 0x030000FF keeps its full
// blue value despite the low alpha.
QImage samplerTestImage(int w, int h, const std::function<QRgb(int, int)> &pixel)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, pixel(x, y));
    return image;
}

// CRC-32 as PNG defines it, one bit at a time: it starts with all ones and is inverted at the end.
// It is needed because a decoder may reject a header with a wrong checksum before it ever looks at
// the announced size.
quint32 samplerTestCrc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        // The bracket is all ones when the lowest bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG that announces `w` × `h` pixels in a valid header and carries no pixel data.
QByteArray samplerTestPngHeader(quint32 w, quint32 h)
{
    // The chunk type is in the same array as the data because the checksum covers both, but not
    // the length field before them.
    QByteArray ihdr("IHDR");
    char dims[8];
    qToBigEndian(w, dims);
    qToBigEndian(h, dims + 4);
    ihdr.append(dims, 8);
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    ihdr.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    char len[4];
    // Thirteen counts the data alone: 8 bytes for the dimensions and 5 for the format. With
    // signature, length, type and checksum the result has 33 bytes.
    qToBigEndian(quint32(13), len);
    out.append(len, 4);
    out.append(ihdr);
    char crc[4];
    qToBigEndian(samplerTestCrc32(ihdr), crc);
    out.append(crc, 4);
    return out;
}

} // namespace

// Averages are taken on linear light and then converted back. Half of full light becomes 188, or
// 0xBC, in sRGB, where a plain mean of the stored values would give 127 or 128. So red and blue
// give 0xFFBC00BC, and equal numbers of black and white columns give 0xFFBCBCBC. The blue pixel
// with alpha 3 must leave no trace in the result.
TEST(EditorBackgroundColorSampler, MeansPixelsInLinearLight)
{
    struct Case {
        const char *name;
        QImage image;
        std::optional<QRgb> expected;
    };
    const Case cases[] = {
        {"red and blue average in linear light",
         samplerTestImage(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; }), 0xFFBC00BCu},
        {"a single pixel is itself", samplerTestImage(1, 1, [](int, int) { return 0xFF123456u; }), 0xFF123456u},
        {"translucent pixels count by their alpha",
         samplerTestImage(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0x030000FFu; }), 0xFFFF0000u},
        {"fully transparent has no colour", samplerTestImage(4, 4, [](int, int) { return 0x00FFFFFFu; }),
         std::nullopt},
        {"24 columns are not shrunk",
         samplerTestImage(24, 10, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; }), 0xFFBCBCBCu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = EditorBackgroundColorSampler::sampleArgb(samplerTestEncode(c.image));
        // Has to stop the test on a mismatch, because the comparison below reads `c.expected`
        // whenever `got` has a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            // Compared as #AARRGGBB text so that a failure prints readable colours instead of
            // decimal numbers.
            EXPECT_EQ(QColor::fromRgba(*got).name(QColor::HexArgb), QColor::fromRgba(*c.expected).name(QColor::HexArgb));
        }
    }
}

TEST(EditorBackgroundColorSampler, WidePicturesAreBoxAveragedToTwentyFourColumnsFirst)
{
    // Black and white columns: at full size the linear mean is 0.5 (sRGB 188). Shrunk
    // from 30 to 24 columns, cells mix the two in sRGB before the linear mean, which
    // gives a darker grey; a shrink of the rows as well would change nothing here.
    const QImage stripes = samplerTestImage(30, 10, [](int x, int) { return x % 2 ? 0xFFFFFFFFu : 0xFF000000u; });
    const auto got = EditorBackgroundColorSampler::sampleArgb(samplerTestEncode(stripes));
    ASSERT_TRUE(got.has_value());
    // Both bounds are needed. 188 would mean that no columns were mixed before the linear mean,
    // and about 128 that every cell was an even mix. At 30 / 24 = 1.25 columns per cell the cells
    // are mixed unevenly, so the result lies between.
    EXPECT_LT(qRed(*got), 188);
    EXPECT_GT(qRed(*got), 128);
    EXPECT_EQ(qRed(*got), qGreen(*got));
    EXPECT_EQ(qAlpha(*got), 255);
}

// A picture that decodes only in part counts as no picture: even a JPEG with nine tenths of its
// bytes, from which a lenient decoder could still return rows, must give no colour.
TEST(EditorBackgroundColorSampler, UntrustedBytesGiveNoColour)
{
    // The factors keep each channel within a byte, 39 × 6 = 234 here and 63 × 4 = 252 below. The
    // gradients also give the encoders real data, so that the cuts fall inside it.
    const QByteArray png = samplerTestEncode(samplerTestImage(40, 40, [](int x, int y) { return qRgb(x * 6, y * 6, 90); }));
    const QByteArray jpeg =
        samplerTestEncode(samplerTestImage(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, 90); }), "JPEG");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Cutting at 33 bytes leaves just the signature and the header chunk. The 20000 × 20000 header
    // announces 400 million pixels, about 1.6 GB at four bytes each, from a file of 33 bytes.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("this is not a picture at all, only words", 40)},
        {"truncated PNG", png.left(png.size() / 2)},
        {"PNG header only", png.left(33)},
        {"JPEG cut before its scan", jpeg.left(jpeg.size() / 3)},
        {"JPEG cut inside its scan", jpeg.left(jpeg.size() * 9 / 10)},
        {"20000 × 20000 header", samplerTestPngHeader(20000, 20000)},
        {"zero-size header", samplerTestPngHeader(0, 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(EditorBackgroundColorSampler::sampleArgb(c.bytes).has_value());
    }
}

// sample() must agree with sampleArgb(), so it gets the red and blue pair with the known answer
// 0xFFBC00BC.
TEST(EditorBackgroundColorSampler, SamplesInAWorkerAndConvertsBackToSrgb)
{
    const QImage image = samplerTestImage(2, 1, [](int x, int) { return x == 0 ? 0xFFFF0000u : 0xFF0000FFu; });
    const std::optional<QColor> color = testenv::await(EditorBackgroundColorSampler::sample(samplerTestEncode(image)));
    ASSERT_TRUE(color.has_value());
    EXPECT_EQ(color->rgba(), 0xFFBC00BCu);
    // Unreadable bytes come back through the awaited result as an empty optional, not as an
    // exception.
    EXPECT_FALSE(testenv::await(EditorBackgroundColorSampler::sample(QByteArray("nope"))).has_value());

    EXPECT_NEAR(EditorBackgroundColorSampler::toSrgb(0.0), 0.0, 1e-12);
    EXPECT_NEAR(EditorBackgroundColorSampler::toSrgb(1.0), 1.0, 1e-9);
    // Near black the sRGB curve is a straight line with slope 12.92, so 0.002 gives 0.02584. The
    // power formula used for brighter values would give a different number here.
    EXPECT_NEAR(EditorBackgroundColorSampler::toSrgb(0.002), 12.92 * 0.002, 1e-12);
}
