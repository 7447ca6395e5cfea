#pragma once

// The bookshelf trash's state: the trashed books, most recently deleted first (hidden
// ones too), and restoring, erasing one book and emptying the trash through the trash
// service. Success is told only when every erasure committed; a book that could not be
// erased stays listed. Loads are numbered and tied to the account session. Ids are kept
// current by the sync engine's identity repairs.

#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BookshelfEnvironment;
class SyncIdentityRepairResult;

class BookshelfTrashLogic : public std::enable_shared_from_this<BookshelfTrashLogic> {
public:
    static constexpr const char *kRestored = "恢复成功";
    static constexpr const char *kRestoreFailed = "恢复失败，请稍后重试";
    static constexpr const char *kErased = "删除成功";
    static constexpr const char *kEmptied = "操作成功";
    static constexpr const char *kEraseFailed = "删除失败，请稍后重试";
    static constexpr const char *kLoadFailed = "回收站加载失败，请稍后重试";

    static std::shared_ptr<BookshelfTrashLogic> create(std::shared_ptr<BookshelfEnvironment> environment);

    std::function<void()> onChanged;
    // A message for the author (a toast, which also ends the busy indicator).
    std::function<void(const QString &)> onMessage;
    // Erasures run under a busy indicator.
    std::function<void(bool)> onBusy;

    const QList<BookEntityPtr> &books() const { return m_books; }
    bool hasLoaded() const { return m_loaded; }
    quint64 shownGeneration() const { return m_shownGeneration; }
    bool isErasing() const { return m_erasing; }
    // "剩余保留时间: " and what is left ("2天", "5小时", "59分钟", "已过期").
    static QString remainingCaption(const BookEntity &book);

    void reload();
    QCoro::Task<> load();
    void close();
    void applyIdentityRepair(const SyncIdentityRepairResult &result);

    QCoro::Task<bool> restore(BookEntityPtr book);
    QCoro::Task<bool> erase(BookEntityPtr book);
    // Every listed book, in list order, one transaction each; a failed one does not
    // stop the others.
    QCoro::Task<bool> eraseAll();

private:
    explicit BookshelfTrashLogic(std::shared_ptr<BookshelfEnvironment> environment);
    void notifyChanged();
    void tell(const QString &message);
    QCoro::Task<bool> eraseBooks(QList<BookEntity> books, QString success);

    std::shared_ptr<BookshelfEnvironment> m_environment;
    QList<BookEntityPtr> m_books;
    quint64 m_loadGeneration = 0;
    quint64 m_shownGeneration = 0;
    bool m_loaded = false;
    bool m_closed = false;
    bool m_erasing = false;
};
