#pragma once

// The batch-edit page's state: the live books of the top level of the writing desk (with
// those whose group is gone) or of one group, the selection on the records themselves
// (so a reload clears it), and the two batch actions. Each action first passes every
// listed record's ids through the sync engine's identity repairs, then writes all the
// selected books in one transaction: a failure writes none of them and is told. Loads
// are numbered and tied to the account session, like the desk's.

#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BookshelfEnvironment;

class BookshelfBatchLogic : public std::enable_shared_from_this<BookshelfBatchLogic> {
public:
    static std::shared_ptr<BookshelfBatchLogic> create(std::shared_ptr<BookshelfEnvironment> environment, QString groupId);

    std::function<void()> onChanged;
    std::function<void(const QString &)> onError;

    const QString &groupId() const { return m_groupId; }
    const QList<BookEntityPtr> &books() const { return m_books; }
    bool hasLoaded() const { return m_loaded; }
    quint64 shownGeneration() const { return m_shownGeneration; }
    bool hasSelection() const;
    QList<BookEntityPtr> selectedBooks() const;

    void toggleSelection(const BookEntityPtr &book);
    void reload();
    QCoro::Task<> load();
    void close();

    // Both do nothing without a selection and reload after a write. True when written.
    QCoro::Task<bool> deleteSelected();
    // `groupId` as the move dialog answers it (resolved; empty: the top level). Books
    // already in that group are left as they are; the others go after its last book,
    // in list order.
    QCoro::Task<bool> moveSelected(QString groupId);

private:
    BookshelfBatchLogic(std::shared_ptr<BookshelfEnvironment> environment, QString groupId);
    void notifyChanged();
    void resolveListedIdentities();
    // One write per book id, all in one transaction; a failure is logged and told.
    enum class BatchWrite { trash, move };
    QCoro::Task<bool> writeBatch(BatchWrite kind, QStringList bookIds, QString groupId);

    std::shared_ptr<BookshelfEnvironment> m_environment;
    QString m_groupId;
    QList<BookEntityPtr> m_books;
    quint64 m_loadGeneration = 0;
    quint64 m_shownGeneration = 0;
    bool m_loaded = false;
    bool m_closed = false;
};
