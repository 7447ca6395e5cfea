/*
 * Reads one book's characters, groups and outline chapters and turns them into the rows a list
 * shows. Events, a change of book and finished writes lead to load(), which numbers its runs so
 * that an outdated one stores nothing; changed() then tells the owner to ask for rows() again. The
 * search text and the order are applied when rows are built, so changing them needs no read. The
 * coroutines keep the object alive through shared_from_this(), so a shared_ptr has to own it
 * before start() is called.
 */
#include "pages/book/characters/list/book_character_list_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/character/character_mention_service.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

QCoro::Task<QList<BookCharacterEntity>> characterListReadCharacters(QString bookId)
{
    QCoro::Task<QList<BookCharacterEntity>> reading =
        TBBookCharacter(WriterSession::capture()).findCharacterList(bookId, false, std::nullopt, false);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<BookCharacterGroupEntity>> characterListReadGroups(QString bookId)
{
    QCoro::Task<QList<BookCharacterGroupEntity>> reading = TBBookCharacterGroup(WriterSession::capture()).findGroupList(bookId, std::nullopt, false);
    co_return co_await std::move(reading);
}

QCoro::Task<QList<ChapterEntity>> characterListReadOutlines(QString bookId)
{
    QCoro::Task<QList<ChapterEntityPtr>> reading = TBChapter(WriterSession::capture())
                                                       .findChapterList({.bookId = bookId, .isOutline = true, .isDeleted = false,
                                                                         .isExpunged = false});
    const QList<ChapterEntityPtr> chapters = co_await std::move(reading);
    // Null entries are skipped and only chapters of type 5 stay. They are copied out, so the
    // result holds entities rather than the mapper's pointers.
    QList<ChapterEntity> out;
    for (const ChapterEntityPtr &chapter : chapters)
        if (chapter && chapter->type == 5) out.append(*chapter);
    co_return out;
}

} // namespace

BookCharacterListLogic::BookCharacterListLogic(QString bookId, bool reversed, Reader reader)
    : m_bookId(std::move(bookId)), m_reversed(reversed), m_reader(std::move(reader))
{
    // Each reader falls back on its own, so a caller may replace one of the three and keep the
    // database for the others.
    if (!m_reader.characters) m_reader.characters = &characterListReadCharacters;
    if (!m_reader.groups) m_reader.groups = &characterListReadGroups;
    if (!m_reader.outlines) m_reader.outlines = &characterListReadOutlines;
}

BookCharacterListLogic::~BookCharacterListLogic()
{
    close();
}

void BookCharacterListLogic::start()
{
    // The handlers hold a weak pointer because the object owns the subscriptions, and a strong one
    // would keep it alive through itself. Inside the constructor weak_from_this() would still be
    // empty, hence the separate start().
    std::weak_ptr<BookCharacterListLogic> weak = weak_from_this();
    auto reloadFor = [weak](const QString &bookId) {
        auto self = weak.lock();
        // The event is compared with the current m_bookId, so the same subscriptions follow the
        // list after setParams() switches the book.
        if (self && !self->m_closed && bookId == self->m_bookId)
            core::spawnDetached(self->load(), QStringLiteral("BookCharacterListLogic.reload"));
    };
    m_dataChanges = eventBus.on<CharacterDataChangedEvent>([reloadFor](const CharacterDataChangedEvent &e) { reloadFor(e.bookId); });
    m_statistics = eventBus.on<CharacterMentionStatisticsUpdatedEvent>(
        [reloadFor](const CharacterMentionStatisticsUpdatedEvent &e) { reloadFor(e.bookId); });
    m_syncChanges = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &e) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // A sync event is not matched against the book. One still running counts only for these
        // four categories, while a finished one reloads whatever its category.
        const bool relevant = e.syncDataCategory == SyncDataCategory::character || e.syncDataCategory == SyncDataCategory::characterGroup
                              || e.syncDataCategory == SyncDataCategory::characterRelation
                              || e.syncDataCategory == SyncDataCategory::chapter;
        if (e.status == SyncStatus::finished || relevant)
            core::spawnDetached(self->load(), QStringLiteral("BookCharacterListLogic.sync"));
    });
    core::spawnDetached(load(), QStringLiteral("BookCharacterListLogic.start"));
}

void BookCharacterListLogic::close()
{
    if (m_closed) return;
    // The flag goes up before anything else, so a load still waiting for its reads returns without
    // storing or announcing them.
    m_closed = true;
    m_dataChanges.cancel();
    m_statistics.cancel();
    m_syncChanges.cancel();
    onChanged = nullptr;
}

void BookCharacterListLogic::setParams(const QString &bookId, bool reversed)
{
    const bool otherBook = bookId != m_bookId;
    const bool otherOrder = reversed != m_reversed;
    m_bookId = bookId;
    m_reversed = reversed;
    // When both differ, the load covers the order too: rows() reads m_reversed when the finished
    // load calls changed().
    if (otherBook) core::spawnDetached(load(), QStringLiteral("BookCharacterListLogic.book"));
    else if (otherOrder) changed();
}

void BookCharacterListLogic::setSearchText(const QString &text)
{
    if (text == m_search) return;
    m_search = text;
    changed();
}

void BookCharacterListLogic::changed()
{
    if (m_closed) return;
    // The callback is copied before the call. If it leads to close(), which clears onChanged, the
    // function being executed is still held here.
    if (const auto callback = onChanged) callback();
}

void BookCharacterListLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookCharacterListLogic.toast"));
}

bool BookCharacterListLogic::matches(const BookCharacterEntity &c, const QString &query)
{
    // Only the fields are lowered here, so the query must arrive in lower case: "An" would not be
    // found in "anna", "an" would.
    if (c.name.toLower().contains(query) || c.summary.toLower().contains(query)) return true;
    for (const QString &name : c.enabledMentionNames())
        if (name.toLower().contains(query)) return true;
    for (const QString &tag : c.tags())
        if (tag.toLower().contains(query)) return true;
    return false;
}

QList<int> BookCharacterListLogic::filtered() const
{
    const QString query = m_search.trimmed().toLower();
    QList<int> out;
    out.reserve(m_characters.size());
    // The result holds indexes into m_characters, not copies, so it is good only until the next
    // load replaces that list.
    for (int i = 0; i < m_characters.size(); ++i)
        if (query.isEmpty() || matches(m_characters[i], query)) out.append(i);
    if (m_reversed) std::reverse(out.begin(), out.end());
    return out;
}

bool BookCharacterListLogic::isGrouped() const
{
    // The same trimming as in filtered(), so a search of spaces alone counts as no search in both
    // and the headers stay.
    return m_search.trimmed().isEmpty() && !m_groups.isEmpty();
}

QList<BookCharacterListLogic::Row> BookCharacterListLogic::rows() const
{
    return buildRows(m_characters, m_groups, filtered(), isGrouped(), m_reversed);
}

QList<BookCharacterListLogic::Row> BookCharacterListLogic::buildRows(const QList<BookCharacterEntity> &characters,
                                                                     const QList<BookCharacterGroupEntity> &groups,
                                                                     const QList<int> &filtered, bool grouped, bool reversed)
{
    QList<Row> out;
    if (!grouped) {
        out.reserve(filtered.size());
        for (int i : filtered) out.append(Row{.character = i});
        return out;
    }
    // Members keep the order of the filtered indexes. With groups A and B, characters 0 and 2 in A
    // and 1 in none, the rows are header A (2), 0, 2, header 未分组 (1), 1; B has no members and gets
    // no header. Reversed input 2, 1, 0 gives A with 2, 0 and then 1.
    QHash<QString, QList<int>> byGroup;
    QList<int> ungrouped;
    QSet<QString> known;
    for (const BookCharacterGroupEntity &g : groups) known.insert(g.id);
    for (int i : filtered) {
        const QString &groupId = characters[i].groupId;
        // A character may name a group that is not in the list. It goes to the ungrouped section,
        // as it would otherwise appear nowhere.
        if (groupId.isEmpty() || !known.contains(groupId)) ungrouped.append(i);
        else byGroup[groupId].append(i);
    }
    // Only the groups are turned round here, since the filtered indexes already arrive reversed.
    // The ungrouped section stays last in both orders.
    QList<BookCharacterGroupEntity> ordered = groups;
    if (reversed) std::reverse(ordered.begin(), ordered.end());
    out.reserve(filtered.size() + ordered.size() + 1);
    for (const BookCharacterGroupEntity &g : ordered) {
        const QList<int> members = byGroup.value(g.id);
        if (members.isEmpty()) continue;
        out.append(Row{.header = true, .title = g.name, .count = int(members.size())});
        for (int i : members) out.append(Row{.character = i});
    }
    if (!ungrouped.isEmpty()) {
        out.append(Row{.header = true, .title = QStringLiteral("未分组"), .count = int(ungrouped.size())});
        for (int i : ungrouped) out.append(Row{.character = i});
    }
    return out;
}

QString BookCharacterListLogic::emptyText() const
{
    // With no characters at all the book is empty; otherwise the search has left none.
    return m_characters.isEmpty() ? QStringLiteral("暂无角色，点击右上角新建") : QStringLiteral("没有匹配的角色");
}

QSet<QString> BookCharacterListLogic::unavailableOutlineIds(const QString &exceptCharacterId) const
{
    QSet<QString> out;
    // The excepted character keeps its own outline available. An empty id, as for a character
    // being created, excepts nobody.
    for (const BookCharacterEntity &c : m_characters)
        if (c.id != exceptCharacterId && !c.outlineChapterId.isEmpty()) out.insert(c.outlineChapterId);
    return out;
}

std::optional<ChapterEntity> BookCharacterListLogic::outline(const QString &id) const
{
    for (const ChapterEntity &o : m_outlines)
        if (o.id.value() == id) return o;
    return std::nullopt;
}

QColor BookCharacterListLogic::colorOf(const QString &highlightColor)
{
    QString text = highlightColor;
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // Only a leading "#" gives a number ("0xff…"); any other text does not read.
    if (hash != 0) return QColor::fromRgba(kFallbackColor);
    // The "#" becomes an opaque alpha: "#E85D75" turns into "ffE85D75" and reads as 0xFFE85D75.
    // With eight digits after the "#", "#80FFFFFF" becomes "ff80FFFFFF", exceeds 32 bits and gives
    // the fallback.
    text.replace(hash, 1, QStringLiteral("ff"));
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (!ok || text.isEmpty() || value > 0xFFFFFFFFull) return QColor::fromRgba(kFallbackColor);
    return QColor::fromRgba(QRgb(value));
}

std::optional<QString> BookCharacterListLogic::tagTooltip(const QStringList &tags)
{
    if (tags.isEmpty()) return std::nullopt;
    // The font has to match the one the chips are drawn with. The limit of 52 is the chip's 64 px
    // cap less its 12 px of padding, so a wider first tag is one whose chip reached the cap.
    const QFontMetrics metrics(ThemeUtil::uiFont(10, QFont::Medium));
    if (tags.size() > 1 || metrics.horizontalAdvance(tags.first()) > kTagTooltipWidth) return tags.join(QStringLiteral("、"));
    return std::nullopt;
}

QCoro::Task<> BookCharacterListLogic::load()
{
    auto self = shared_from_this();
    // If load 2 starts while load 1 still waits, the counter stands at 2 and load 1 finds its own
    // 1 outdated, whichever finishes first. The book id is copied as well, since setParams() may
    // change it during the waits.
    const qint64 generation = ++m_loadGeneration;
    const QString bookId = m_bookId;
    QList<BookCharacterEntity> characters;
    QList<BookCharacterGroupEntity> groups;
    QList<ChapterEntity> outlines;
    try {
        // All three start before the first is awaited.
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters = m_reader.characters(bookId);
        QCoro::Task<QList<BookCharacterGroupEntity>> readingGroups = m_reader.groups(bookId);
        QCoro::Task<QList<ChapterEntity>> readingOutlines = m_reader.outlines(bookId);
        characters = co_await std::move(readingCharacters);
        groups = co_await std::move(readingGroups);
        outlines = co_await std::move(readingOutlines);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A changed database session ends the load quietly, with no log entry or toast, and the
        // lists stay as they were.
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("加载角色列表失败: bookId=%1, error=%2")
                       .arg(bookId, core::describeException(std::current_exception())));
        // An outdated failure is logged but not shown, because a newer load decides what the user
        // sees.
        if (m_closed || generation != m_loadGeneration) co_return;
        // The spinner goes; what was shown stays.
        m_loading = false;
        changed();
        showToast(QStringLiteral("角色加载失败，请稍后重试"));
        co_return;
    }
    // Nothing is stored until all three reads have succeeded, and there is no wait between this
    // check and the assignments, so the rows never mix two loads.
    if (m_closed || generation != m_loadGeneration) co_return;
    m_characters = std::move(characters);
    m_groups = std::move(groups);
    m_outlines = std::move(outlines);
    m_loading = false;
    changed();
}

QCoro::Task<> BookCharacterListLogic::refreshPanes()
{
    if (refreshHighlights) {
        QCoro::Task<> refreshing = refreshHighlights();
        co_await std::move(refreshing);
        co_return;
    }
    if (!Get::isRegistered<EditorBodyTabManagerLogic>()) co_return;
    QCoro::Task<> refreshing = Get::find<EditorBodyTabManagerLogic>()->refreshAllCharacterHighlights(true);
    co_await std::move(refreshing);
}

QCoro::Task<> BookCharacterListLogic::afterCharacterSaved()
{
    auto self = shared_from_this();
    // The reload comes first. A failed read ends inside load(), so the highlights are refreshed in
    // that case too.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    QCoro::Task<> refreshing = refreshPanes();
    co_await std::move(refreshing);
}

QCoro::Task<bool> BookCharacterListLogic::moveToTrash(QString characterId)
{
    auto self = shared_from_this();
    const QString bookId = m_bookId;
    try {
        // One session serves both writes, so the trash and the stale mark go to the same database
        // session. The book id was copied earlier because the list may show another book by the
        // time they finish.
        const WriterSession session = WriterSession::capture();
        QCoro::Task<qint64> moving = TBBookCharacter(session).softDeleteCharacter(characterId);
        co_await std::move(moving);
        QCoro::Task<qint64> marking = TBCharacterScanMeta(session).markStale(bookId);
        co_await std::move(marking);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("删除角色失败: characterId=%1, error=%2")
                       .arg(characterId, core::describeException(std::current_exception())));
        showToast(QStringLiteral("删除失败，请稍后重试"));
        co_return false;
    }
    // The subscription made in start() listens for this event as well and may start a load of its
    // own; the generation check keeps whichever load started last.
    eventBus.fire(CharacterDataChangedEvent(bookId));
    QCoro::Task<> after = afterCharacterSaved();
    co_await std::move(after);
    co_return true;
}

QCoro::Task<> BookCharacterListLogic::scan(bool force)
{
    auto self = shared_from_this();
    core::spawnDetached(HUDUtil::showLoading(force ? QStringLiteral("正在重建出场统计") : QStringLiteral("正在扫描出场统计")),
                        QStringLiteral("BookCharacterListLogic.scanLoading"));
    bool ok = false;
    try {
        QCoro::Task<bool> scanning = CharacterMentionService::instance().scanBook(m_bookId, force);
        ok = co_await std::move(scanning);
    } catch (...) {
        // A failure becomes a plain false, because the indicator has to be taken down either way
        // and co_await is not allowed inside a catch handler.
        ok = false;
    }
    QCoro::Task<> closing = HUDUtil::dismiss();
    co_await std::move(closing);
    showToast(ok ? QStringLiteral("出场统计已更新") : QStringLiteral("出场统计更新失败"));
    // The toast appears even when the list was closed meanwhile; only the reload is pointless
    // then.
    if (m_closed) co_return;
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}
