#pragma once

// Where a character is mentioned in the book: the totals, one entry per chapter with
// its count and up to three snippets around the mentions (each opens the chapter with
// the mention selected), and "重新扫描", which rebuilds the book's mention statistics
// while showing the progress.

#include "pages/book/characters/appearance/book_character_appearance_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

class BookCharacterAppearanceDialog {
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 650;
    static constexpr int kMaxHeight = 680;

    QString bookId;
    BookCharacterEntity character;
    QString parentTag{}; // the dialog this one was opened from; closed with it on a jump
    // After every load, with the character's counted totals.
    std::function<void(const BookCharacterEntity &)> onChanged{};
    BookCharacterAppearanceLogic::Hooks hooks{};

    DialogHandle show() const;

    // The state of the open dialog under `tag` (tests, screenshots), or null.
    static std::shared_ptr<BookCharacterAppearanceLogic> openLogic(const QString &tag);
    static QWidget *openPart(const QString &tag, const QString &objectName);
};
