/*
 * Loads a book's character groups and characters, sorts the characters into sections keyed by
 * group id, and stores the order again after a move. load() builds new sections from two reads and
 * swaps them in only when both succeeded. reorder() changes the held section and redraws first,
 * then saveOrder() numbers the flattened sections from 1 and writes the differences in one
 * transaction; a failed save ends in another load(). handleIdentityRepair() replaces ids in the
 * held state and then loads again.
 */
#include "pages/book/characters/list/book_character_sort_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <QSet>

BookCharacterSortLogic::BookCharacterSortLogic(QString bookId, std::function<void()> onChanged)
    : BookCharacterBookDialogLogic(std::move(bookId), std::move(onChanged), QStringLiteral("BookCharacterSortLogic"))
{
}

bool BookCharacterSortLogic::isEmpty() const
{
    // Each group has a section even when it holds no characters, so a filled hash proves nothing
    // and the lists themselves are checked.
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it)
        if (!it.value().isEmpty()) return false;
    return true;
}

QList<BookCharacterEntity> BookCharacterSortLogic::flattened() const
{
    QList<BookCharacterEntity> out;
    // The hash has no order of its own, so m_groups gives it. Groups A with a1, a2 and B with b1
    // plus an ungrouped u1 give a1, a2, b1, u1, which saveOrder() numbers 1 to 4.
    for (const BookCharacterGroupEntity &g : m_groups) out.append(m_sections.value(g.id));
    out.append(m_sections.value(QString()));
    return out;
}

QCoro::Task<> BookCharacterSortLogic::load()
{
    // Keeps the object alive across the awaits, even if the dialog drops its reference meanwhile.
    auto self = shared_from_this();
    const QString bookId = m_bookId;
    QList<BookCharacterGroupEntity> groups;
    QList<BookCharacterEntity> characters;
    try {
        const WriterSession session = WriterSession::capture();
        QCoro::Task<QList<BookCharacterGroupEntity>> readingGroups = TBBookCharacterGroup(session).findGroupList(bookId, std::nullopt, false);
        groups = co_await std::move(readingGroups);
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        characters = co_await std::move(readingCharacters);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A changed session is no read error: nothing is logged and the held sections stay as they
        // are.
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("读取角色排序失败: bookId=%1, error=%2")
                       .arg(bookId, core::describeException(std::current_exception())));
        if (m_closed) co_return;
        m_loading = false;
        redraw();
        co_return;
    }
    // Checked after the awaits, because the dialog may have closed while they ran.
    if (m_closed) co_return;
    QSet<QString> known;
    QHash<QString, QList<BookCharacterEntity>> sections;
    for (const BookCharacterGroupEntity &g : groups) {
        known.insert(g.id);
        sections.insert(g.id, {});
    }
    sections.insert(QString(), {});
    // A character whose group is not among the loaded ones falls into the ungrouped section, so it
    // still shows and is still numbered. Its own groupId is left alone.
    for (const BookCharacterEntity &c : characters) sections[known.contains(c.groupId) ? c.groupId : QString()].append(c);
    m_groups = std::move(groups);
    m_sections = std::move(sections);
    m_loading = false;
    redraw();
}

QCoro::Task<bool> BookCharacterSortLogic::reorder(QString sectionKey, int from, int to)
{
    auto self = shared_from_this();
    auto it = m_sections.find(sectionKey);
    // Both indexes count inside the section: with three rows 0 to 2 are valid. A refused move
    // returns false without a redraw or a toast.
    if (it == m_sections.end() || from == to || from < 0 || to < 0 || from >= it->size() || to >= it->size()) co_return false;
    // `to` is the index after the row was taken out: moving 0 to 2 turns a, b, c into b, c, a.
    it->move(from, to);
    redraw();
    QCoro::Task<bool> saving = saveOrder();
    co_return co_await std::move(saving);
}

QCoro::Task<bool> BookCharacterSortLogic::saveOrder()
{
    auto self = shared_from_this();
    // Only the order goes out: each moved character is read again inside the write, so a
    // name, group or sync state a sync stored since the dialog opened is kept as stored.
    QList<std::pair<QString, qint64>> wanted;
    const QList<BookCharacterEntity> flat = flattened();
    // Only rows whose number differs are written. If b leaves a(1), b(2), c(3), d(4) for the end,
    // then c becomes 2, d 3 and b 4, while a is skipped.
    for (int i = 0; i < flat.size(); ++i)
        if (flat[i].sort != i + 1) wanted.append({flat[i].id, i + 1});
    auto body = [wanted](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookCharacter characters(txn);
        for (const std::pair<QString, qint64> &move : wanted) {
            QCoro::Task<std::optional<BookCharacterEntity>> reading = characters.findCharacter(move.first);
            std::optional<BookCharacterEntity> stored = co_await std::move(reading);
            // A character that is gone, expunged or deleted by now is passed over and does not
            // fail the others; one that already has the number needs no write.
            if (!stored || stored->expunged != 0 || stored->isDeleted() || stored->sort == move.second) continue;
            stored->sort = move.second;
            QCoro::Task<qint64> writing = characters.updateCharacter(*stored);
            co_await std::move(writing);
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
    const bool committed = co_await std::move(running);
    if (committed) {
        // The held records follow what was stored.
        QHash<QString, qint64> sorts;
        for (const auto &[id, sort] : wanted) sorts.insert(id, sort);
        // Later saves compare against these numbers. With the old ones kept, moving a row back
        // would look unchanged and the store would stay in the earlier order.
        for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
            for (BookCharacterEntity &c : *it) c.sort = sorts.value(c.id, c.sort);
        eventBus.fire(CharacterDataChangedEvent(m_bookId));
        if (m_onChanged) m_onChanged();
        co_return true;
    }
    const QString message = QStringLiteral("角色排序保存失败");
    showToast(message);
    // reorder() has already shown the new order, so the stored one is read again to replace it.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    co_return false;
}

void BookCharacterSortLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto groups = result.replacementsFor(QStringLiteral("characterGroup"));
    const auto characters = result.replacementsFor(QStringLiteral("character"));
    const QString newBook = books.value(m_bookId, m_bookId);
    // A repair that concerns neither this book nor a held group or character causes no reload.
    bool touched = newBook != m_bookId;
    for (const BookCharacterGroupEntity &g : m_groups) touched = touched || groups.contains(g.id);
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it)
        for (const BookCharacterEntity &c : it.value()) touched = touched || characters.contains(c.id) || groups.contains(c.groupId);
    if (!touched) return;
    m_bookId = newBook;
    for (BookCharacterGroupEntity &g : m_groups) {
        // An id without a replacement maps to itself through the default value.
        g.id = groups.value(g.id, g.id);
        g.bookId = books.value(g.bookId, g.bookId);
    }
    // The keys are group ids too and a hash key cannot be changed in place, so the sections are
    // built anew under the replaced keys.
    QHash<QString, QList<BookCharacterEntity>> sections;
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        QList<BookCharacterEntity> list = it.value();
        for (BookCharacterEntity &c : list) {
            c.id = characters.value(c.id, c.id);
            c.bookId = books.value(c.bookId, c.bookId);
            c.groupId = groups.value(c.groupId, c.groupId);
        }
        sections.insert(groups.value(it.key(), it.key()), list);
    }
    m_sections = sections;
    core::spawnDetached(load(), QStringLiteral("BookCharacterSortLogic.repair"));
}
