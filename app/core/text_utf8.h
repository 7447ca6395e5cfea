#pragma once

// UTF-16 to UTF-8 for long texts (a chapter of a million characters is saved every half
// second while the author types): the common case of Chinese prose, eight units of the
// three-byte range in a row, is converted eight at a time where the processor can
// (SSSE3), the rest unit by unit. Only well-formed text is converted: a lone surrogate
// makes both functions give up, and the caller falls back to its own conversion (SQLite
// and Qt each have their own rule for it). Pure functions, safe on any thread.

#include <QStringView>

#include <optional>

namespace core::utf8 {

// The UTF-8 form of `text` into `out`, which has room for 3 bytes a unit; the number
// of bytes written, or -1 when the text holds a lone surrogate.
qsizetype encodeWellFormed(QStringView text, char *out);

// The number of bytes of `text` in UTF-8; none when it holds a lone surrogate.
std::optional<qsizetype> wellFormedLength(QStringView text);

} // namespace core::utf8
