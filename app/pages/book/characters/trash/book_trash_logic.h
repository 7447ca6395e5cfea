#pragma once

// The state of one book's trash page for one kind of record (characters or
// foreshadows): the trashed entries as last loaded, and restoring, erasing and
// cleaning them. What differs between the kinds (how entries are read, restored and
// erased, what is told afterwards) comes from a source; ids are resolved through cloud
// sync's identity repairs at every step, so an entry renamed by a sync meanwhile is
// still the one acted on.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct BookTrashEntry {
    QString id;
    qint64 deletedAt = 0;
    QString title;     // first line, bold
    QStringList lines; // the lines under it, muted
    QString statusLabel{}; // foreshadows: "待埋下" …
};

class BookTrashSource {
public:
    virtual ~BookTrashSource() = default;
    // The book's entries in the trash and not erased, in display order.
    virtual QCoro::Task<QList<BookTrashEntry>> list(QString bookId, WriterSession session) = 0;
    virtual QCoro::Task<> restore(QString entryId, WriterSession session) = 0;
    // One transaction; false when it failed (the entry stays in the trash).
    virtual QCoro::Task<bool> erase(QString entryId, WriterSession session) = 0;
    // Tells the rest of the program after a change.
    virtual QCoro::Task<> notify(QString bookId) = 0;
};

class BookTrashLogic : public std::enable_shared_from_this<BookTrashLogic> {
public:
    BookTrashLogic(QString bookId, std::shared_ptr<BookTrashSource> source);
    ~BookTrashLogic();

    // Starts the first load.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    // The book id as sync identity repairs have made it.
    QString bookId() const;
    bool isLoading() const { return m_loading; }
    const QList<BookTrashEntry> &entries() const { return m_entries; }

    QCoro::Task<> load();
    QCoro::Task<> restore(QString entryId);
    // True when it was erased.
    QCoro::Task<bool> erase(QString entryId);
    // Erases every entry as last loaded, each on its own; gives how many could not be
    // erased (they stay listed).
    QCoro::Task<int> clean();

    std::function<void()> onChanged;

    // `kind` "book", "character", "chapter" …; the id itself when sync is not running.
    static QString resolve(const QString &kind, const QString &id);

private:
    void changed();

    QString m_bookId;
    std::shared_ptr<BookTrashSource> m_source;
    QList<BookTrashEntry> m_entries;
    bool m_loading = true;
    bool m_closed = false;
    quint64 m_loadGeneration = 0;
};
