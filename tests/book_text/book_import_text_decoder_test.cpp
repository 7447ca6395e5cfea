// Turning the bytes of an imported file into text: byte-order marks, strict UTF-8,
// UTF-16 by hand, GBK, and the plausibility test that refuses what is not text.

#include "utils/book_io/book_import_text_decoder.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <optional>

namespace {

QByteArray decoderBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values) bytes.append(char(v));
    return bytes;
}

QByteArray gbkOf(const QString &text)
{
    QStringEncoder encoder("GBK");
    EXPECT_TRUE(encoder.isValid());
    return encoder.encode(text);
}

struct DecoderCase {
    const char *name;
    QByteArray bytes;
    std::optional<QString> expected;
};

} // namespace

TEST(BookImportTextDecoder, Table)
{
    const QString chinese = QStringLiteral("第一章 风起\n夜色如墨，长街无人。");
    const QByteArray gbk = gbkOf(chinese);
    ASSERT_FALSE(gbk.isEmpty());
    ASSERT_NE(gbk, chinese.toUtf8());

    const DecoderCase cases[] = {
        {"no bytes", QByteArray(), QString()},
        {"UTF-8 mark and ASCII", decoderBytes({0xEF, 0xBB, 0xBF}) + "abc", QStringLiteral("abc")},
        {"UTF-8 mark alone", decoderBytes({0xEF, 0xBB, 0xBF}), QString()},
        {"UTF-8 mark before GBK bytes is no GBK", decoderBytes({0xEF, 0xBB, 0xBF}) + gbk, std::nullopt},
        {"UTF-8 without a mark", chinese.toUtf8(), chinese},
        // Neither UTF-8 (cut inside a character) nor GBK (a lead byte without its trail).
        {"UTF-8 cut inside a character", QByteArray("abc\xE7"), std::nullopt},
        {"overlong UTF-8 is read as GBK", decoderBytes({0xC0, 0xAF}), QStringLiteral("蜡")},
        {"UTF-16LE", decoderBytes({0xFF, 0xFE, 0x61, 0x00}), QStringLiteral("a")},
        {"UTF-16LE mark alone", decoderBytes({0xFF, 0xFE}), QString()},
        {"UTF-16LE odd length", decoderBytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), std::nullopt},
        {"UTF-16BE pair", decoderBytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), QStringLiteral("\U0001F600")},
        {"UTF-16BE lone low surrogate", decoderBytes({0xFE, 0xFF, 0xDE, 0x00}), std::nullopt},
        {"UTF-16BE high surrogate at the end", decoderBytes({0xFE, 0xFF, 0x00, 0x61, 0xD8, 0x3D}), std::nullopt},
        {"UTF-16LE high surrogate before a letter", decoderBytes({0xFF, 0xFE, 0x3D, 0xD8, 0x61, 0x00}), std::nullopt},
        {"GBK Chinese without a mark", gbk, chinese},
        {"a lone 0xFF", decoderBytes({0xFF}), std::nullopt},
        {"GBK with a 0xFF inside", gbk + decoderBytes({0xFF}) + gbk, std::nullopt},
        {"GBK lead byte at the end", gbk + decoderBytes({0xB5}), std::nullopt},
        {"inner mark removed once", QStringLiteral("a\uFEFFb\uFEFFc").toUtf8(), QStringLiteral("ab\uFEFFc")},
        {"mark after the UTF-8 mark is removed once",
         decoderBytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}) + "a", QStringLiteral("\uFEFFa")},
        {"UTF-16 control units are no text",
         decoderBytes({0xFF, 0xFE, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x61, 0x00}), std::nullopt},
    };
    for (const DecoderCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> text = BookImportTextDecoder::decode(c.bytes);
        ASSERT_EQ(text.has_value(), c.expected.has_value());
        if (text) EXPECT_EQ(*text, *c.expected);
    }
}

TEST(BookImportTextDecoder, PlausibilityAllowsOnePercentOfControlCharacters)
{
    QString text(99, u'字');
    text.append(QChar(0));
    ASSERT_EQ(text.size(), 100);
    EXPECT_TRUE(BookImportTextDecoder::_looksLikeText(text));
    EXPECT_TRUE(BookImportTextDecoder::decode(text.toUtf8()).has_value());
    text[0] = QChar(0);
    EXPECT_FALSE(BookImportTextDecoder::_looksLikeText(text));
    EXPECT_FALSE(BookImportTextDecoder::decode(text.toUtf8()).has_value());

    // Tab, LF and CR are text; U+FFFD, U+000B and U+001F are not.
    EXPECT_TRUE(BookImportTextDecoder::_looksLikeText(u"\t\n\r"));
    EXPECT_FALSE(BookImportTextDecoder::_looksLikeText(u"\uFFFD甲"));
    EXPECT_FALSE(BookImportTextDecoder::_looksLikeText(u"\u000B甲"));
    EXPECT_FALSE(BookImportTextDecoder::_looksLikeText(u"\u001F甲"));
    EXPECT_TRUE(BookImportTextDecoder::_looksLikeText(u""));
}

TEST(BookImportTextDecoder, LongInputsDecodeAcrossChunkBoundaries)
{
    // Every boundary of the decoder's chunks falls inside some character when the
    // text repeats a three-byte UTF-8 (two-byte GBK) character after an odd prefix.
    QString text = QStringLiteral("a");
    for (int i = 0; i < 100'000; ++i) text += (i % 50 == 49) ? QChar(u'\n') : QChar(char16_t(0x4E00 + i % 3000));
    EXPECT_EQ(BookImportTextDecoder::decode(text.toUtf8()), text);
    const QByteArray gbk = gbkOf(text);
    EXPECT_EQ(BookImportTextDecoder::decode(gbk), text);
    EXPECT_EQ(BookImportTextDecoder::_decodeUtf8("\xC0\xAF"), std::nullopt);
    EXPECT_EQ(BookImportTextDecoder::_decodeUtf8("\xED\xA0\x80"), std::nullopt); // an encoded surrogate
    // An error far from the start is still found.
    QByteArray broken = text.toUtf8();
    broken[broken.size() - 2] = char(0xC0);
    EXPECT_EQ(BookImportTextDecoder::_decodeUtf8(broken), std::nullopt);
}
