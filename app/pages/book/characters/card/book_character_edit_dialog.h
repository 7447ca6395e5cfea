#pragma once

// The character card dialog: creates a character ("新建角色"), shows a stored one
// ("角色详情") and edits it ("编辑角色") — name, summary, group, aliases, tags,
// attributes, the bound character-setting outline and the highlight colour — and moves
// it to the trash. Everything is stored in one step when the author saves.

#include "pages/book/characters/card/book_character_edit_dialog_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

class BookCharacterEditDialog {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 680;

    BookCharacterEditDialogLogic::Request request;

    DialogHandle show() const;

    // Reads what the card needs of the book (its character-setting outlines, groups and
    // the outlines other characters are bound to), then shows it.
    static QCoro::Task<> openForBook(QString bookId, std::optional<BookCharacterEntity> character = std::nullopt,
                                     bool startEditing = false, std::function<void()> onSaved = {});

    // The state of the open dialog under `tag` (tests, screenshots), or null.
    static std::shared_ptr<BookCharacterEditDialogLogic> openLogic(const QString &tag);
    // A part of the open dialog by object name.
    static QWidget *openPart(const QString &tag, const QString &objectName);
};
