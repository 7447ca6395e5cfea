#pragma once

// "角色排序": the book's characters in group sections; dragging a row by its handle
// moves it inside its section, and the new order is stored at once.

#include "pages/book/characters/list/book_character_sort_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

class BookCharacterSortDialog {
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 620;
    static constexpr int kMaxHeight = 680;
    static constexpr int kRowHeight = 52;

    QString bookId;
    std::function<void()> onChanged{};

    DialogHandle show() const;

    static std::shared_ptr<BookCharacterSortLogic> openLogic();
    static QWidget *openPart(const QString &objectName);
    // Drags row `from` of a section onto slot `to` by its handle (tests).
    static void dragRow(const QString &sectionKey, int from, int to);
};
