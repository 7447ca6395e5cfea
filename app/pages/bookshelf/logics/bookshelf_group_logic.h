#pragma once

// The state of a group's page: the group (none before the first load, and when it is
// gone or hidden from the author) and its live books by sort. Loads share the desk's
// numbering and account-session guard, so a late load never shows another account's
// books; every book operation is the desk's. The group id is passed through the sync
// engine's identity repairs when the page opens and kept current by later repairs.

#include "pages/bookshelf/logics/bookshelf_logic.h"

#include <optional>

class BookshelfGroupLogic : public BookshelfLogic {
public:
    static std::shared_ptr<BookshelfGroupLogic> create(std::shared_ptr<BookshelfEnvironment> environment,
                                                       QString openingGroupId);

    const QString &groupId() const { return m_groupId; }
    // The loaded group, or null.
    const GroupEntityPtr &group() const { return m_group; }

    void applyIdentityRepair(const SyncIdentityRepairResult &result) override;

    // Both do nothing while no group is loaded. Renaming writes the trimmed name.
    QCoro::Task<> renameCurrentGroup(QString name);
    // Its books go back to the desk; false when nothing was dissolved.
    QCoro::Task<bool> dissolveCurrentGroup();

protected:
    QCoro::Task<BookshelfShelf> readShelf(WriterSession session, ContentVisibilityScope visibility) override;
    void applyShelf(BookshelfShelf shelf) override;

private:
    BookshelfGroupLogic(std::shared_ptr<BookshelfEnvironment> environment, QString groupId);

    QString m_groupId;
    GroupEntityPtr m_group;
};
