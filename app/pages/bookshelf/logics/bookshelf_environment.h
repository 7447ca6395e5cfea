#pragma once

// What the bookshelf needs from outside its pages: the account session, the root
// navigation to the editor, the sync engine, and the screens of subsystems that are
// not part of the bookshelf. The running app gives the real ones; where a subsystem
// does not exist yet its entry says so and the page shows it as unavailable.

#include "entity/book/book_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;
class SyncIdentityRepairResult;

class BookshelfEnvironment {
public:
    static constexpr const char *kEditorRoute = "/bookEditor";

    virtual ~BookshelfEnvironment() = default;

    virtual qint64 sessionGeneration() const;
    // False while the account session is not ready or local data is being migrated.
    virtual bool canOpenLocalContent() const;
    // The newest id that replaced `id` of `kind` ("book", "group", "chapter").
    virtual QString resolveIdentity(const QString &kind, const QString &id) const;
    // The sync that follows a login.
    virtual void startLoginSync();
    // The sync engine's identity repairs, heard under `owner` until unregistered.
    virtual void registerIdentityRepair(QObject *owner, std::function<void(const SyncIdentityRepairResult &)> handler);
    virtual void unregisterIdentityRepair(QObject *owner);

    // The application's current root route ("/", "/bookEditor").
    virtual QString currentRootRoute() const;
    // Opens the editor on the book and completes when the author has left it.
    virtual QCoro::Task<> openEditor(BookEntity book);

    // Screens of other subsystems, installed by the running app (RootApp); without them
    // nothing opens. The memo workspace (built once, on the first switch to it).
    virtual QWidget *createMemoPage(std::function<void()> onShowBookshelf);
    // Book import (BookIEUtil's open dialog, then the import with the dialog layer's
    // loading indicator and toasts): completes when the import is over.
    virtual QCoro::Task<> importBooks();
    // The export dialog on a book (the one the running app installed).
    virtual void exportBook(BookEntity book);
    // The global book search (the one the running app installed): completes when the
    // dialog, and the editor opened from it, are closed.
    virtual QCoro::Task<> openGlobalSearch();

    // The environment the pages use (the default one until set).
    static std::shared_ptr<BookshelfEnvironment> current();
    static void setCurrent(std::shared_ptr<BookshelfEnvironment> environment);

    // The running app's root navigation, set by the main page's owner.
    struct RootNavigation {
        std::function<QString()> currentRoute;
        std::function<QCoro::Task<>(BookEntity)> openEditor;
    };
    static void setRootNavigation(RootNavigation navigation);
    // The running app's export dialog for a book, set by the main page's owner.
    static void setBookExporter(std::function<void(BookEntity)> exporter);
    // The running app's global book search, set by the main page's owner.
    static void setGlobalSearch(std::function<QCoro::Task<>()> opener);
    // The running app's memo workspace, set by the main page's owner.
    using MemoPageFactory = std::function<QWidget *(std::function<void()> onShowBookshelf)>;
    static void setMemoPageFactory(MemoPageFactory factory);
};
