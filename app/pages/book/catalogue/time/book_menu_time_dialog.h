#pragma once

// The catalogue's "目录时间显示" choice (modification or creation time), opened from
// the book functions menu. It belongs to one account session: the session it was opened
// in must still be the current, ready one when the author confirms, or nothing is
// stored; a session change while it is open closes it. One choice at a time.

#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookMenuTimeLogic;

class BookMenuTimeDialog : public std::enable_shared_from_this<BookMenuTimeDialog> {
public:
    BookMenuTimeDialog(std::function<bool()> ownerCheck, std::shared_ptr<BookMenuTimeLogic> timeLogic);
    ~BookMenuTimeDialog();

    QCoro::Task<> show();
    void dispose();

    // "book-menu-time-<n>", distinct per dialog object.
    const QString &tag() const { return m_tag; }
    QString selectionTag() const { return m_tag + QStringLiteral("-selection"); }
    bool isDisposed() const { return m_disposed; }

    // Stores the choice of option `index` (0 "修改时间", 1 "创建时间") for `generation`.
    QCoro::Task<> save(int index, qint64 generation);

private:
    bool isCurrent(qint64 generation) const;
    void openChoice(qint64 generation);
    void watchSession();
    void dismissOverlays();

    std::function<bool()> m_ownerCheck;
    std::shared_ptr<BookMenuTimeLogic> m_timeLogic;
    EditorChangeNotifier::Subscription m_logicSubscription;
    QString m_tag;
    bool m_showing = false;
    bool m_disposed = false;
    std::optional<qint64> m_shownGeneration;
};
