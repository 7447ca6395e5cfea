/*
 * Supplies the foreshadow trash page with its rows, actions and texts. list() reads the
 * foreshadows, sorts them, keeps the entities in m_listed by id and returns display rows.
 * restore() and erase() receive just a row's id and look the entity up through resolved(), so they
 * work on what the same source listed last. The widget joins a source and the texts to the shared
 * trash view.
 */
#include "pages/book/foreshadows/book_foreshadow_trash_widget.h"

#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <algorithm>

// Example: (status 1, updated 20), (status 0, updated 5), (status 0, updated 9) becomes 0/9, 0/5,
// 1/20. Rows equal in all three keys keep the order they were read in.
void BookForeshadowTrashSource::sortForTrash(QList<BookForeshadowEntity> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const BookForeshadowEntity &a, const BookForeshadowEntity &b) {
        if (a.status != b.status) return a.status < b.status;
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
        return a.createdAt > b.createdAt;
    });
}

QCoro::Task<QList<BookTrashEntry>> BookForeshadowTrashSource::list(QString bookId, WriterSession session)
{
    QCoro::Task<QList<BookForeshadowEntity>> reading =
        TBBookForeshadow(session).findForeshadowList(bookId, std::nullopt, true, std::nullopt, false);
    QList<BookForeshadowEntity> foreshadows = co_await std::move(reading);
    sortForTrash(foreshadows);
    // Cleared after the read has succeeded, so a read that throws leaves the former rows usable;
    // ids that are no longer listed are dropped.
    m_listed.clear();
    QList<BookTrashEntry> entries;
    for (const BookForeshadowEntity &f : foreshadows) {
        m_listed.insert(f.id, f);
        entries.append({.id = f.id,
                        .deletedAt = f.deletedAt,
                        .title = f.displayTitle(),
                        .lines = {f.statusLabel() + QStringLiteral(" · 剩余保留时间: ")
                                  + TrashUtil::instance().getRemainingTime(f.deletedAt)},
                        .statusLabel = f.statusLabel()});
    }
    co_return entries;
}

// Passes the foreshadow's own id and those of its book and chapters through
// BookTrashLogic::resolve, each with its kind. It changes a copy, so m_listed stays keyed by the
// ids the rows carry. An id that was not listed gives nullopt.
std::optional<BookForeshadowEntity> BookForeshadowTrashSource::resolved(const QString &entryId) const
{
    const auto it = m_listed.constFind(entryId);
    if (it == m_listed.constEnd()) return std::nullopt;
    BookForeshadowEntity f = *it;
    f.id = BookTrashLogic::resolve(QStringLiteral("foreshadow"), f.id);
    f.bookId = BookTrashLogic::resolve(QStringLiteral("book"), f.bookId);
    f.plantChapterId = BookTrashLogic::resolve(QStringLiteral("chapter"), f.plantChapterId);
    f.payoffChapterId = BookTrashLogic::resolve(QStringLiteral("chapter"), f.payoffChapterId);
    return f;
}

QCoro::Task<> BookForeshadowTrashSource::restore(QString entryId, WriterSession session)
{
    const auto f = resolved(entryId);
    // An id that is not in the last list ends quietly, without touching the database.
    if (!f) co_return;
    QCoro::Task<qint64> restoring = TBBookForeshadow(session).restoreForeshadow(f->id);
    co_await std::move(restoring);
}

QCoro::Task<bool> BookForeshadowTrashSource::erase(QString entryId, WriterSession session)
{
    const auto f = resolved(entryId);
    if (!f) co_return false;
    // Takes the whole entity, not just the id, which is why list() keeps the entities.
    QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteForeshadow(*f, session);
    co_return co_await std::move(erasing);
}

QCoro::Task<> BookForeshadowTrashSource::notify(QString bookId)
{
    eventBus.fire(ForeshadowDataChangedEvent(bookId));
    co_return;
}

BookTrashView::Texts BookForeshadowTrashWidget::texts()
{
    return {.emptyText = QStringLiteral("回收站为空"),
            .cleanLabel = QStringLiteral("清空回收站"),
            .cleanTitle = QStringLiteral("清空回收站"),
            .cleanText = QStringLiteral("清空后所有伏笔都将无法恢复，是否继续？"),
            .restoreLabel = QStringLiteral("恢复伏笔"),
            .eraseTitle = QStringLiteral("彻底删除伏笔"),
            .eraseText = QStringLiteral("彻底删除后将无法恢复，是否继续？"),
            .cleanDisabledWhenEmpty = true,
            .rowAccessible = [](const BookTrashEntry &e) {
                return e.title + QStringLiteral("，") + e.statusLabel + QStringLiteral("，右键可恢复或彻底删除");
            }};
}

// A null source gets a BookForeshadowTrashSource of its own. texts() has to be static because it
// is called before the base class is built.
BookForeshadowTrashWidget::BookForeshadowTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent,
                                                     std::shared_ptr<BookTrashSource> source)
    : BookTrashView(std::make_shared<BookTrashLogic>(std::move(bookId), source ? source : std::make_shared<BookForeshadowTrashSource>()),
                    texts(), std::move(onBack), parent)
{
    setObjectName(QStringLiteral("BookForeshadowTrashWidget"));
}
