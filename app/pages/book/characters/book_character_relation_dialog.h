#pragma once

// The relation dialog of a book: the relation graph of the book's characters, browsed
// batch by batch, the whole cast or one character with its direct relations. Tapping a
// character focuses it; the relation list, the character selector and the relation
// form are not part of it yet.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

class BookCharacterRelationGraphPanel;

class BookCharacterRelationDialog {
public:
    static constexpr int kWidth = 1020;
    static constexpr int kHeight = 740;

    static QString tag() { return QStringLiteral("book-character-relations"); }

    // Opens the dialog for `bookId`, focused on `focusCharacterId` when it names a character.
    static DialogHandle show(const QString &bookId, const QString &focusCharacterId = {});

    // The panel of the open dialog (tests, screenshots), or null.
    static BookCharacterRelationGraphPanel *openPanel();
};
