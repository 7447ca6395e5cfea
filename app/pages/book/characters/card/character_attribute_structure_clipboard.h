#pragma once

// The names of a character card's custom attributes as plain text on the system
// clipboard, so that another card (of this or another book) can take the same set:
// a marker line, then one name per line. Values never travel.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

class CharacterAttributeStructureClipboard {
public:
    static const QString &marker();

    // The "name" of every attribute, normalised.
    static QStringList attributeNames(const QList<core::Json> &attributes);
    // Trimmed, without empty ones and repeats (the first stays), in order.
    static QStringList normalizeNames(const QStringList &texts);
    static QString encodeNames(const QStringList &names);
    // The names of a structure text, or none when the text is no structure.
    static std::optional<QStringList> decodeAttributeNames(const std::optional<QString> &text);
    // Names of `incoming` not among `existing`, in incoming order.
    static QStringList missingAttributeNames(const QStringList &existing, const QStringList &incoming);

    // Writes the structure of the attributes; gives how many names it wrote (0: the
    // clipboard is left as it was). Throws when the clipboard cannot be written.
    static QCoro::Task<qsizetype> copyAttributes(QList<core::Json> attributes);
    // Throws when the clipboard cannot be read.
    static QCoro::Task<std::optional<QStringList>> readAttributeNames();
};
