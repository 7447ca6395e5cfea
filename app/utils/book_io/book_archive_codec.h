#pragma once

// The book archive file (".vrekbook"): an ASCII text of marker lines around the
// payload's JSON, gzip-compressed, digested with SHA-256 and written as base64 in
// lines of 4096 characters:
//
//   ###VREK-BOOK-ARCHIVE###                 (written by the export, searched for here)
//   #VREK-BOOK-ARCHIVE-BEGIN#
//   #VREK-BOOK-ARCHIVE-VERSION#1
//   #VREK-BOOK-ARCHIVE-SHA256#<64 lower-case hex digits of the gzip bytes>
//   #VREK-BOOK-ARCHIVE-DATA#<i>/<n>#<base64 chunk>    for i = 1 … n
//   #VREK-BOOK-ARCHIVE-END#
//
// The JSON is at most 100 MiB and the gzip bytes at most 20 MiB, on writing and on
// reading; on reading it holds at most 500,000 objects and arrays. Every fault is a FormatError; the messages of the decoders (base64, gzip,
// UTF-8, JSON) name the kind of fault and its position only, never the input.

#include "core/json/json.h"
#include "entity/book_archive/book_archive_data.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>

class BookArchiveCodec {
public:
    static constexpr const char *kMagicLine = "###VREK-BOOK-ARCHIVE###";
    static constexpr const char *kBeginMarker = "#VREK-BOOK-ARCHIVE-BEGIN#";
    static constexpr const char *kVersionPrefix = "#VREK-BOOK-ARCHIVE-VERSION#";
    static constexpr const char *kDigestPrefix = "#VREK-BOOK-ARCHIVE-SHA256#";
    static constexpr const char *kDataPrefix = "#VREK-BOOK-ARCHIVE-DATA#";
    static constexpr const char *kEndMarker = "#VREK-BOOK-ARCHIVE-END#";
    static constexpr qint64 kVersion = 1;
    static constexpr qsizetype kChunkLength = 4096;
    static constexpr qsizetype kMaxPayloadBytes = 104'857'600;
    static constexpr qsizetype kMaxCompressedBytes = 20'971'520;
    static constexpr int kCompressionLevel = 9;
    // The daily backup's copies: deflating a long book's text at the smallest level costs
    // several times the CPU of the fastest one, for a file a fifth smaller. The reader
    // takes any level.
    static constexpr int kBackupCompressionLevel = 1;
    // Deeper JSON than this is refused before it is parsed: reading, copying and writing
    // JSON values recurse once per level.
    static constexpr int kMaxJsonNesting = 256;
    // More objects and arrays than this are refused before the payload is parsed: a
    // few hundred kilobytes of repeated empty records inflate to millions of them, each
    // costing far more memory as parsed records than as text. A book of 50,000 chapters
    // and 5,000 characters holds about a fifth of it.
    static constexpr qsizetype kMaxJsonContainers = 500'000;

    // The size of the largest archive file this program writes: the magic line and the
    // container around kMaxCompressedBytes of gzip, every line ended by CR LF (a file
    // that passed through another system's editor) and a byte-order mark in front, with
    // kFileSlackBytes to spare for blank lines or a note before the magic line. The
    // import takes any archive file up to this size, so every archive the export and
    // the backups write can be read back.
    static constexpr qint64 kFileSlackBytes = 1 << 20;
    static constexpr qint64 maxFileBytes()
    {
        const qint64 base64 = (qint64(kMaxCompressedBytes) + 2) / 3 * 4;
        const qint64 lines = (base64 + kChunkLength - 1) / kChunkLength;
        // The decimal digits of every index 1 … lines, and of the count on each line.
        qint64 indexDigits = 0;
        qint64 countDigits = 0;
        for (qint64 from = 1, width = 1; from <= lines; from *= 10, ++width) {
            indexDigits += (std::min(lines, from * 10 - 1) - from + 1) * width;
            countDigits = width;
        }
        const auto length = [](const char *text) {
            qint64 n = 0;
            while (text[n]) ++n;
            return n;
        };
        const qint64 crlf = 2;
        const qint64 header = length(kMagicLine) + length(kBeginMarker) + length(kVersionPrefix) + 1
                              + length(kDigestPrefix) + 64 + length(kEndMarker) + 5 * crlf;
        const qint64 data = lines * (length(kDataPrefix) + 1 + countDigits + 1 + crlf) + indexDigits + base64;
        return 3 + header + data + kFileSlackBytes;
    }

    // The container (without the magic line), every line ended by LF. Raises FormatError
    // "书籍归档数据过大" or "书籍归档压缩数据过大" beyond the limits. A payload that does not
    // fit the compressed cap at a cheaper `compressionLevel` is compressed again at
    // kCompressionLevel before it is refused.
    static QString encode(const BookArchiveData &data, int compressionLevel = kCompressionLevel);
    // The payload of the first archive in a file's text; none when the text has no
    // magic line or the start marker does not follow it (after line breaks only).
    static std::optional<BookArchiveData> decode(const QString &text);

    // Compact JSON text exactly as the JSON library writes it (no spaces, non-ASCII
    // characters as they are), written without the library's per-character work: the
    // payload's texts are long.
    static void _appendJson(std::string &out, const core::Json &value);
    // The container around a serialised payload (UTF-8 JSON text).
    static QString _encodePayload(const std::string &json, int compressionLevel = kCompressionLevel);
    // The checked and inflated payload bytes of a container, before they are read as
    // JSON; none as for decode.
    static std::optional<QByteArray> _decodePayload(const QString &text);
    // The payload read from its bytes: strict UTF-8, JSON, then BookArchiveData.
    static BookArchiveData _readPayload(const QByteArray &json);
    // The offset of the first bracket of a JSON text (UTF-8) that opens a level deeper
    // than `limit`, or -1. Brackets inside strings do not count.
    static qsizetype _firstTooDeepJson(const QByteArray &bytes, int limit);
    // The offset of the bracket that opens object or array number `limit` + 1 of a JSON
    // text (UTF-8), or -1. Brackets inside strings do not count.
    static qsizetype _firstJsonContainerBeyond(const QByteArray &bytes, qsizetype limit);
};

// The export's worker entry: reads the payload map back by the archive's own rules
// (blank titles get their defaults, wrong types are refused) and encodes it. Only the
// map goes in and only the text comes out.
QString _encodeBookArchive(core::Json json, int compressionLevel = BookArchiveCodec::kCompressionLevel);
