/*
 * Connects the bookshelf to the account, sync, import and the application's own navigation, which
 * is plugged in as callbacks. The setters store those callbacks in function-local statics, shared
 * by all environments, and the matching methods look them up at the time of the call. An action
 * whose callback was not set does nothing or returns an empty result, so the bookshelf can run
 * before or without the rest. The current environment sits in a slot of its own and is built on
 * first request.
 */
#include "pages/bookshelf/logics/bookshelf_environment.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/book_io/book_ie_util.h"
#include "event/app_events.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "widget/hud_util.h"

namespace {

std::shared_ptr<BookshelfEnvironment> &bookshelfEnvironmentSlot()
{
    static std::shared_ptr<BookshelfEnvironment> slot;
    // A static initialiser runs once, so the reset is registered a single time, on first use of
    // the slot. The reset empties only this slot; the callbacks in the slots below stay set, and
    // the next `current()` builds a new environment that finds them again.
    static const bool registered = core::registerSingletonReset([] { bookshelfEnvironmentSlot().reset(); });
    Q_UNUSED(registered);
    return slot;
}

BookshelfEnvironment::RootNavigation &bookshelfRootNavigationSlot()
{
    static BookshelfEnvironment::RootNavigation slot;
    return slot;
}

std::function<void(BookEntity)> &bookshelfBookExporterSlot()
{
    static std::function<void(BookEntity)> slot;
    return slot;
}

std::function<QCoro::Task<>()> &bookshelfGlobalSearchSlot()
{
    static std::function<QCoro::Task<>()> slot;
    return slot;
}

BookshelfEnvironment::MemoPageFactory &bookshelfMemoPageFactorySlot()
{
    static BookshelfEnvironment::MemoPageFactory slot;
    return slot;
}

} // namespace

QCoro::Task<> BookshelfEnvironment::openGlobalSearch()
{
    // Works on a copy: the slot may be given another opener while the search is suspended, and
    // that would otherwise destroy the callable still running.
    const std::function<QCoro::Task<>()> opener = bookshelfGlobalSearchSlot();
    if (!opener) co_return;
    QCoro::Task<> searching = opener();
    co_await std::move(searching);
}

void BookshelfEnvironment::setGlobalSearch(std::function<QCoro::Task<>()> opener)
{
    bookshelfGlobalSearchSlot() = std::move(opener);
}

qint64 BookshelfEnvironment::sessionGeneration() const
{
    // Read anew on every call. Callers compare the value from before an await with the one after
    // it to notice that the account session changed.
    return Account::instance().sessionGeneration();
}

bool BookshelfEnvironment::canOpenLocalContent() const
{
    return Account::instance().canOpenLocalContent();
}

QString BookshelfEnvironment::resolveIdentity(const QString &kind, const QString &id) const
{
    // An empty id names no record (for a group, the top level) and comes back empty. Without a
    // sync engine there are no replaced ids to look up, so the id is returned as given.
    if (id.isEmpty() || !SyncUtil::exists()) return id;
    return SyncUtil::instance().resolveIdentity(kind, id);
}

void BookshelfEnvironment::startLoginSync()
{
    SyncUtil::instance().startSync(SyncTriggerSource::login);
}

void BookshelfEnvironment::registerIdentityRepair(QObject *owner,
                                                  std::function<void(const SyncIdentityRepairResult &)> handler)
{
    // `owner` is the key under which the handler is later removed, so the same object must be
    // passed to `unregisterIdentityRepair`.
    SyncUtil::instance().registerIdentityRepairListener(owner, SyncIdentityRepairHandler(std::move(handler)));
}

void BookshelfEnvironment::unregisterIdentityRepair(QObject *owner)
{
    // Asks for an existing engine first, so an owner destroyed after the engine does not call into
    // it.
    if (SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(owner);
}

QString BookshelfEnvironment::currentRootRoute() const
{
    // A reference is enough here, as the call does not suspend; `openEditor` copies the callbacks
    // because it awaits one of them.
    const auto &navigation = bookshelfRootNavigationSlot();
    return navigation.currentRoute ? navigation.currentRoute() : QString();
}

QCoro::Task<> BookshelfEnvironment::openEditor(BookEntity book)
{
    const auto navigation = bookshelfRootNavigationSlot();
    if (!navigation.openEditor) co_return;
    QCoro::Task<> opened = navigation.openEditor(std::move(book));
    co_await std::move(opened);
}

void BookshelfEnvironment::exportBook(BookEntity book)
{
    // Without an exporter the book is dropped silently.
    if (const auto exporter = bookshelfBookExporterSlot()) exporter(std::move(book));
}

void BookshelfEnvironment::setBookExporter(std::function<void(BookEntity)> exporter)
{
    bookshelfBookExporterSlot() = std::move(exporter);
}

QCoro::Task<> BookshelfEnvironment::importBooks()
{
    // The import expects plain functions, while the HUD calls are coroutines, so each is started
    // detached and the import does not wait for it. The lambdas capture nothing and so do not
    // depend on this environment's lifetime.
    BookImportFeedback feedback;
    feedback.showLoading = [] {
        core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("BookshelfEnvironment.importBooks.loading"));
    };
    feedback.dismissLoading = [] {
        core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("BookshelfEnvironment.importBooks.dismiss"));
    };
    feedback.showToast = [](const QString &message) {
        core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookshelfEnvironment.importBooks.toast"));
    };
    QCoro::Task<> importing = BookIEUtil::showSelectImportBookFileDialog(std::move(feedback));
    co_await std::move(importing);
}

QWidget *BookshelfEnvironment::createMemoPage(std::function<void()> onShowBookshelf)
{
    const MemoPageFactory &factory = bookshelfMemoPageFactorySlot();
    // Gives null when no factory is set, which the caller has to check before using the page.
    return factory ? factory(std::move(onShowBookshelf)) : nullptr;
}

void BookshelfEnvironment::setMemoPageFactory(MemoPageFactory factory)
{
    bookshelfMemoPageFactorySlot() = std::move(factory);
}

std::shared_ptr<BookshelfEnvironment> BookshelfEnvironment::current()
{
    auto &slot = bookshelfEnvironmentSlot();
    // Also covers `setCurrent(nullptr)`: the next request creates a default environment. Holders
    // of a replaced one keep it alive through their own pointer.
    if (!slot) slot = std::make_shared<BookshelfEnvironment>();
    return slot;
}

void BookshelfEnvironment::setCurrent(std::shared_ptr<BookshelfEnvironment> environment)
{
    bookshelfEnvironmentSlot() = std::move(environment);
}

void BookshelfEnvironment::setRootNavigation(RootNavigation navigation)
{
    // Replaces the callbacks as a whole: a member left empty in `navigation` clears the one set
    // before.
    bookshelfRootNavigationSlot() = std::move(navigation);
}
