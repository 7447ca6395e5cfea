#pragma once

// The state of the character sort dialog: the book's groups and, per group (and for the
// ungrouped ones), its live characters in list order. A move inside one section is kept
// and stored at once as one sequence over the whole book (groups in order, the
// ungrouped last), writing only the characters whose sort changes.

#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"

#include "pages/book/characters/list/book_character_book_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class SyncIdentityRepairResult;

class BookCharacterSortLogic : public BookCharacterBookDialogLogic {
public:
    static constexpr const char *kTag = "book-character-sort";

    BookCharacterSortLogic(QString bookId, std::function<void()> onChanged);

    const QList<BookCharacterGroupEntity> &groups() const { return m_groups; }
    // The section of a group id ("" the ungrouped one).
    QList<BookCharacterEntity> section(const QString &key) const { return m_sections.value(key); }
    bool isEmpty() const;
    // Every section in writing order: groups, then the ungrouped.
    QList<BookCharacterEntity> flattened() const;

    QCoro::Task<> load() override;
    // Moves a row inside its section and stores the order; false on a failed save (toast,
    // stored order again).
    QCoro::Task<bool> reorder(QString sectionKey, int from, int to);
    void handleIdentityRepair(const SyncIdentityRepairResult &result) override;

private:
    QCoro::Task<bool> saveOrder();

    QList<BookCharacterGroupEntity> m_groups;
    QHash<QString, QList<BookCharacterEntity>> m_sections;
};
