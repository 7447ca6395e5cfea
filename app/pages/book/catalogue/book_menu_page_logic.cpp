/*
 * Runs the life of a side page's controller, from resolving its book id through loading to a close
 * that happens once. What may happen after a wait rests on two members: m_closed, which is not
 * lowered again, and m_loadSerial, which makes the latest load win. An identity repair comes in
 * through a weakly held listener that maps m_bookId, lets the page map its own records, then
 * notifies the view. A shared_ptr must already own the controller when that listener is
 * registered, since it is built from weak_from_this.
 */
#include "pages/book/catalogue/book_menu_page_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QHash>
#include <QObject>

namespace {

// Looks up once and follows no chain: with A to B and B to C in the map, A becomes B. An id that
// is empty or has no entry stays as it is.
void bookMenuPageReplace(QString &id, const SyncIdentityRepairResult::Replacements &map)
{
    if (id.isEmpty()) return;
    if (const auto it = map.constFind(id); it != map.cend()) id = it.value();
}

void bookMenuPageReplace(core::Required<QString> &id, const SyncIdentityRepairResult::Replacements &map)
{
    if (!id.isSet()) return;
    bookMenuPageReplace(id.value(), map);
}

} // namespace

BookMenuPageLogic::BookMenuPageLogic(QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                     std::function<void()> onExit)
    : m_bookId(std::move(bookId)), m_editor(editor ? std::move(editor) : BookMenuEditor::fromLocator()),
      m_onExit(std::move(onExit))
{
}

BookMenuPageLogic::~BookMenuPageLogic()
{
    // Virtual calls in a destructor stop at this class, so from here the empty base onClose runs.
    // A page that overrides onClose needs close() called before its last reference goes.
    close();
}

void BookMenuPageLogic::open()
{
    if (m_closed) return;
    refreshBookId();
    onOpen();
}

void BookMenuPageLogic::close()
{
    if (m_closed) return;
    // Raised before onClose, so a close(), finish() or update() made from the hook returns at
    // once.
    m_closed = true;
    onClose();
    // The owner's address identifies the registration, so it is removed while that object still
    // exists.
    if (m_repairOwner && SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
    m_onExit = nullptr;
    m_changes.dispose();
}

void BookMenuPageLogic::finish()
{
    if (m_closed || !m_onExit) return;
    // The exit discards the page (and may close this controller): run a copy.
    const std::function<void()> leave = m_onExit;
    leave();
}

void BookMenuPageLogic::update()
{
    if (!m_closed) m_changes.notify();
}

QString BookMenuPageLogic::refreshBookId()
{
    m_bookId = resolveIdentity(QStringLiteral("book"), m_bookId);
    return m_bookId;
}

void BookMenuPageLogic::listenForIdentityRepairs()
{
    if (m_closed) return;
    m_repairOwner = std::make_unique<QObject>();
    std::weak_ptr<BookMenuPageLogic> weak = weak_from_this();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            bookMenuPageReplace(self->m_bookId, result.bookReplacements());
            self->onIdentityRepair(result);
            self->update();
        }));
}

QCoro::Task<std::optional<BookEntity>> BookMenuPageLogic::readLiveCatalogue(QString bookId, WriterSession session)
{
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> find = TBBook(session).findBook(bookId, true, live);
    co_return co_await std::move(find);
}

QCoro::Task<std::optional<std::optional<BookEntity>>> BookMenuPageLogic::readForLoad(
    std::shared_ptr<BookMenuPageLogic> self)
{
    if (self->m_closed) co_return std::nullopt;
    // If load 1 is still waiting when load 2 raises the serial to 2, load 1 resumes with 1 against
    // 2 and drops its book.
    const quint64 serial = ++self->m_loadSerial;
    // Captured before the wait, so the check afterwards is about the session the read began in.
    const WriterSession session = WriterSession::capture();
    const QString bookId = self->refreshBookId();
    std::optional<BookEntity> book;
    try {
        QCoro::Task<std::optional<BookEntity>> read = readLiveCatalogue(bookId, session);
        book = co_await std::move(read);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A session change is an expected end of the read, so it is dropped without a log entry.
        co_return std::nullopt;
    } catch (...) {
        LogUtil::e(QStringLiteral("目录页读取书籍失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        co_return std::nullopt;
    }
    if (self->m_closed || serial != self->m_loadSerial || !session.isCurrent()) co_return std::nullopt;
    // The outer optional is set even when the book is empty, which lets the caller tell a missing
    // book from a dropped load.
    co_return std::optional<std::optional<BookEntity>>(std::move(book));
}

// Ids are compared as they stand, so after a repair `before` must carry the new ids too or its
// volumes collapse. With v1 expanded before and v1 and v2 after, v1 stays expanded and v2 starts
// collapsed.
void BookMenuPageLogic::keepExpandedFlags(const BookEntity &before, BookEntity &after)
{
    QHash<QString, bool> expanded;
    for (const VolumeEntityPtr &volume : before.volumeList)
        if (volume) expanded.insert(volume->id.value(), volume->isExpanded);
    for (const VolumeEntityPtr &volume : after.volumeList)
        if (volume) volume->isExpanded = expanded.value(volume->id.value(), false);
}

void BookMenuPageLogic::replaceBookIdentities(BookEntity &book, const SyncIdentityRepairResult &result)
{
    bookMenuPageReplace(book.id, result.bookReplacements());
    bookMenuPageReplace(book.groupId, result.replacementsFor(QStringLiteral("group")));
    bookMenuPageReplace(book.recentChapterId, result.chapterReplacements());
}

void BookMenuPageLogic::replaceVolumeIdentities(VolumeEntity &volume, const SyncIdentityRepairResult &result)
{
    bookMenuPageReplace(volume.id, result.volumeReplacements());
    bookMenuPageReplace(volume.bookId, result.bookReplacements());
}

void BookMenuPageLogic::replaceChapterIdentities(ChapterEntity &chapter, const SyncIdentityRepairResult &result)
{
    bookMenuPageReplace(chapter.id, result.chapterReplacements());
    bookMenuPageReplace(chapter.bookId, result.bookReplacements());
    bookMenuPageReplace(chapter.volumeId, result.volumeReplacements());
}

void BookMenuPageLogic::replaceCatalogueIdentities(BookEntity &book, const SyncIdentityRepairResult &result)
{
    replaceBookIdentities(book, result);
    for (const VolumeEntityPtr &volume : book.volumeList) {
        if (!volume) continue;
        replaceVolumeIdentities(*volume, result);
        for (const ChapterEntityPtr &chapter : volume->chapterList)
            if (chapter) replaceChapterIdentities(*chapter, result);
    }
    for (const ChapterEntityPtr &chapter : book.chapterList)
        if (chapter) replaceChapterIdentities(*chapter, result);
    for (const ChapterEntityPtr &chapter : book.outlineList)
        if (chapter) replaceChapterIdentities(*chapter, result);
}

QString BookMenuPageLogic::resolveIdentity(const QString &kind, const QString &id)
{
    return SyncUtil::instance().resolveIdentity(kind, id);
}

void BookMenuPageLogic::toast(const QString &text, const QString &where)
{
    // Returns without waiting for the toast and uses no controller state.
    core::spawnDetached(HUDUtil::showToast(text), where);
}
