// The archive container: writing, reading back, the lines a reader tolerates and the
// faults it names, the two size limits and an inflation bomb.

#include "book_io_test_support.h"

#include "utils/book_io/book_archive_codec.h"
#include "utils/gzip_util.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <malloc.h>
#include <zlib.h>

using namespace bookiotest;

namespace {

// A text that ends in a line break splits into one extra empty string, and just that one is
// dropped, so back() is the last written line. Blank lines inside the text stay. An empty text
// gives an empty list.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// The container of a small archive, its base64 text and its digest.
struct SmallArchive {
    // Must stay declared before `container`: members are initialised in declaration order, and
    // encode() reads this one.
    BookArchiveData data = sampleArchive();
    QString container = BookArchiveCodec::encode(data);
    QString base64() const
    {
        // Joins the chunks in the order in which they are written. A data line splits at '#' into
        // an empty field, the marker name, "1/2" and the chunk, so section 3 is the chunk. Base64
        // text holds no '#', so nothing is cut off.
        QString joined;
        for (const QString &line : linesOf(container))
            if (line.startsWith(QStringLiteral("#VREK-BOOK-ARCHIVE-DATA#"))) joined += line.section(u'#', 3);
        return joined;
    }
    // Index 2 is the digest line, after the start line and the version line.
    QString digestLine() const { return linesOf(container).at(2); }
};

// A container whose data lines are exactly `dataLines` (the rest as written).
QString withDataLines(const SmallArchive &archive, const QStringList &dataLines)
{
    // The digest stays that of the undamaged bytes. A case with changed chunks therefore reaches
    // the digest check only if the earlier checks let it pass. An empty list leaves a blank line
    // where the data lines would be.
    return withMagic(QStringLiteral("#VREK-BOOK-ARCHIVE-BEGIN#\n#VREK-BOOK-ARCHIVE-VERSION#1\n") + archive.digestLine()
                     + u'\n' + dataLines.join(u'\n') + QStringLiteral("\n#VREK-BOOK-ARCHIVE-END#\n"));
}

// Index and count are texts, not numbers, so that a case can write forms such as "+1", full-width
// digits or 99999999999999999999.
QString dataLine(const QString &index, const QString &count, const QString &chunk)
{
    return QStringLiteral("#VREK-BOOK-ARCHIVE-DATA#") + index + u'/' + count + u'#' + chunk;
}

// Reads one value of this process from /proc, in KiB, or -1 when the file does not open or no line
// starts with `field`. The caller passes the colon as part of the name.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // For "VmRSS:\t  1234 kB" the name is cut off, trimming leaves "1234 kB", and the part before
    // the space gives 1234. Without the trim the first part would be the leading white space,
    // which reads as 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    return -1;
}

// gzip bytes of `zeros` zero bytes, compressed piece by piece (the input never exists
// whole in memory).
QByteArray gzipOfZeros(qint64 zeros)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which makes zlib use its default
    // allocator. deflateInit2 reads them, so they have to be set before it.
    z_stream stream{};
    // 15 is the largest window; the added 16 asks for a gzip header and trailer in place of the
    // zlib ones.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray piece(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // The end is tested at the bottom, so even zero input gets one round with Z_FINISH and yields
    // a complete gzip stream. 160 MiB takes 160 rounds over the same 1 MiB piece.
    for (qint64 left = zeros;;) {
        const qint64 n = std::min<qint64>(left, piece.size());
        // The cast only satisfies the type of next_in; deflate reads the input and does not write
        // to it.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
        stream.avail_in = uInt(n);
        left -= n;
        // `left` is already reduced here, so the round that feeds the last piece is the one that
        // finishes the stream.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        // A completely filled buffer means that more output may be waiting, so deflate is called
        // again with a new buffer. Once it leaves room, the piece has been consumed and the next
        // one can be set.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            rc = deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        // deflate reports the end of the stream only after Z_FINISH, so the rounds before the last
        // one go on.
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(BookArchiveCodec, WritesTheMarkerLinesAndReadsThePayloadBack)
{
    const SmallArchive archive;
    const QStringList lines = linesOf(archive.container);
    // Start, version, digest, at least one data line and the end marker. It is an ASSERT because
    // the fixed indexes below would run out of range on a shorter list.
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(archive.container.endsWith(u'\n'));
    EXPECT_FALSE(archive.container.contains(QLatin1String(kMagic))); // the export adds it
    EXPECT_EQ(lines.at(0), QStringLiteral("#VREK-BOOK-ARCHIVE-BEGIN#"));
    EXPECT_EQ(lines.at(1), QStringLiteral("#VREK-BOOK-ARCHIVE-VERSION#1"));
    EXPECT_TRUE(lines.at(2).contains(QRegularExpression(QStringLiteral("^#VREK-BOOK-ARCHIVE-SHA256#[0-9a-f]{64}$"))));
    EXPECT_EQ(lines.back(), QStringLiteral("#VREK-BOOK-ARCHIVE-END#"));
    // The sample's non-ASCII text must not show in the container: it travels inside the base64, so
    // the container itself stays plain ASCII.
    for (const QChar c : archive.container) EXPECT_LT(c.unicode(), 0x80);

    // The digest covers the gzip bytes, which inflate to the JSON of the record.
    const QByteArray compressed = QByteArray::fromBase64(archive.base64().toLatin1());
    // The marker "#VREK-BOOK-ARCHIVE-SHA256#" has 26 characters, so mid(26) is the hex text alone.
    // The hash is taken over the decoded gzip bytes, not over the base64 text.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(compressed, QCryptographicHash::Sha256).toHex()),
              lines.at(2).mid(26));
    const std::optional<QByteArray> json = GZipUtil::gzipDecode(compressed);
    ASSERT_TRUE(json);
    // Compares bytes, not parsed values, so key order and escapes have to agree with dump() as
    // well.
    EXPECT_EQ(json->toStdString(), archive.data.toJson().dump());

    // encode() leaves out the magic line and decode() needs it, so withMagic() has to come between
    // them.
    const std::optional<BookArchiveData> back = BookArchiveCodec::decode(withMagic(archive.container));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, archive.data);
}

TEST(BookArchiveCodec, CutsTheBase64TextIntoLinesOf4096Characters)
{
    // Incompressible content grows the gzip bytes one by one: find the payloads whose
    // base64 text is exactly one line long and one step longer (base64 grows by four).
    QString noise;
    // A fixed seed gives the same noise on every run, so the search below ends at the same
    // payloads each time. The unsigned arithmetic wraps at 32 bits by definition.
    quint32 seed = 7;
    const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes the upper bits, because the low bits of such a generator repeat after a short
        // period and would give gzip patterns to shorten.
        noise += QLatin1Char(alphabet[(seed >> 16) % 62]);
    }
    // Repeats the encoder's own steps, JSON, gzip at the default level and base64, to learn the
    // length without building a container. If the encoder compressed in another way, the lengths
    // found here would not fit its lines.
    const auto base64Length = [](const BookArchiveData &d) {
        return GZipUtil::gzipEncode(QByteArray::fromStdString(d.toJson().dump())).toBase64().size();
    };
    std::optional<BookArchiveData> exact;
    std::optional<BookArchiveData> longer;
    BookArchiveData d;
    d.chapters << archiveChapter(QStringLiteral("章"), QString());
    // Adds one character per step and stops as soon as both lengths are found. 4096 base64
    // characters stand for 3070 to 3072 gzip bytes, 4100 for 3073 to 3075, so each target is a
    // window of three sizes.
    for (qsizetype n = 2500; n < noise.size() && !(exact && longer); ++n) {
        d.chapters[0].content = noise.left(n);
        const qsizetype length = base64Length(d);
        if (length == 4096 && !exact) exact = d;
        if (length == 4100 && !longer) longer = d;
    }
    // Both are dereferenced in the table below, so a search without a result has to end the test
    // here.
    ASSERT_TRUE(exact && longer);

    struct Case {
        BookArchiveData data;
        QStringList lineStarts;
        QList<qsizetype> chunkLengths;
    };
    // The boundary from both sides: 4096 characters fill one line with no empty second one, while
    // 4100 give a full line and a second line of 4.
    const Case cases[] = {{*exact, {"1/1#"}, {4096}}, {*longer, {"1/2#", "2/2#"}, {4096, 4}}};
    for (const Case &c : cases) {
        const QString container = BookArchiveCodec::encode(c.data);
        QStringList data;
        // 24 is the length of the data marker, so what remains starts with "1/2#" and the chunk
        // follows.
        for (const QString &line : linesOf(container))
            if (line.startsWith(QStringLiteral("#VREK-BOOK-ARCHIVE-DATA#"))) data << line.mid(24);
        ASSERT_EQ(data.size(), c.lineStarts.size());
        for (int i = 0; i < data.size(); ++i) {
            EXPECT_TRUE(data[i].startsWith(c.lineStarts[i])) << data[i].left(10).toStdString();
            // The 4 is the length of "1/1#" or "2/2#"; it holds because index and count have one
            // digit each.
            EXPECT_EQ(data[i].size() - 4, c.chunkLengths[i]);
        }
        EXPECT_EQ(BookArchiveCodec::decode(withMagic(container)), c.data);
    }
}

TEST(BookArchiveCodec, ReaderToleratesForeignTextAndLineBreaks)
{
    const SmallArchive archive;
    const QString magic = QString::fromLatin1(kMagic);
    QString commented = archive.container;
    // Inserts a line that starts with '#' but is no marker, a blank line and plain text, all
    // between the version line and the digest line.
    commented.replace(QStringLiteral("#VREK-BOOK-ARCHIVE-VERSION#1\n"),
                      QStringLiteral("#VREK-BOOK-ARCHIVE-VERSION#1\n# 注释行\n\n随便写点什么\n"));
    QStringList reversed = linesOf(archive.container);
    // The data lines in reverse order (a container of several lines).
    const QString many = containerFor(QByteArray::fromBase64(archive.base64().toLatin1()), 100);
    QStringList manyLines = linesOf(many);
    // Skips the start, version and digest lines in front and the end marker at the back, so only
    // data lines change places. The reader has to order the chunks by their index.
    std::reverse(manyLines.begin() + 3, manyLines.end() - 1);
    // Four lines are fixed, so more than six means at least three data lines. With a single one
    // the reversal would change nothing.
    ASSERT_GT(manyLines.size(), 6);

    struct Case {
        const char *name;
        QString text;
    };
    // Each text must read as the unchanged sample. The stray 9/9 line after the end marker would
    // clash with the real chunk numbers if it were counted, and the second archive holds an empty
    // record, so reading that one would fail the comparison.
    const Case cases[] = {
        {"text before the magic line", QStringLiteral("前言\n一些文字 ") + magic + u'\n' + archive.container},
        {"blank lines before the start", magic + QStringLiteral("\n\r\n\n\r") + archive.container},
        {"CR LF", withMagic(archive.container).replace(u'\n', QStringLiteral("\r\n"))},
        {"lone CR", withMagic(archive.container).replace(u'\n', u'\r')},
        {"comment lines", withMagic(commented)},
        {"text after the end", withMagic(archive.container) + QStringLiteral("尾声\n#VREK-BOOK-ARCHIVE-DATA#9/9#AAAA\n")},
        {"rest of the start line", withMagic(archive.container)
                                       .replace(QStringLiteral("BEGIN#\n"), QStringLiteral("BEGIN# 附注\n"))},
        {"short chunks in reverse order", withMagic(manyLines.join(u'\n'))},
        {"two archives: the first counts", withMagic(archive.container) + withMagic(BookArchiveCodec::encode({}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BookArchiveData> read;
        EXPECT_EQ(formatErrorOf([&] { read = BookArchiveCodec::decode(c.text); }), QStringLiteral("<none>"));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, archive.data);
    }

    // No archive at all, which the caller reports.
    const QString notArchives[] = {
        archive.container,
        magic + QStringLiteral("\n ") + archive.container,
        magic + QStringLiteral("\n\t\n") + archive.container,
        magic + QStringLiteral("x") + archive.container,
        QStringLiteral("###VREK-BOOK-ARCHIVE##\n") + archive.container,
        QString(),
    };
    // These give an empty optional, not a FormatError. A space or a tab between the magic line and
    // the start marker is enough for that, while the bare CR and LF in the table above are
    // skipped.
    for (const QString &text : notArchives) EXPECT_FALSE(BookArchiveCodec::decode(text)) << text.left(40).toStdString();
}

TEST(BookArchiveCodec, ReaderNamesEachFaultOfTheContainer)
{
    const SmallArchive archive;
    const QString container = withMagic(archive.container);
    const QString base64 = archive.base64();
    // The two halves join to the full text again, so cases built from them are wrong in their
    // numbering or in one added character, not in their data.
    const QString half1 = base64.left(base64.size() / 2);
    const QString half2 = base64.mid(base64.size() / 2);
    QString changed = base64;
    // A character in the middle, swapped for another letter: still base64, other bytes.
    const qsizetype middle = base64.size() / 2;
    // Picks a letter that differs from the present one for certain: 'A' becomes 'B', and
    // everything else becomes 'A'. Chunk check and base64 decoding accept both, which leaves the
    // digest to notice the change.
    changed[middle] = changed[middle] == u'A' ? u'B' : u'A';

    struct Case {
        const char *name;
        QString text;
        QString message;
    };
    // The messages also pin the order of the checks. The base64 cases keep a digest that cannot
    // match, yet the base64 fault is named, so decoding comes before the digest check. A version
    // that is not plain digits is reported as null. For a text of 400 characters plus one 'A', the
    // position named would be 401, the full length.
    const Case cases[] = {
        {"no end marker", QString(container).remove(QStringLiteral("#VREK-BOOK-ARCHIVE-END#")), "书籍归档结束标记缺失"},
        {"end marker before the start", QString(container).remove(QStringLiteral("#VREK-BOOK-ARCHIVE-END#"))
                                            .prepend(QStringLiteral("#VREK-BOOK-ARCHIVE-END#\n")),
         "书籍归档结束标记缺失"},
        {"two version lines", QString(container).replace(QStringLiteral("VERSION#1\n"),
                                                         QStringLiteral("VERSION#1\n#VREK-BOOK-ARCHIVE-VERSION#1\n")),
         "书籍归档头信息不完整"},
        {"no digest line", QString(container).remove(archive.digestLine() + u'\n'), "书籍归档头信息不完整"},
        {"no data line", withDataLines(archive, {}), "书籍归档头信息不完整"},
        {"version 2", QString(container).replace(QStringLiteral("VERSION#1"), QStringLiteral("VERSION#2")),
         "不支持的书籍归档容器版本: 2"},
        {"version with a space", QString(container).replace(QStringLiteral("VERSION#1"), QStringLiteral("VERSION# 1")),
         "不支持的书籍归档容器版本: null"},
        {"version in hex", QString(container).replace(QStringLiteral("VERSION#1"), QStringLiteral("VERSION#0x1")),
         "不支持的书籍归档容器版本: null"},
        {"upper-case digest", QString(container).replace(archive.digestLine(), archive.digestLine().left(26)
                                                                                  + archive.digestLine().mid(26).toUpper()),
         "书籍归档校验值无效"},
        {"short digest", QString(container).replace(archive.digestLine(), archive.digestLine().chopped(1)),
         "书籍归档校验值无效"},
        {"one changed chunk character", withDataLines(archive, {dataLine("1", "1", changed)}), "书籍归档校验失败"},
        {"a trailing space", withDataLines(archive, {dataLine("1", "1", base64) + u' '}), "书籍归档分片无效"},
        {"a foreign character", withDataLines(archive, {dataLine("1", "1", half1 + u'-' + half2)}), "书籍归档分片无效"},
        {"no chunk", withDataLines(archive, {dataLine("1", "1", {})}), "书籍归档分片无效"},
        {"a signed index", withDataLines(archive, {dataLine("+1", "1", base64)}), "书籍归档分片无效"},
        {"full-width digits", withDataLines(archive, {dataLine("１", "1", base64)}), "书籍归档分片无效"},
        {"0 of 1", withDataLines(archive, {dataLine("0", "1", base64)}), "书籍归档分片序号无效"},
        {"2 of 1", withDataLines(archive, {dataLine("2", "1", base64)}), "书籍归档分片序号无效"},
        {"1 of 0", withDataLines(archive, {dataLine("1", "0", base64)}), "书籍归档分片序号无效"},
        {"1 of 2 twice", withDataLines(archive, {dataLine("1", "2", half1), dataLine("1", "2", half2)}),
         "书籍归档分片序号无效"},
        {"1 of 2 then 2 of 3", withDataLines(archive, {dataLine("1", "2", half1), dataLine("2", "3", half2)}),
         "书籍归档分片序号无效"},
        {"1 of 2 alone", withDataLines(archive, {dataLine("1", "2", base64)}), "书籍归档分片缺失"},
        {"an index beyond 64 bits", withDataLines(archive, {dataLine("99999999999999999999", "1", base64)}),
         "书籍归档分片序号超出整数范围"},
        {"a broken padding", withDataLines(archive, {dataLine("1", "1", u'=' + base64.mid(1))}),
         "书籍归档Base64数据无效: 位置 0"},
        {"a base64 length that is no multiple of four", withDataLines(archive, {dataLine("1", "1", base64 + u'A')}),
         QStringLiteral("书籍归档Base64数据无效: 位置 %1").arg(base64.size() + 1)},
    };
    for (const Case &c : cases) EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::decode(c.text); }), c.message) << c.name;
}

TEST(BookArchiveCodec, DecoderFaultsNameTheirKindAndPositionOnly)
{
    // Bytes that pass the digest but are no gzip, no UTF-8 or no JSON.
    const QByteArray secret = "机密正文";
    QByteArray damagedGzip = GZipUtil::gzipEncode(QByteArray(R"({"name":")") + secret + "\"}");
    // XOR with a value other than zero changes the byte for certain, whatever the compressor wrote
    // there.
    damagedGzip[damagedGzip.size() / 2] = char(damagedGzip[damagedGzip.size() / 2] ^ 0x55);
    struct Case {
        const char *name;
        QByteArray compressed;
        QString messageStart;
    };
    // Positions count bytes from 0. In {"name":"caf the opening part takes 0 to 8 and "caf" 9 to
    // 11, so the bad byte is at 12. Chopping 5 bytes cuts into the 8-byte gzip trailer: the
    // compressed data is whole, but the input still counts as damaged.
    const Case cases[] = {
        {"not gzip", QByteArray("plain ") + secret, "书籍归档压缩数据损坏: 位置 "},
        {"damaged gzip", damagedGzip, "书籍归档压缩数据损坏: 位置 "},
        {"cut gzip", GZipUtil::gzipEncode(secret).chopped(5), "书籍归档压缩数据损坏: 位置 "},
        {"gzip and then something else", GZipUtil::gzipEncode(secret) + "xx", "书籍归档压缩数据损坏: 位置 "},
        {"Latin-1", GZipUtil::gzipEncode(QByteArray("{\"name\":\"caf\xE9\"}")), "书籍归档文本编码无效: 位置 12"},
        {"encoded surrogate", GZipUtil::gzipEncode(QByteArray("{\"name\":\"\xED\xA0\x80\"}")), "书籍归档文本编码无效: 位置 9"},
        {"overlong slash", GZipUtil::gzipEncode(QByteArray("{\"n\":\"\xC0\xAF\"}")), "书籍归档文本编码无效: 位置 6"},
        {"not JSON", GZipUtil::gzipEncode(QByteArray("{\"name\": ") + secret), "书籍归档JSON无效: 错误 101, 位置 "},
        {"not an object", GZipUtil::gzipEncode("[1, 2]"), "书籍归档数据结构无效"},
        {"too deep", GZipUtil::gzipEncode(QByteArray(100000, '[') + QByteArray(100000, ']')), "书籍归档JSON层级过深: 位置 256"},
        {"a number beyond doubles", GZipUtil::gzipEncode(R"({"schemaVersion": 1e999})"), "书籍归档JSON无效: 错误 406"},
    };
    for (const Case &c : cases) {
        const QString message = formatErrorOf([&] { BookArchiveCodec::decode(withMagic(containerFor(c.compressed))); });
        // Compares the start only, since some expected messages stop before the position.
        EXPECT_TRUE(message.startsWith(c.messageStart)) << c.name << ": " << message.toStdString();
        // A parser's own message may quote the input near the fault. The book's text must not
        // reach the message that way.
        EXPECT_FALSE(message.contains(QString::fromUtf8(secret))) << c.name;
    }
}

TEST(BookArchiveCodec, WorkerEntryAppliesTheReadersRules)
{
    BookArchiveData data = sampleArchive();
    // Two spaces count as blank, so the reading rules replace them with the default title.
    data.chapters[0].title = QStringLiteral("  ");
    const std::optional<BookArchiveData> back =
        BookArchiveCodec::decode(withMagic(_encodeBookArchive(data.toJson())));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->chapters[0].title, QStringLiteral("未命名章节"));
    EXPECT_EQ(back->volumes, data.volumes);

    core::Json outlineAsChapter = data.toJson();
    // Type 0 is a chapter type and not allowed in the outline list. The fault is raised by
    // _encodeBookArchive itself, with no decode involved, which shows that the rules run before
    // anything is written.
    outlineAsChapter["outlines"][0]["type"] = 0;
    EXPECT_EQ(formatErrorOf([&] { _encodeBookArchive(outlineAsChapter); }), QStringLiteral("书籍归档大纲类型无效"));
}

TEST(BookArchiveCodec, PayloadAndCompressedLimitsHoldOnBothSides)
{
    // The payload limit, on writing: exactly at the limit is written, one byte more is not.
    const qsizetype limit = BookArchiveCodec::kMaxPayloadBytes;
    std::string json = "{\"pad\":\"";
    // The opening part has 8 bytes and the closing quote and brace 2, so limit - 8 - 2 letters
    // bring the text to the limit exactly.
    json.append(size_t(limit) - json.size() - 2, 'a');
    json.append("\"}");
    ASSERT_EQ(qsizetype(json.size()), limit);
    const QString atLimit = BookArchiveCodec::_encodePayload(json);
    // Position 8 is just behind the opening quote of the value, so the text stays valid JSON and
    // is one byte longer.
    json.insert(8, 1, 'a');
    EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::_encodePayload(json); }), QStringLiteral("书籍归档数据过大"));
    json = std::string();

    // On reading: the payload at the limit inflates whole; one more byte is refused.
    const std::optional<QByteArray> read = BookArchiveCodec::_decodePayload(withMagic(atLimit));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), limit);
    // Checks the tail as well as the size, so that a buffer of the right length with a missing end
    // would be noticed.
    EXPECT_TRUE(read->endsWith("aa\"}"));
    // Plain letters, not JSON: the size has to be refused before the content matters. They
    // compress well, so the compressed limit does not step in first.
    QByteArray over(limit + 1, 'a');
    const QString overLimit = containerFor(GZipUtil::gzipEncode(over));
    over = QByteArray();
    EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::_decodePayload(withMagic(overLimit)); }),
              QStringLiteral("书籍归档解压数据过大"));

    // The compressed limit: random bytes do not shrink.
    QByteArray noise(BookArchiveCodec::kMaxCompressedBytes, Qt::Uninitialized);
    quint64 state = 99;
    for (char &c : noise) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the top byte of the state, where this kind of generator is the most random. Gzip
        // cannot shorten such bytes, and its header and trailer push the result over the limit
        // although the input is exactly as long as the limit.
        c = char(state >> 56);
    }
    EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::_encodePayload(noise.toStdString()); }),
              QStringLiteral("书籍归档压缩数据过大"));
    // A base64 text longer than the limit allows is refused before it is decoded.
    const QString tooLong = containerFor(noise + QByteArray(3, 'x'));
    EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::decode(withMagic(tooLong)); }),
              QStringLiteral("书籍归档压缩数据过大"));
}

TEST(BookArchiveCodec, AnInflationBombIsRefusedWithinBoundedMemory)
{
    // 160 MB of zeros in some 160 KB of gzip.
    const QByteArray bomb = gzipOfZeros(qint64(160) << 20);
    // Ensures that the bomb passes the compressed limit; otherwise the decoder would refuse it for
    // that and the inflation would not be tested.
    ASSERT_LT(bomb.size(), BookArchiveCodec::kMaxCompressedBytes);
    const QString text = withMagic(containerFor(bomb));

    // Returns free heap pages to the system first. Otherwise the decoder could reuse pages that
    // already count as resident, and its growth would look smaller.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size of the process to its present size.
    // Without that, VmHWM would still show the peak of earlier tests.
    const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    // Closing flushes the buffered byte, so the reset is done before the starting value is read.
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    EXPECT_EQ(formatErrorOf([&] { BookArchiveCodec::decode(text); }), QStringLiteral("书籍归档解压数据过大"));
    const qint64 peak = statusKiB("VmHWM:");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps shadow memory and freed blocks resident, so the growth would say
    // little about the decoder. Only the refusal is checked in such a build.
    Q_UNUSED(peakReset);
    Q_UNUSED(before);
    Q_UNUSED(peak);
#else
    // The bound is 300 MiB, in KiB as the status file counts. The comparison is left out where the
    // reset failed or a value could not be read.
    if (peakReset && before > 0 && peak > 0) EXPECT_LT(peak - before, 300 * 1024) << "peak growth in KiB";
#endif
}

TEST(GZipUtil, LevelsAndTheCappedInflate)
{
    // Five characters of three UTF-8 bytes each, 2000 times: 30000 bytes.
    const QByteArray text = QByteArray("长夜将明，").repeated(2000);
    const QByteArray best = GZipUtil::gzipEncode(text);
    const QByteArray fast = GZipUtil::gzipEncode(text, 1);
    // Equal results would mean that the level does not reach the compressor.
    EXPECT_NE(best, fast);
    EXPECT_EQ(GZipUtil::gzipDecode(best), text);
    EXPECT_EQ(GZipUtil::gzipDecode(fast), text);
    EXPECT_EQ(GZipUtil::gzipDecode(best + fast), text + text); // two members

    using Status = GZipUtil::Inflated::Status;
    struct Case {
        QByteArray input;
        qsizetype cap;
        Status status;
    };
    // The cap counts the output of all members together: two texts of 30000 bytes do not fit into
    // 59999. With its last byte cut off, the stream still inflates to the whole text, but the
    // incomplete trailer makes it damaged. Empty input is damaged too, not an empty result.
    const Case cases[] = {
        {best, text.size(), Status::ok},
        {best, text.size() - 1, Status::tooLarge},
        {best + fast, 2 * text.size() - 1, Status::tooLarge},
        {best.chopped(1), text.size(), Status::damaged},
        {QByteArray("\x1f\x8b"), 10, Status::damaged},
        {QByteArray(), 10, Status::damaged},
    };
    for (const Case &c : cases) {
        const GZipUtil::Inflated inflated = GZipUtil::gzipDecodeCapped(c.input, c.cap);
        EXPECT_EQ(inflated.status, c.status) << c.cap;
        if (c.status == Status::ok) EXPECT_EQ(inflated.bytes, text);
    }

    // Compression given up at a cap.
    EXPECT_EQ(GZipUtil::gzipEncodeCapped(text, 9, best.size()), best);
    EXPECT_FALSE(GZipUtil::gzipEncodeCapped(text, 9, best.size() - 1));
    // Compressing nothing gives a valid stream that inflates to an empty array, unlike the empty
    // input in the table above.
    EXPECT_EQ(GZipUtil::gzipDecode(GZipUtil::gzipEncode(QByteArray())), QByteArray());
}
