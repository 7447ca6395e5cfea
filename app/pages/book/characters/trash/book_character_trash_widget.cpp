/*
 * Supplies a trash page with one book's deleted characters and carries out restore, erase and the
 * follow-up notices on them. Listing keeps a copy of each record in a hash, and restore and erase
 * look their entry up there, so they act only on ids from the latest listing. The widget at the
 * end adds no behaviour of its own: it joins this source, a BookTrashLogic and the page texts into
 * a BookTrashView.
 */
#include "pages/book/characters/trash/book_character_trash_widget.h"

#include "core/locator.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"

BookCharacterTrashSource::BookCharacterTrashSource(std::function<QCoro::Task<>()> refreshHighlights)
    : m_refreshHighlights(std::move(refreshHighlights))
{
}

QCoro::Task<QList<BookTrashEntry>> BookCharacterTrashSource::list(QString bookId, WriterSession session)
{
    QCoro::Task<QList<BookCharacterEntity>> reading = TBBookCharacter(session).findCharacterList(bookId, true, std::nullopt, false);
    const QList<BookCharacterEntity> characters = co_await std::move(reading);
    // Cleared only once the read has succeeded: a read that throws leaves the previous listing in
    // place for restore and erase.
    m_listed.clear();
    QList<BookTrashEntry> entries;
    for (const BookCharacterEntity &c : characters) {
        m_listed.insert(c.id, c);
        const QString summary = c.summary.trimmed();
        entries.append({.id = c.id,
                        .deletedAt = c.deletedAt,
                        .title = c.name,
                        .lines = {summary.isEmpty() ? QStringLiteral("暂无简介") : summary,
                                  QStringLiteral("剩余保留时间: ") + TrashUtil::instance().getRemainingTime(c.deletedAt)}});
    }
    co_return entries;
}

std::optional<BookCharacterEntity> BookCharacterTrashSource::resolved(const QString &entryId) const
{
    // The ids are replaced on a copy. The hash keeps the id the entry was listed under, which is
    // the one the page hands back.
    const auto it = m_listed.constFind(entryId);
    if (it == m_listed.constEnd()) return std::nullopt;
    BookCharacterEntity c = *it;
    c.id = BookTrashLogic::resolve(QStringLiteral("character"), c.id);
    c.bookId = BookTrashLogic::resolve(QStringLiteral("book"), c.bookId);
    c.groupId = BookTrashLogic::resolve(QStringLiteral("characterGroup"), c.groupId);
    c.outlineChapterId = BookTrashLogic::resolve(QStringLiteral("chapter"), c.outlineChapterId);
    return c;
}

QCoro::Task<> BookCharacterTrashSource::restore(QString entryId, WriterSession session)
{
    const auto c = resolved(entryId);
    if (!c) co_return;
    QCoro::Task<qint64> restoring = TBBookCharacter(session).restoreCharacter(c->id);
    co_await std::move(restoring);
}

QCoro::Task<bool> BookCharacterTrashSource::erase(QString entryId, WriterSession session)
{
    const auto c = resolved(entryId);
    // An id outside the latest listing counts as not erased, whereas restore passes over it
    // silently.
    if (!c) co_return false;
    QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteCharacter(*c, session);
    co_return co_await std::move(erasing);
}

QCoro::Task<> BookCharacterTrashSource::notify(QString bookId)
{
    // Failures of the marking stop here, so the event and the highlight refresh below still
    // happen.
    try {
        QCoro::Task<qint64> marking = TBCharacterScanMeta(WriterSession::capture()).markStale(bookId);
        co_await std::move(marking);
    } catch (...) {
        // The statistics stay as they were; the next scan of the book settles them.
    }
    eventBus.fire(CharacterDataChangedEvent(bookId));
    // A callback given to the constructor takes precedence. With neither a callback nor a
    // registered manager, no highlights are refreshed.
    if (m_refreshHighlights) {
        QCoro::Task<> refreshing = m_refreshHighlights();
        co_await std::move(refreshing);
    } else if (Get::isRegistered<EditorBodyTabManagerLogic>()) {
        QCoro::Task<> refreshing = Get::find<EditorBodyTabManagerLogic>()->refreshAllCharacterHighlights(true);
        co_await std::move(refreshing);
    }
}

BookTrashView::Texts BookCharacterTrashWidget::texts()
{
    // With cleanDisabledWhenEmpty false, the clean button stays enabled on an empty trash and
    // refresh leaves the header alone.
    return {.emptyText = QStringLiteral("角色回收站为空"),
            .cleanLabel = QStringLiteral("清空角色回收站"),
            .cleanTitle = QStringLiteral("清空角色回收站"),
            .cleanText = QStringLiteral("清空角色回收站后，所有角色都将无法恢复，是否确认清空？"),
            .restoreLabel = QStringLiteral("恢复角色"),
            .eraseTitle = QStringLiteral("彻底删除角色"),
            .eraseText = QStringLiteral("彻底删除后无法恢复，绑定的角色设定大纲仍会保留。"),
            .cleanDisabledWhenEmpty = false};
}

// A null source selects the character source without a highlight callback, so notify turns to the
// pane manager.
BookCharacterTrashWidget::BookCharacterTrashWidget(QString bookId, std::function<void()> onBack, QWidget *parent,
                                                   std::shared_ptr<BookTrashSource> source)
    : BookTrashView(std::make_shared<BookTrashLogic>(std::move(bookId), source ? source : std::make_shared<BookCharacterTrashSource>()),
                    texts(), std::move(onBack), parent)
{
    setObjectName(QStringLiteral("BookCharacterTrashWidget"));
}
