#pragma once

// The foreshadow tab's state: the live foreshadows of the open book (the newest load
// wins), the status filter, the order flag and what the list shows. It reloads once per
// burst of changes (foreshadows stored, a sync that finished or pulled foreshadows) and
// moves foreshadows to the trash.

#include "entity/foreshadow/book_foreshadow_entity.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BookForeshadowListLogic : public std::enable_shared_from_this<BookForeshadowListLogic> {
public:
    static constexpr int kAll = -1;

    BookForeshadowListLogic(QString bookId, bool reversed);
    ~BookForeshadowListLogic();

    // Subscribes and loads; call once after making.
    void start();
    void close();
    bool isClosed() const { return m_closed; }

    const QString &bookId() const { return m_bookId; }
    // Another book reloads; the order only changes what is shown.
    void setParams(const QString &bookId, bool reversed);
    bool isReversed() const { return m_reversed; }

    int filter() const { return m_filter; }
    void setFilter(int filter);

    bool isLoading() const { return m_loading; }
    const QList<BookForeshadowEntity> &items() const { return m_items; }
    // The filtered list, reversed when the order flag is set.
    QList<BookForeshadowEntity> visible() const;
    // The centred text for an empty visible list.
    QString emptyText() const;

    // Reads the book's live foreshadows; only the newest load applies.
    QCoro::Task<> load();
    // One load on a later turn for any number of requests before it.
    void scheduleLoad();
    qint64 loadsStarted() const { return m_loadCounter; }

    // Moves it to the trash, tells the others, reloads. False (and a toast) on failure.
    QCoro::Task<bool> moveToTrash(QString foreshadowId);

    std::function<void()> onChanged;
    std::function<void(const QString &)> toast;

private:
    void changed();
    static QCoro::Task<> runLoad(std::shared_ptr<BookForeshadowListLogic> self);
    static QCoro::Task<bool> runDelete(std::shared_ptr<BookForeshadowListLogic> self, QString foreshadowId);

    QString m_bookId;
    bool m_reversed = false;
    int m_filter = kAll;
    bool m_loading = true;
    bool m_loadScheduled = false;
    qint64 m_loadCounter = 0;
    QList<BookForeshadowEntity> m_items;
    bool m_closed = false;
    EventSubscription m_dataChanges;
    EventSubscription m_syncChanges;
};
