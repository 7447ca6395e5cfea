#pragma once

// What the catalogue's side pages (chapter and outline sorting, batch editing, the
// book's trash) share: the book they were opened for, passed through the sync's
// identity memory; the editor around them; the exit back to the catalogue list; the
// closed flag every wait re-checks; the page's one change notification; and the
// identity-repair registration, removed when the page closes.
//
// A page's controller belongs to its view: the view opens it, closes it when the
// catalogue discards the page, and redraws on its notification. Coroutines hold the
// controller alive and stop quietly once it has closed or the account session changed.

#include "entity/book/book_entity.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BookMenuEditor;
class QObject;
class SyncIdentityRepairResult;
class WriterSession;

class BookMenuPageLogic : public std::enable_shared_from_this<BookMenuPageLogic> {
public:
    BookMenuPageLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit);
    virtual ~BookMenuPageLogic();
    BookMenuPageLogic(const BookMenuPageLogic &) = delete;
    BookMenuPageLogic &operator=(const BookMenuPageLogic &) = delete;

    // Resolves the book id and starts the first load.
    void open();
    // Stops every later redraw and write; removes the identity-repair registration.
    void close();
    bool isClosed() const { return m_closed; }

    const QString &bookId() const { return m_bookId; }
    // The header's "完成": back to the catalogue list (which reads the book again).
    void finish();

    EditorChangeNotifier &changes() { return m_changes; }
    void update();

    // Shared by the pages that hold a whole catalogue: the book with its live volumes,
    // chapters and outlines, without texts; none when the book is gone.
    static QCoro::Task<std::optional<BookEntity>> readLiveCatalogue(QString bookId, WriterSession session);
    // Copies each volume's expanded flag from the volume of the same id in `before`.
    static void keepExpandedFlags(const BookEntity &before, BookEntity &after);
    // Rewrite the ids a record holds that the repair replaced: the book's own (id, group,
    // recent chapter), a volume's (id, book), a chapter's (id, book, volume), and the
    // book with its whole catalogue.
    static void replaceBookIdentities(BookEntity &book, const SyncIdentityRepairResult &result);
    static void replaceVolumeIdentities(VolumeEntity &volume, const SyncIdentityRepairResult &result);
    static void replaceChapterIdentities(ChapterEntity &chapter, const SyncIdentityRepairResult &result);
    static void replaceCatalogueIdentities(BookEntity &book, const SyncIdentityRepairResult &result);
    // The newest id of a record that sync may have replaced.
    static QString resolveIdentity(const QString &kind, const QString &id);
    static void toast(const QString &text, const QString &where);

protected:
    // Runs after open() resolved the book id.
    virtual void onOpen() = 0;
    // Runs once when the page closes, before the notification is disposed.
    virtual void onClose() {}
    // A new identity repair arrived; the page's book id is already mapped.
    virtual void onIdentityRepair(const SyncIdentityRepairResult &) {}

    // Listens for identity repairs until the page closes (the ones remembered for the
    // user arrive at once).
    void listenForIdentityRepairs();
    BookMenuEditor &editor() const { return *m_editor; }
    // The page's book id passed through the identity memory again.
    QString refreshBookId();
    // Reads the page's book with its live catalogue for a (re)load. Nothing when the read
    // no longer applies (a newer load began, the page closed, the session changed) or
    // failed (logged); otherwise the book, or an empty value when it is gone.
    static QCoro::Task<std::optional<std::optional<BookEntity>>> readForLoad(std::shared_ptr<BookMenuPageLogic> self);

    template<typename T>
    std::shared_ptr<T> selfAs()
    {
        return std::static_pointer_cast<T>(shared_from_this());
    }

private:
    QString m_bookId;
    std::shared_ptr<BookMenuEditor> m_editor;
    std::function<void()> m_onExit;
    std::unique_ptr<QObject> m_repairOwner;
    EditorChangeNotifier m_changes;
    // Raised by every load; a load whose serial is no longer the newest drops its result.
    quint64 m_loadSerial = 0;
    bool m_closed = false;
};
