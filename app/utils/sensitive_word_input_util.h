#pragma once

// Word lists as the author or a file hands them in, made fit for an index: trimmed,
// within the storage limits of one word, without empty or repeated entries.

#include <QStringList>

class SensitiveWordInputUtil {
public:
    // Each entry loses Unicode white space (the ideographic space among it) and byte-order
    // marks at both ends; it is kept when not empty, at most 128 visible characters long
    // and within the word column's storage limits, and when no equal entry (exact,
    // case-sensitive) was kept before it. Order of first appearance.
    static QStringList normalizeWordList(const QStringList &words);
    // One entry without its surrounding white space and byte-order marks.
    static QString trimWord(const QString &word);
};
