#pragma once

// Finds the names of many characters in one pass over a text: a trie over UTF-16 code
// units with failure links and merged outputs, built once per set of characters and
// never changed afterwards.
//
// Names are trimmed of Unicode white space (U+FEFF included) and compared lower-cased;
// the text is lower-cased the same way but not trimmed. Lower-casing maps each code
// point to one code point of the same UTF-16 length (U+0130 becomes "i", not "i̇"), so
// match offsets always fit the text itself. A name that two characters share is
// dropped: neither is recognised by it. Matches never overlap: the leftmost wins, and
// of those starting together the longest.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct CharacterHighlightMatch {
    int start = 0; // first UTF-16 unit, inclusive
    int end = 0;   // exclusive
    QString characterId;
    bool operator==(const CharacterHighlightMatch &) const = default;
};
Q_DECLARE_TYPEINFO(CharacterHighlightMatch, Q_RELOCATABLE_TYPE);

// Character id with the names it is recognised by, in the caller's order.
using CharacterNameList = QList<QPair<QString, QStringList>>;

class CharacterHighlightIndex {
public:
    explicit CharacterHighlightIndex(const CharacterNameList &names);
    ~CharacterHighlightIndex();
    CharacterHighlightIndex(CharacterHighlightIndex &&) noexcept;
    CharacterHighlightIndex &operator=(CharacterHighlightIndex &&) noexcept;

    // Sorted by start, never overlapping; empty without patterns or text.
    QList<CharacterHighlightMatch> match(const QString &text) const;

    int patternCount() const;
    bool isEmpty() const { return patternCount() == 0; }

    // The text lower-cased code point by code point, each keeping its UTF-16 length.
    static QString lowerPreservingLength(const QString &text);

private:
    struct Automaton;
    std::unique_ptr<Automaton> m_automaton;
};
