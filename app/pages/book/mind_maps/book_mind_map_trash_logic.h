#pragma once

// The mind-map trash of the open book: its trashed maps, and restoring, erasing and
// emptying them. Ids are resolved through the sync's identity repairs before every
// operation, so a repair made while the page is open does not make it miss its rows.
// A failure is reported and leaves the rows shown as they were.

#include "entity/mind_map/book_mind_map_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BookMindMapTrashLogic : public std::enable_shared_from_this<BookMindMapTrashLogic> {
public:
    explicit BookMindMapTrashLogic(QString bookId);

    // The newest id that replaced `id` (by default the sync's answer).
    std::function<QString(const QString &kind, const QString &id)> resolve;
    // Erases one row for good in its own transaction (by default the trash utility's rule).
    std::function<QCoro::Task<bool>(BookMindMapEntity)> erase;
    std::function<void(const QString &)> toast;
    std::function<void()> onChanged;

    void close() { m_closed = true; onChanged = nullptr; }
    bool isClosed() const { return m_closed; }
    const QString &bookId() const { return m_bookId; }
    bool isLoading() const { return m_loading; }
    const QList<BookMindMapEntity> &items() const { return m_items; }

    QCoro::Task<> load();
    QCoro::Task<bool> restore(BookMindMapEntity row);
    QCoro::Task<bool> eraseOne(BookMindMapEntity row);
    // Erases every row shown; how many could not be erased.
    QCoro::Task<int> clean();

private:
    QString resolveBook();
    BookMindMapEntity resolved(BookMindMapEntity row);
    QString resolveId(const QString &kind, const QString &id) const;
    void notify();
    void showToast(const QString &message);
    static QCoro::Task<> runLoad(std::shared_ptr<BookMindMapTrashLogic> self);
    static QCoro::Task<bool> runRestore(std::shared_ptr<BookMindMapTrashLogic> self, BookMindMapEntity row);
    static QCoro::Task<bool> runErase(std::shared_ptr<BookMindMapTrashLogic> self, BookMindMapEntity row);
    static QCoro::Task<int> runClean(std::shared_ptr<BookMindMapTrashLogic> self);
    QCoro::Task<bool> eraseRow(BookMindMapEntity row);

    QString m_bookId;
    QList<BookMindMapEntity> m_items;
    bool m_loading = true;
    bool m_closed = false;
};
