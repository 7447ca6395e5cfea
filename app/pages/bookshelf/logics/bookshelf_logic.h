#pragma once

// The state of the bookshelf page: the top level of the writing desk (the books outside
// groups and the groups, in their shared order) and every operation the page offers on
// them. Loads are numbered and tied to the account session, so a slow load never shows
// another account's books or overwrites a newer load. Changes are written column by
// column: a record loaded a while ago never overwrites what changed since (a recent
// chapter, quick-input phrases, a pull).

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"
#include "pages/bookshelf/logics/bookshelf_shelf_reads.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

class BookshelfEnvironment;
class SyncIdentityRepairResult;
struct WriterTransaction;

// A cell of the desk: a book outside groups or a group.
using ShelfItem = std::variant<BookEntityPtr, GroupEntityPtr>;

class BookshelfLogic : public std::enable_shared_from_this<BookshelfLogic> {
public:
    static constexpr const char *kLoadFailed = "书架加载失败，请稍后重试";
    static constexpr const char *kSaveFailed = "保存失败，请稍后重试";
    // The desk's own line when its books could not be read and none are shown yet: an
    // unread shelf is never drawn as an empty one.
    static constexpr const char *kShelfUnread = "书架加载失败";
    static constexpr const char *kReloadShelf = "重新加载";

    static std::shared_ptr<BookshelfLogic> create(std::shared_ptr<BookshelfEnvironment> environment);
    virtual ~BookshelfLogic() = default;

    // The one change notification of the view, and where failures of the page's own
    // actions are told (as toasts).
    std::function<void()> onChanged;
    std::function<void(const QString &)> onError;

    const QList<ShelfItem> &shelfItems() const { return m_items; }
    const QList<BookEntityPtr> &bookList() const { return m_books; }
    const QList<GroupEntityPtr> &groupList() const { return m_groups; }
    bool hasLoaded() const { return m_loaded; }
    // The last load failed while nothing read before is shown.
    bool loadFailed() const { return m_loadFailed && !m_loaded; }
    quint64 loadGeneration() const { return m_loadGeneration; }
    // The generation of the load shown last.
    quint64 shownGeneration() const { return m_shownGeneration; }
    bool isClosed() const { return m_closed; }
    const std::shared_ptr<BookshelfEnvironment> &environment() const { return m_environment; }

    // Starts a load without waiting for it.
    void reload();
    QCoro::Task<> load();
    // Drops running loads; nothing is shown afterwards.
    void close();

    // Rewrites the ids of the loaded records (nothing is read).
    virtual void applyIdentityRepair(const SyncIdentityRepairResult &result);

    // Reads the live book and opens the editor on it, unless the editor is open already
    // or the session changed meanwhile; reloads in every case.
    QCoro::Task<> openBook(QString bookId);
    QCoro::Task<> createGroup(QString name);
    // Writes the trimmed name only when it differs from the stored one.
    QCoro::Task<> renameGroup(QString groupId, QString name);
    // False when the group could not be dissolved (told already).
    QCoro::Task<bool> dissolveGroup(GroupEntity group);
    QCoro::Task<> deleteBook(QString bookId);
    // Into `groupId` (empty: the top level), after that group's last book.
    QCoro::Task<> moveBookToGroup(QString bookId, QString groupId);

    // Pushes a nested route of the bookshelf ("/bookGroup" …) and reloads once it was
    // popped.
    std::function<QCoro::Task<>(QString route, QString argument)> pushNested;
    QCoro::Task<> openNested(QString route, QString argument);
    // Book import (completes when over), then a reload.
    QCoro::Task<> importBooks();
    // The global search; a second one does not open while one is open.
    QCoro::Task<> openGlobalSearch();
    bool isOpeningSearch() const { return m_openingSearch; }

    // The in-memory order: books and groups by ascending sort, the books first among
    // equal numbers.
    static QList<ShelfItem> mergeBySort(const QList<BookEntityPtr> &books, const QList<GroupEntityPtr> &groups);

protected:
    explicit BookshelfLogic(std::shared_ptr<BookshelfEnvironment> environment);
    // The reads of one load, in the session the load started in; and what the page shows
    // of them once they arrived while the load was still current. The desk reads its
    // top level; a group's page overrides both.
    virtual QCoro::Task<BookshelfShelf> readShelf(WriterSession session, ContentVisibilityScope visibility);
    virtual void applyShelf(BookshelfShelf shelf);
    void notifyChanged();
    void reportError(const QString &where, const QString &message);
    // Runs a write and reloads; a failure is logged and told. False when it failed.
    QCoro::Task<bool> writeThenReload(QString where, std::function<QCoro::Task<>()> write);

    QList<ShelfItem> m_items;
    QList<BookEntityPtr> m_books;
    QList<GroupEntityPtr> m_groups;

private:
    std::shared_ptr<BookshelfEnvironment> m_environment;
    quint64 m_loadGeneration = 0;
    quint64 m_shownGeneration = 0;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_closed = false;
    bool m_openingSearch = false;
};

// Column-wise book and group writes shared by the bookshelf's pages and its dialog. Each
// marks the row dirty with the current time, and writes nothing when no column changes.
namespace bookshelf_writes {

struct BookInfoChange {
    QString name;
    QString author;
    QString tag;
    QString cover;
    QString coverPreset;
};

// Rows changed (0 or 1).
QCoro::Task<qint64> updateBookInfo(WriterSession session, QString bookId, BookInfoChange change);
QCoro::Task<qint64> moveBook(WriterSession session, QString bookId, QString groupId);
// The same move as one statement of an open transaction.
QCoro::Task<qint64> moveBook(WriterTransaction transaction, QString bookId, QString groupId);
QCoro::Task<qint64> renameGroup(WriterSession session, QString groupId, QString name);
// A new group after everything on the top level; gives its id.
QCoro::Task<QString> createGroup(WriterSession session, QString name);

} // namespace bookshelf_writes
