#pragma once

// The text of an imported file, without asking the author for its encoding: a UTF-8
// or UTF-16 byte-order mark decides, else strict UTF-8, else GBK (code page 936); a
// result that does not look like text is refused. Pure and stateless: it runs in the
// import workers.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

class BookImportTextDecoder {
public:
    // The text (its first U+FEFF removed, wherever it stands), or nothing when no
    // encoding gives an acceptable text. No bytes give the empty text. Never throws.
    static std::optional<QString> decode(const QByteArray &bytes);

    static bool _startsWith(const QByteArray &bytes, QByteArrayView prefix);
    // Malformed UTF-8 gives nothing, never replacement characters.
    static std::optional<QString> _decodeUtf8(QByteArrayView bytes);
    // `bytes` include the two bytes of the byte-order mark; an odd count or an unpaired
    // surrogate gives nothing.
    static std::optional<QString> _decodeUtf16(const QByteArray &bytes, bool littleEndian);
    // Bytes that are not GBK, or that the table does not map, give nothing.
    static std::optional<QString> _decodeGbk(const QByteArray &bytes);
    // At most 1 % of the UTF-16 units are control characters (other than tab, LF and
    // CR) or U+FFFD.
    static bool _looksLikeText(QStringView text);
};
