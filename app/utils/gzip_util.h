#pragma once

// gzip (RFC 1952) for request bodies, replies and book archives. zlib does the work;
// qCompress writes its own framing, which the service cannot read.

#include <QByteArray>

#include "core/json/json.h"

#include <optional>

class GZipUtil {
public:
    static constexpr int kBestLevel = 9;

    // The value's compact JSON text as UTF-8, gzip-compressed at level 9 with memory
    // level 9 (window bits 15, default strategy).
    static QByteArray gzipEncodeData(const nlohmann::ordered_json &value);
    // Any bytes, compressed the same way at `level` (0 to 9).
    static QByteArray gzipEncode(const QByteArray &bytes, int level = kBestLevel);
    // The same, given up as soon as the compressed bytes pass `maxOutput`: nothing then,
    // without compressing the rest.
    static std::optional<QByteArray> gzipEncodeCapped(const QByteArray &bytes, int level, qsizetype maxOutput);

    // The inflated bytes of one or more gzip members; nothing when the data is not
    // gzip, is damaged or ends early.
    static std::optional<QByteArray> gzipDecode(const QByteArray &bytes);

    struct Inflated {
        enum class Status { ok, damaged, tooLarge };
        Status status = Status::damaged;
        QByteArray bytes;        // the whole output when ok
        qsizetype inputOffset = 0; // where in the input a damaged stream was noticed
    };
    // Inflates as a stream and stops once the output passes `maxOutput` bytes, so a
    // small input that would inflate without end never holds more than `maxOutput` and
    // one buffer.
    static Inflated gzipDecodeCapped(const QByteArray &bytes, qsizetype maxOutput);
};
