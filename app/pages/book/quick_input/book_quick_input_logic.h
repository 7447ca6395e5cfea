#pragma once

// The phrase list of the "快捷短语管理" dialog: one book's quick-input phrases as rows,
// added, edited, deleted and reordered, each change written to the book record at once.
//
// Every operation runs in the book editor's phrase queue, which the bottom bar's own
// add shares, and starts from what is stored: a phrase the bar added while the dialog
// was open is kept rather than written over. Rows carry keys of their own, so equal
// phrases are still two rows that either can be dragged.

#include "core/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class BookQuickInputLogic : public std::enable_shared_from_this<BookQuickInputLogic> {
public:
    struct QuickInput {
        qint64 key = 0;
        QString text;
    };
    // The book record's store; a write answers the rows it changed.
    struct Store {
        std::function<QCoro::Task<QStringList>(QString bookId)> read;
        std::function<QCoro::Task<qint64>(QString bookId, QStringList phrases)> write;
    };

    static constexpr int kEntryMaxLength = 20;
    static constexpr int kEditMaxLength = 40;
    static constexpr const char *kStorageKey = "tb_book.quick_input";
    static constexpr const char *kSaveFailedText = "保存失败，请稍后重试";

    // The queue of every phrase write of the editor: the bar's add and this dialog.
    static const std::shared_ptr<core::AsyncMutex> &sharedQueue();

    // `queue` defaults to the shared one; `store` to the book table of the current session.
    BookQuickInputLogic(QString bookId, std::function<void()> onSaved, std::shared_ptr<core::AsyncMutex> queue = {},
                        Store store = {});
    ~BookQuickInputLogic();

    const QString &bookId() const { return m_bookId; }
    const QList<QuickInput> &rows() const { return m_rows; }
    QStringList texts() const;
    // Runs after every change of the rows.
    void setOnRowsChanged(std::function<void()> fn) { m_onRowsChanged = std::move(fn); }
    // Listens for repaired book ids while `owner` lives.
    void listenForIdentityRepairs(QObject *owner);
    void close() { m_closed = true; }

    QCoro::Task<> load();
    // Enter in the entry field (the field has already been emptied).
    QCoro::Task<> addText(QString text);
    QCoro::Task<> modifyText(qint64 key, QString text);
    QCoro::Task<> deleteText(qint64 key);
    // While dragging: the dragged row passes over another; false when refused.
    bool reorder(qint64 draggedKey, qint64 overKey);
    QCoro::Task<> reorderDone();

    // Why a candidate list cannot be stored (the toast), or nothing.
    std::optional<QString> refusal(const QStringList &candidate) const;

private:
    QCoro::Task<bool> catchUp();
    QCoro::Task<> save(QStringList candidate);
    void setRows(const QStringList &texts);
    void rowsChanged();
    int indexOf(qint64 key) const;

    QString m_bookId;
    std::function<void()> m_onSaved;
    std::shared_ptr<core::AsyncMutex> m_queue;
    Store m_store;
    QList<QuickInput> m_rows;
    qint64 m_nextKey = 1;
    std::function<void()> m_onRowsChanged;
    bool m_closed = false;
};
