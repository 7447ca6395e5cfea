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
    QByteArray bytes; // when read
};
// The whole file when it holds at most `maxBytes`. The limit is checked on the open file
// and on what was read, so a file that grows after it was chosen is still refused.
WholeFile readWholeFile(const QString &path, qint64 maxBytes);

} // namespace TextFileUtil
