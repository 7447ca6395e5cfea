// Seeded random bytes and texts through the import text decoder and both text book
// readers: each ends in a text or nothing, a book with numbered chapters, never in a
// crash or an exception. Run it under AddressSanitizer (SORV_ASAN=1) as well.

#include "utils/book_io/book_import_text_decoder.h"
#include "utils/book_io/common_book_text_codec.h"
#include "utils/book_io/common_book_text_reading.h"
#include "utils/book_io/import_text.h"
#include "utils/book_io/legacy_book_import_parser.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <random>

namespace {

// A seeded generator strings together pieces of headings, headers and marks, encodes the text in
// one of several ways and damages the bytes, and a loop feeds the result to the decoder and both
// readers. Text the decoder accepts becomes the readers' input; otherwise the undamaged sample
// does. Since no expected text exists for random input, the checks state properties of the
// resulting book. The draws share one random state, so adding or reordering a draw changes the
// inputs of later rounds.
constexpr int kBookTextFuzzRounds = 2'000;

class BookTextFuzzer {
public:
    explicit BookTextFuzzer(quint32 seed) : m_random(seed) {}

    // The result lies in 0..n-1. An n of zero or less counts as 1 and gives 0, but still uses up a
    // draw. The remainder is taken unsigned, so it cannot be negative.
    int below(int n) { return int(m_random() % quint32(std::max(n, 1))); }

    // Pieces that steer the readers into their rules: headings of every kind, header
    // lines, references, marks, line ends, white space, lone surrogates.
    QString text()
    {
        static const char16_t loneHigh[] = {0xD83D, 0};
        static const char16_t loneLow[] = {0xDE00, 0};
        static const char16_t *const pieces[] = {
            u"第一章", u"第 3 章 ", u"章12", u"第一卷", u"[12] ", u"《", u"》", u"书名：", u"作者：", u"Chapter 2", u"PROLOGUE",
            u"序章", u"番外", u"1. ", u"（三）", u"１２、", u"12", u"# ", u"请参见", u"本章内容", u"附录", u"。", u"，", u"风起",
            u"\uE000VREK-HEADING\uE001", u"\uE000", u"\n", u"\r\n", u"\r", u" ", u"\u3000", u"\uFEFF", u"\u2028", u"\t",
            u"###书籍信息###", u"###大纲内容###", u"###章节内容###", u"#O#", u"#C#", u"#C# | #V#", u"#V#", u"简介：",
            u"快捷输入：", loneHigh, loneLow, u"\u0001", u"字"};
        QString out;
        const int count = below(60);
        // Zero pieces give an empty sample. A run of 0 to 129 characters can pass the 120
        // characters up to which an unmarked line may be a heading.
        for (int i = 0; i < count; ++i) {
            if (below(10) == 0)
                out += QString(below(130), QChar(char16_t(0x4E00 + below(500))));
            else
                out += QString::fromUtf16(pieces[below(int(std::size(pieces)))]);
        }
        return out;
    }

    QByteArray bytes(const QString &sample)
    {
        QByteArray out;
        switch (below(5)) {
        case 0:
            out = sample.toUtf8();
            break;
        case 1: {
            QStringEncoder gbk("GBK");
            out = gbk.encode(sample);
            break;
        }
        case 2: {
            // The code units are written by hand so that a lone surrogate reaches the decoder
            // unchanged: U+D83D becomes 3D D8 after the mark FF FE, and D8 3D after FE FF.
            out = below(2) ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            const bool little = out.startsWith('\xFF');
            for (QChar c : sample) {
                const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
                out.append(little ? lo : hi).append(little ? hi : lo);
            }
            break;
        }
        case 3:
            out = QByteArray("\xEF\xBB\xBF") + sample.toUtf8();
            break;
        default:
            // Pure noise of 0 to 399 bytes ignores the sample and skips the damage below.
            for (int i = below(400); i > 0; --i) out.append(char(below(256)));
            return out;
        }
        // A few flipped, dropped or inserted bytes.
        for (int e = below(4); e > 0 && !out.isEmpty(); --e) {
            // The loop stops once the array is empty, so this index always names an existing byte.
            // The mark at the front can be hit as well.
            const qsizetype at = below(int(out.size()));
            switch (below(3)) {
            case 0:
                out[at] = char(out[at] ^ (1 << below(8)));
                break;
            case 1:
                out.remove(at, 1 + below(3));
                break;
            default:
                out.insert(at, char(below(256)));
                break;
            }
        }
        return out;
    }

private:
    std::mt19937 m_random;
};

void expectReadableBook(const BookEntity &book)
{
    // ASSERT leaves only this function; the caller goes on with its other checks.
    ASSERT_FALSE(book.chapterList.isEmpty());
    EXPECT_FALSE(book.name.value().isEmpty());
    for (qsizetype i = 0; i < book.chapterList.size(); ++i) {
        EXPECT_EQ(book.chapterList.at(i)->sort, i + 1);
        EXPECT_FALSE(book.chapterList.at(i)->title.value().isEmpty());
    }
}

// Every line of the body is found again, as a chapter title or inside a chapter's
// content (a Markdown heading loses its "#" marks).
void expectNoBodyLineLost(const QString &input, const BookEntity &book)
{
    // The line feeds keep a line from being found across the seam of two chapters.
    QString everything;
    for (const ChapterEntityPtr &c : book.chapterList) everything += c->title.value() + u'\n' + c->content + u'\n';
    QStringList plain = ImportText::lines(input);
    for (QString &line : plain) line = CommonBookTextReading::_removeExplicitHeadingMarker(line);
    // Header lines end up in the name and author, not in a chapter, so the search starts after
    // them.
    for (qsizetype i = CommonBookTextReading::_parseHeader(plain).bodyStart; i < plain.size(); ++i) {
        const QString line = ImportText::trim(plain.at(i));
        if (line.isEmpty() || bookTextPattern(BookTextPattern::markdownTitle).test(line)) continue;
        EXPECT_TRUE(everything.contains(line)) << "lost line " << i << ": " << line.toStdString();
    }
}

} // namespace

TEST(BookTextFuzz, RandomBytesAndTextsEndInAResultOrNothing)
{
    BookTextFuzzer fuzzer(20'261'217);
    int decoded = 0;
    for (int round = 0; round < kBookTextFuzzRounds; ++round) {
        SCOPED_TRACE(round);
        const QString sample = fuzzer.text();
        const QByteArray bytes = fuzzer.bytes(sample);
        std::optional<QString> text;
        ASSERT_NO_THROW(text = BookImportTextDecoder::decode(bytes));
        if (text) {
            ++decoded;
            EXPECT_TRUE(BookImportTextDecoder::_looksLikeText(*text));
        }
        // Refused bytes still leave the readers something to do, including samples with control
        // characters or lone surrogates.
        const QString input = text ? *text : sample;
        BookEntity book;
        ASSERT_NO_THROW(book = CommonBookTextCodec::decode(input));
        expectReadableBook(book);
        ASSERT_NO_THROW(CommonBookTextCodec::hasBookHeader(input));
        expectNoBodyLineLost(input, book);
        ASSERT_NO_THROW(LegacyBookImportParser::parse(input));
        // The section line in front makes sure this second parse sees the legacy format's marker
        // even when the random text has none.
        const BookEntity legacy = LegacyBookImportParser::parse(QStringLiteral("###书籍信息###\n") + input).book;
        EXPECT_FALSE(legacy.id.value().isEmpty());
        for (const VolumeEntityPtr &v : legacy.volumeList) EXPECT_FALSE(v->title.value().isEmpty());
    }
    // The generator is not just making garbage the decoder refuses.
    EXPECT_GT(decoded, kBookTextFuzzRounds / 4);
}
