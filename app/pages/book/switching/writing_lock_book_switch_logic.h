#pragma once

// The list of the writing-lock book picker: the author's books in bookshelf order, a name
// search and the choice of a book, which switches the editor (BookEditorLogic::switchBook).
//
// One logic lives for one opening of the picker. It is current while it is neither
// disposed nor closed, no token-invalid event was seen, the editor is open, the account
// session and user are those of its start, and the writing lock still allows switching
// under the same lock generation. A change of the account, the login, the token or the
// lock closes the picker; a finished sync or a change of what is hidden reloads the list.
// A load overtaken by a newer one (or by disposal) is dropped.

#include "entity/book/book_entity.h"
#include "entity/book/group_entity.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BookEditorLogic;
class EditorTopBarLogic;

class WritingLockBookSwitchLogic : public std::enable_shared_from_this<WritingLockBookSwitchLogic> {
public:
    // `close` removes the picker from the screen.
    static std::shared_ptr<WritingLockBookSwitchLogic> create(std::function<void()> close);
    ~WritingLockBookSwitchLogic();
    WritingLockBookSwitchLogic(const WritingLockBookSwitchLogic &) = delete;
    WritingLockBookSwitchLogic &operator=(const WritingLockBookSwitchLogic &) = delete;

    bool isCurrent() const;
    QCoro::Task<> loadBooks();
    // The books whose name holds the trimmed keyword, letter case aside; all without one.
    QList<BookEntityPtr> filteredBooks() const;
    QString currentBookId() const;
    // The name of the book's group, or "未分组".
    QString groupName(const BookEntity &book) const;
    void setKeyword(const QString &text);
    const QString &keyword() const { return m_keyword; }
    // Switches the editor to the book; true when it is the open book afterwards.
    QCoro::Task<bool> selectBook(BookEntityPtr book);
    void dispose();

    bool isDisposed() const { return m_disposed; }
    bool isClosed() const { return m_closed; }
    bool isLoading() const { return m_loading; }
    const QString &errorText() const { return m_errorText; }
    const std::optional<QString> &selectingBookId() const { return m_selectingBookId; }
    bool isSelecting() const { return m_selectingBookId.has_value(); }
    const QList<BookEntityPtr> &books() const { return m_books; }
    qint64 loadSerial() const { return m_loadSerial; }

    // Bookshelf order: by the position of the book's group in `groups` (1 for the first;
    // 0, so first of all, for a book whose group is not among them), then the book's
    // sort value, then its id as text.
    static void sortBooks(QList<BookEntityPtr> &books, const QList<GroupEntityPtr> &groups);

    EditorChangeNotifier &changes() { return m_changes; }

private:
    explicit WritingLockBookSwitchLogic(std::function<void()> close);
    void attach();
    void recheckAccess();
    void notify() { m_changes.notify(); }
    static QCoro::Task<> runLoad(std::shared_ptr<WritingLockBookSwitchLogic> self);
    static QCoro::Task<bool> runSelect(std::shared_ptr<WritingLockBookSwitchLogic> self, BookEntityPtr book);

    std::function<void()> m_close;
    std::weak_ptr<EditorTopBarLogic> m_topBar;
    std::weak_ptr<BookEditorLogic> m_editor;
    qint64 m_sessionGeneration = 0;
    std::optional<qint64> m_userId;
    int m_lockGeneration = 0;
    std::vector<EventSubscription> m_subscriptions;
    EditorChangeNotifier::Subscription m_topBarSubscription;
    bool m_disposed = false;
    bool m_closed = false;
    bool m_tokenInvalid = false;
    qint64 m_loadSerial = 0;
    bool m_loading = true;
    QString m_errorText;
    std::optional<QString> m_selectingBookId;
    QString m_keyword;
    QList<BookEntityPtr> m_books;
    QHash<QString, QString> m_groupNames;
    EditorChangeNotifier m_changes;
};
