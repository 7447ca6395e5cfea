#pragma once

// Word lists as the author or a file hands them in, made fit for an index: trimmed,
// within the storage limits of one word, without empty or repeated entries.

#include <QStringList>

// What a pasted or imported text gave: the new words in order of first appearance, the
// valid entries that were repeated or already present, and the rejected lines and
// entries.
struct SensitiveWordInputResult {
    QStringList words;
    int duplicates = 0;
    int invalid = 0;
};

class SensitiveWordInputUtil {
public:
    // Each entry loses Unicode white space (the ideographic space among it) and byte-order
    // marks at both ends; it is kept when not empty, at most 128 visible characters long
    // and within the word column's storage limits, and when no equal entry (exact,
    // case-sensitive) was kept before it. Order of first appearance.
    static QStringList normalizeWordList(const QStringList &words);
    // One entry without its surrounding white space and byte-order marks.
    static QString trimWord(const QString &word);
    // Text as the author enters it against the words already kept: lines end at LF,
    // CR LF or a lone CR (old Mac files would otherwise glue every word into one); an
    // empty line and one starting with "#" or "//" is one invalid; other lines split at
    // runs of , ， 、 ; ； and tab into entries, each checked as normalizeWordList does.
    static SensitiveWordInputResult parse(const QString &input, const QStringList &existing);
};
