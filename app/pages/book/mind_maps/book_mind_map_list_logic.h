#pragma once

// The mind-map tab's state: the live mind maps of the open book (only the newest load
// applies), a per-map summary cache, which map the catalogue selects, and the row
// operations (rename, duplicate, delete). Selections by click wait for the editors'
// pending saves; quick clicks share one flush and the last one wins.

#include "entity/mind_map/book_mind_map_entity.h"
#include "event/event_bus.h"
#include "pages/book/mind_maps/mind_map_create_selection.h"
#include "pages/book/mind_maps/mind_map_list_summary.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookMindMapListLogic : public std::enable_shared_from_this<BookMindMapListLogic> {
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kMaxTitleLength = 100;

    BookMindMapListLogic(QString bookId, bool reversed);
    ~BookMindMapListLogic();

    // Where the selection lives (the catalogue): what it holds and how to change it
    // (none clears it). Set before start().
    std::function<std::optional<QString>()> selectedId;
    std::function<void(const std::optional<QString> &)> select;
    // Saves what open editors hold; by default every pending save.
    std::function<QCoro::Task<>()> flush;
    std::function<void(const QString &)> toast;
    std::function<void()> onChanged;
    // A row to bring into view, by id, once the list shows it.
    std::function<void(const QString &)> onReveal;

    // Subscribes and loads; call once after making.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    const QString &bookId() const { return m_bookId; }
    bool isReversed() const { return m_reversed; }
    // Another book reloads from scratch; another order keeps the selection in view.
    void setParams(const QString &bookId, bool reversed);

    bool isLoading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    const QList<BookMindMapEntity> &items() const { return m_items; }
    QList<BookMindMapEntity> displayItems() const;
    // The row's summary, from the cache while its time and document are unchanged.
    MindMapListSummary summaryFor(const BookMindMapEntity &row);
    qsizetype cachedSummaries() const { return m_summaryCache.size(); }
    // "12 个节点 · 2024-05-01 08:00 · 尚未同步", or "数据异常 · …" for an unreadable one.
    QString summaryText(const BookMindMapEntity &row);
    static QString timeText(qint64 updatedAt);

    QCoro::Task<> load();
    // The retry button: the loading state again, then a load.
    void retry();
    qint64 loadsStarted() const { return m_loadGeneration; }

    // A click on a row: selects it once pending saves are written.
    QCoro::Task<> selectByClick(QString mindMapId);
    // Stores a new title; nothing for a blank one or the title the row had.
    QCoro::Task<bool> rename(QString mindMapId, QString oldTitle, QString newTitle);
    QCoro::Task<bool> duplicate(QString mindMapId);
    QCoro::Task<bool> moveToTrash(QString mindMapId);
    bool isDuplicating() const { return m_duplicating; }
    // Stores a new map of the choice (after pending saves are written), selects it and
    // announces it; throws on any failure, a row stored before the failure stays.
    QCoro::Task<> create(MindMapCreateSelection selection);
    // A row made elsewhere (creation): select it now, reveal it once loaded.
    void selectCreated(const QString &mindMapId);

private:
    struct SummaryCacheEntry {
        qint64 updatedAt = 0;
        QString documentJson;
        MindMapListSummary summary;
    };

    void changed();
    void showToast(const QString &message);
    QCoro::Task<> runFlush();
    static QCoro::Task<> runLoad(std::shared_ptr<BookMindMapListLogic> self);
    static QCoro::Task<> runSelect(std::shared_ptr<BookMindMapListLogic> self, QString mindMapId);
    static QCoro::Task<bool> runRename(std::shared_ptr<BookMindMapListLogic> self, QString id, QString oldTitle,
                                       QString newTitle);
    static QCoro::Task<bool> runDuplicate(std::shared_ptr<BookMindMapListLogic> self, QString id);
    static QCoro::Task<> runCreate(std::shared_ptr<BookMindMapListLogic> self, MindMapCreateSelection selection);
    static QCoro::Task<bool> runDelete(std::shared_ptr<BookMindMapListLogic> self, QString id);

    QString m_bookId;
    bool m_reversed = false;
    QList<BookMindMapEntity> m_items;
    QHash<QString, SummaryCacheEntry> m_summaryCache;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_duplicating = false;
    qint64 m_loadGeneration = 0;
    qint64 m_selectionGeneration = 0;
    // The flush that click selections wait for; shared by the clicks made meanwhile.
    std::shared_ptr<struct MindMapPendingFlush> m_pendingFlush;
    std::optional<QString> m_pendingRevealId;
    bool m_closed = false;
    EventSubscription m_dataChanges;
    EventSubscription m_syncChanges;
};
