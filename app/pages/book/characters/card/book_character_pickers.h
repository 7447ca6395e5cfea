#pragma once

// The two pickers of the character card: the group ("未分组" or one of the book's
// groups, with "新建分组") and the bound character-setting outline ("不绑定" or one of
// the available outlines, with "新建角色设定大纲"). Choosing a row closes the picker and
// then hands its id over; the create button closes it and then asks for a new one.

#include "entity/book/chapter_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <functional>

struct CharacterPickerRow {
    QString id; // "" stands for none
    QString title;
};

class BookCharacterGroupDialog {
public:
    QString tag;
    QList<BookCharacterGroupEntity> groups;
    QString selectedId;
    std::function<void(const QString &id)> onSelect{};
    std::function<void()> onCreate{};

    DialogHandle show() const;
    QList<CharacterPickerRow> rows() const;
};

class BookCharacterOutlineDialog {
public:
    QString tag;
    QList<ChapterEntity> outlines;
    QString selectedId;
    std::function<void(const QString &id)> onSelect{};
    std::function<void()> onCreate{};

    DialogHandle show() const;
    QList<CharacterPickerRow> rows() const;
};

namespace CharacterPicker {
// Rows of the open picker under `tag` and their checked row (tests), -1 when none.
int checkedRow(const QString &tag);
QStringList rowTitles(const QString &tag);
// Clicks a row of the open picker (tests drive it as the author would).
bool clickRow(const QString &tag, int row);
} // namespace CharacterPicker
