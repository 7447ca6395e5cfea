#pragma once

// gzip (RFC 1952) for request bodies and replies. zlib does the work; qCompress
// writes its own framing, which the service cannot read.

#include <QByteArray>

#include "core/json/json.h"

#include <optional>

class GZipUtil {
public:
    // The value's compact JSON text as UTF-8, gzip-compressed at level 9 with memory
    // level 9 (window bits 15, default strategy).
    static QByteArray gzipEncodeData(const nlohmann::ordered_json &value);
    // Any bytes, compressed the same way.
    static QByteArray gzipEncode(const QByteArray &bytes);

    // The inflated bytes of one or more gzip members; nothing when the data is not
    // gzip, is damaged or ends early, or (with `maxBytes` 0 or more) would inflate past
    // `maxBytes`, which sets `*tooLarge` when given. Inflation stops at the limit.
    static std::optional<QByteArray> gzipDecode(const QByteArray &bytes, qint64 maxBytes = -1,
                                                bool *tooLarge = nullptr);
};
