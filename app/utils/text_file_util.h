#pragma once

// The few file and text rules that import, export, memo pictures and the word lists
// must apply alike: how a path's extension and base name are read, how line ends
// become "\n", what counts as well-formed UTF-8 and how a whole file is read without
// letting it grow past a limit. Pure (the reader touches only the file it is given):
// they run in workers as well.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace TextFileUtil {

// The lower-case extension of a path's last component, with its dot (".txt"); none for
// a name without one (a leading dot alone is no extension: ".profile").
QString extensionOf(const QString &path);
// The last component of a path without its extension.
QString baseNameOf(const QString &path);

// "\r\n" and a lone "\r" become "\n".
QString normalizeLineEnds(QString text);

// Well-formed UTF-8 as text; malformed bytes (or a sequence cut off at the end) give
// nothing, never replacement characters. A byte-order mark is kept as U+FEFF.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes);

enum class WholeFileStatus { read, unreadable, tooLarge };
struct WholeFile {
    WholeFileStatus status = WholeFileStatus::unreadable;
    QByteArray bytes; // when read; empty otherwise (never the part read before a failure)
    QString error;    // when unreadable: the system's reason, for a log line
};
// Bytes taken from the device at a time past the size the file had when it was opened.
inline constexpr qint64 kWholeFileChunkBytes = qint64(1) << 16;
// The whole file when it holds at most `maxBytes`. The cap is enforced while the file is
// read, not only by a look at its size: a file that grows (or is replaced) after it was
// chosen is refused without filling memory past the cap, and a read that fails half way
// is unreadable, never a shorter text.
WholeFile readWholeFile(const QString &path, qint64 maxBytes);

} // namespace TextFileUtil
