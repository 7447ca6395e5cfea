#pragma once

// "分组管理": the book's character groups with their sizes; a click renames a group,
// "解散" dissolves it (its characters become ungrouped), the handle reorders, and
// "新建分组" adds one.

#include "pages/book/characters/list/book_character_group_management_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

class BookCharacterGroupManagementDialog {
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 580;
    static constexpr int kMaxHeight = 680;
    static constexpr int kRowHeight = 48;

    QString bookId;
    std::function<void()> onChanged{};

    DialogHandle show() const;

    static std::shared_ptr<BookCharacterGroupManagementLogic> openLogic();
    static QWidget *openPart(const QString &objectName);
    // Drags row `from` onto slot `to` by its handle (tests).
    static void dragRow(int from, int to);
};
