#pragma once

// The read-only profile card that opens on a click on a highlighted character name:
// the profile without outline, colour and match states, with the group's name read from
// the book; "查看角色详情" closes it and runs the opener's callback (the full card).

#include "entity/character/book_character_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <functional>

class BookCharacterQuickDialog {
public:
    static constexpr int kWidth = 420;
    static constexpr int kMaxHeight = 620;

    BookCharacterEntity character;
    std::function<void()> onDetails{};

    static QString tagFor(const QString &characterId) { return QStringLiteral("book-character-quick-") + characterId; }
    DialogHandle show() const;

    // Opens the quick view from an editor pane: "查看角色详情" opens the character card in
    // details mode with the book's outlines, groups and bound outlines; `onSaved` runs
    // after the card stored a change.
    static void showFromEditor(const BookCharacterEntity &character, std::function<void()> onSaved);
};
