#pragma once

// The state of the group management dialog: the book's groups with the number of live
// characters in each, and creating, renaming, reordering and dissolving groups. Every
// stored change is announced (CharacterDataChangedEvent and the opener's callback);
// dissolving and reordering each run in one transaction.

#include "entity/character/book_character_group_entity.h"

#include "pages/book/characters/list/book_character_book_dialog_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class SyncIdentityRepairResult;

class BookCharacterGroupManagementLogic : public BookCharacterBookDialogLogic {
public:
    static constexpr const char *kTag = "book-character-group-management";

    BookCharacterGroupManagementLogic(QString bookId, std::function<void()> onChanged);

    const QList<BookCharacterGroupEntity> &groups() const { return m_groups; }
    int countOf(const QString &groupId) const { return m_counts.value(groupId); }

    QCoro::Task<> load() override;
    // False (with a toast) when the name is taken or the write failed.
    QCoro::Task<bool> rename(QString groupId, QString name);
    QCoro::Task<bool> create(QString name);
    QCoro::Task<bool> dissolve(QString groupId);
    // Moves the row and stores the order 1..n; false (toast, stored order again) on failure.
    QCoro::Task<bool> reorder(int from, int to);
    void handleIdentityRepair(const SyncIdentityRepairResult &result) override;

private:
    void notifyChanged();
    bool nameTaken(const QString &name, const QString &exceptId) const;

    QList<BookCharacterGroupEntity> m_groups;
    QHash<QString, int> m_counts;
};
