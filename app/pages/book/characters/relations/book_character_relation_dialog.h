#pragma once

// The relation dialog of a book: the relation graph of the book's characters, browsed
// batch by batch (the whole cast or one character with its direct relations), beside
// the management pane, which shows the relation list, a character selector or the form
// of a new or an edited relation. Narrower than 720 the two become the tabs "关系图"
// and "关系列表"; wide, the graph may take the whole (larger) dialog.

#include "entity/character/book_character_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <memory>

class BookCharacterRelationDialogLogic;
class BookCharacterRelationForm;
class BookCharacterRelationGraphPanel;
class BookCharacterRelationListPanel;
class BookCharacterSelectorPanel;

class BookCharacterRelationDialog {
public:
    static constexpr int kWidth = 1020;
    static constexpr int kHeight = 740;
    static constexpr int kExpandedWidth = 1180;
    static constexpr int kExpandedHeight = 820;
    static constexpr int kNarrowWidth = 720;

    static QString tag() { return QStringLiteral("book-character-relations"); }
    static QString deleteTag(const QString &relationId)
    {
        return QStringLiteral("book-character-relation-delete-") + relationId;
    }

    // Opens the dialog for `bookId`, focused on `focusCharacterId` when it names a
    // character; `characters` (the opener's records) show until the first load.
    static DialogHandle show(const QString &bookId, const QString &focusCharacterId = {},
                             const QList<BookCharacterEntity> &characters = {});

    // The parts of the open dialog (tests, screenshots), or null.
    static BookCharacterRelationGraphPanel *openPanel();
    static std::shared_ptr<BookCharacterRelationDialogLogic> openLogic();
    static BookCharacterRelationListPanel *openList();
    static BookCharacterSelectorPanel *openSelector();
    static BookCharacterRelationForm *openForm();
    // The narrow arrangement's tab row, or null.
    static QWidget *openTabs();
};
