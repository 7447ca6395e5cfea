/*
 * Gathers the chapters that mention one character, rebuilds the book's statistics on request, and
 * jumps from a mention to the editor. Rows are replaced only in load(); start(), scan() and
 * handleIdentityRepair() all lead to it, and a generation counter lets only the newest load
 * publish. load() and scan() keep the object alive through a shared_ptr and check m_closed before
 * they publish, so the object must be owned by a shared_ptr before start() is called. The static
 * helpers at the end turn stored positions and colours, which may be malformed, into something
 * drawable.
 */
#include "pages/book/characters/appearance/book_character_appearance_logic.h"

#include "core/async.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"
#include "utils/log_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <algorithm>

namespace {

// A position's value read as an integer: a number, or a text of digits.
std::optional<qint64> appearanceIntegerOf(const core::Json &position, const char *key)
{
    // open() passes a null Json when no position applies; it yields nullopt here, so the caller's
    // value_or default takes over.
    if (!position.is_object()) return std::nullopt;
    const auto it = position.find(key);
    if (it == position.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<qint64>();
    // A fraction is cut toward zero: 12.9 reads as 12.
    if (it->is_number_float()) return qint64(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        // " 42 " reads as 42 once trimmed, while "4a" or an empty text leaves ok false and ends in
        // nullopt.
        const qint64 value = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return value;
    }
    return std::nullopt;
}

QString appearanceTextOf(const core::Json &position, const char *key)
{
    if (!position.is_object()) return {};
    const auto it = position.find(key);
    if (it == position.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

QList<core::Json> appearanceDecodePositions(const QString &text)
{
    QList<core::Json> out;
    const std::string raw = (text.isNull() ? QStringLiteral("[]") : text).toStdString();
    // Parsing with exceptions off gives a discarded value for bad text, so broken or non-array
    // JSON becomes an empty list and the chapter row survives without snippets. Entries that are
    // not objects are dropped: [{"offset":3},7] gives one position, and position indexes count
    // only the entries kept.
    const core::Json parsed = core::Json::parse(raw, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return out;
    for (const core::Json &item : parsed)
        if (item.is_object()) out.append(item);
    return out;
}

} // namespace

// Members are initialised in declaration order, and m_tag is declared before m_character, so
// tagFor() reads the id before the character is moved from. Keep that order in the header.
BookCharacterAppearanceLogic::BookCharacterAppearanceLogic(QString bookId, BookCharacterEntity character, QString parentTag,
                                                           Hooks hooks)
    : m_tag(tagFor(character.id)), m_bookId(std::move(bookId)), m_character(std::move(character)),
      m_parentTag(std::move(parentTag)), m_hooks(std::move(hooks))
{
}

BookCharacterAppearanceLogic::~BookCharacterAppearanceLogic()
{
    // close() returns early on a second call, so an explicit close followed by destruction runs
    // the teardown once.
    close();
}

void BookCharacterAppearanceLogic::start()
{
    std::weak_ptr<BookCharacterAppearanceLogic> weak = weak_from_this();
    // This QObject is only the key of the listener registration; close() hands the same pointer
    // back to unregister. The handler holds a weak pointer, so being registered does not keep the
    // logic alive.
    m_repairOwner = std::make_unique<QObject>();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            if (const auto self = weak.lock()) self->handleIdentityRepair(result);
        }));
    core::spawnDetached(load(), QStringLiteral("BookCharacterAppearanceLogic.load"));
}

void BookCharacterAppearanceLogic::close()
{
    if (m_closed) return;
    m_closed = true;
    // The owner must still exist when it is unregistered, so the reset comes after. The exists()
    // check keeps teardown from calling instance() when there is no SyncUtil.
    if (m_repairOwner && SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
    onChanged = nullptr;
    onCounted = nullptr;
}

qint64 BookCharacterAppearanceLogic::mentionCount() const
{
    qint64 sum = 0;
    for (const Row &row : m_rows) sum += row.mentionCount;
    return sum;
}

QString BookCharacterAppearanceLogic::progressText() const
{
    if (!m_scanning) return QStringLiteral("已完成");
    return QStringLiteral("%1/%2").arg(m_scanned).arg(m_total);
}

CharacterMentionService &BookCharacterAppearanceLogic::mentions() const
{
    return m_hooks.mentions ? *m_hooks.mentions : CharacterMentionService::instance();
}

void BookCharacterAppearanceLogic::changed()
{
    if (m_closed) return;
    // Called through a copy, because the callback may close the dialog, and close() clears
    // onChanged while it would still be running.
    if (const auto callback = onChanged) callback();
}

void BookCharacterAppearanceLogic::toast(const QString &message)
{
    if (m_hooks.toast) {
        m_hooks.toast(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookCharacterAppearanceLogic.toast"));
}

QCoro::Task<> BookCharacterAppearanceLogic::load()
{
    auto self = shared_from_this();
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, load 1 finds
    // 2 in m_loadGeneration and drops its rows, whichever of them finishes last.
    const quint64 generation = ++m_loadGeneration;
    const QString bookId = m_bookId;
    const QString characterId = m_character.id;
    QList<Row> rows;
    try {
        // The flush is awaited before the session is captured and the tables are read, so any
        // mention rows it writes are part of this result.
        QCoro::Task<> flushing = mentions().flushChapterScans(bookId);
        co_await std::move(flushing);
        if (m_closed || generation != m_loadGeneration) co_return;

        const WriterSession session = WriterSession::capture();
        qint64 active = 1;
        try {
            QCoro::Task<std::optional<core::SqlRow>> readingMeta = TBCharacterScanMeta(session).findMeta(bookId);
            const std::optional<core::SqlRow> meta = co_await std::move(readingMeta);
            if (meta) active = mapper::parsedInteger(meta->value(QStringLiteral("activeGeneration")), 1);
        } catch (const WriterDatabaseSessionChangedException &) {
            // Passed on ahead of the general handler, so a changed session ends the whole load and
            // is not taken for an unreadable meta row.
            throw;
        } catch (const std::exception &) {
            active = 1; // an unreadable meta row reads as the first generation
        }
        QCoro::Task<core::SqlRows> readingMentions = TBBookCharacterMention(session).findMentionsByCharacter(characterId, active);
        const core::SqlRows mentionRows = co_await std::move(readingMentions);
        for (const core::SqlRow &mention : mentionRows) {
            if (mapper::parsedInteger(mention.value(QStringLiteral("mentionCount")), 0) <= 0) continue;
            QCoro::Task<std::optional<ChapterEntity>> readingChapter =
                TBChapter(session).findChapter(mention.value(QStringLiteral("chapterId")).toString());
            const std::optional<ChapterEntity> chapter = co_await std::move(readingChapter);
            // Chapters that are gone, deleted or expunged get no row, and so drop out of the
            // totals too, since mentionCount() sums only the rows kept.
            if (!chapter || chapter->deletedAt != 0 || chapter->expunged == 1) continue;
            const core::SqlValue &positions = mention.value(QStringLiteral("positionsJson"));
            rows.append(Row{.chapter = *chapter,
                            .mentionCount = mapper::parsedInteger(mention.value(QStringLiteral("mentionCount")), 0),
                            .positions = appearanceDecodePositions(positions.isNull() ? QString() : positions.toString())});
        }
        // Stable, so chapters with equal sort values keep the order in which the query returned
        // them.
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.chapter.sort < b.chapter.sort; });
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (...) {
        // A failure is logged even for an outdated load, but only the current load may end the
        // loading state. Rows and totals of an earlier load stay in place.
        LogUtil::e(QStringLiteral("读取角色出场记录失败: bookId=%1, characterId=%2, error=%3")
                       .arg(bookId, characterId, core::describeException(std::current_exception())));
        if (m_closed || generation != m_loadGeneration) co_return;
        m_loading = false;
        changed();
        co_return;
    }
    if (m_closed || generation != m_loadGeneration) co_return;
    // Rows, version and totals are all set before the first callback, so listeners see one
    // consistent state: rows with counts 3 and 5 give 8 mentions in 2 chapters. onCounted is read
    // only after changed() returns, because a listener that closes the dialog there sets it to
    // null.
    m_rows = std::move(rows);
    ++m_rowsVersion;
    m_loading = false;
    m_character.mentionCount = mentionCount();
    m_character.chapterCount = m_rows.size();
    changed();
    if (const auto counted = onCounted) counted(m_character);
}

QCoro::Task<> BookCharacterAppearanceLogic::scan()
{
    // m_scanning is set before the first suspension, so a second request during a scan returns
    // here and cannot reset the progress.
    if (m_scanning || m_closed) co_return;
    auto self = shared_from_this();
    m_scanning = true;
    m_scanned = 0;
    m_total = 0;
    changed();
    std::weak_ptr<BookCharacterAppearanceLogic> weak = self;
    bool ok = false;
    try {
        // Progress reports hold the logic weakly and are ignored once it is closed.
        QCoro::Task<bool> scanning = mentions().scanBook(m_bookId, true, [weak](CharacterScanProgress progress) {
            const auto s = weak.lock();
            if (!s || s->m_closed) return;
            s->m_scanned = progress.scanned;
            s->m_total = progress.total;
            s->changed();
        });
        ok = co_await std::move(scanning);
    } catch (...) {
        LogUtil::e(QStringLiteral("重新扫描角色出场统计失败: bookId=%1, error=%2")
                       .arg(m_bookId, core::describeException(std::current_exception())));
        ok = false;
    }
    if (m_closed) co_return;
    m_scanning = false;
    changed();
    toast(ok ? QStringLiteral("出场统计已更新") : QStringLiteral("出场统计更新失败"));
    // The rows are reloaded after a failed scan as well. m_scanning is already false, so the
    // progress text reads as finished while the rows are fetched.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<bool> BookCharacterAppearanceLogic::open(int rowIndex, std::optional<int> positionIndex)
{
    if (m_closed || rowIndex < 0 || rowIndex >= m_rows.size()) co_return false;
    auto self = shared_from_this();
    // Copied, because a load that finishes during one of the awaits below replaces m_rows and
    // would leave a reference dangling.
    const Row row = m_rows[rowIndex];
    core::Json position;
    // An index outside the stored list counts as no position: with 3 positions, index 5 leaves the
    // Json null, which gives offset 0 and the length of the name.
    if (positionIndex && *positionIndex >= 0 && *positionIndex < row.positions.size()) position = row.positions[*positionIndex];
    const qint64 offset = appearanceIntegerOf(position, "offset").value_or(0);
    const qint64 length = appearanceIntegerOf(position, "length").value_or(m_character.name.size());
    const QString chapterId = row.chapter.id.value();

    std::shared_ptr<ForeshadowNavigationEditor> editor = m_hooks.editor ? m_hooks.editor : ForeshadowNavigationEditor::fromLocator();
    if (!editor) co_return false;
    try {
        QCoro::Task<bool> opening = editor->openChapterInActivePane(chapterId);
        // Each step depends on the one before: the chapter has to be open before text in it can be
        // selected, and it is recorded as recent only after the selection succeeded. A refusal or
        // an exception returns false with both dialogs still open.
        if (!co_await std::move(opening)) co_return false;
        QCoro::Task<bool> selecting = editor->selectInActivePane(chapterId, int(offset), int(length));
        if (!co_await std::move(selecting)) co_return false;
        editor->updateActiveChapter(chapterId);
        QCoro::Task<> recent = editor->updateBookRecentChapterId(chapterId);
        co_await std::move(recent);
    } catch (...) {
        LogUtil::e(QStringLiteral("打开角色出场章节失败: chapterId=%1, error=%2")
                       .arg(chapterId, core::describeException(std::current_exception())));
        co_return false;
    }
    const auto dismiss = m_hooks.dismiss ? m_hooks.dismiss : [](const QString &tag) {
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookCharacterAppearanceLogic.dismiss"));
    };
    const QString parentTag = m_parentTag;
    // Dismissal waits until the mention is selected. This dialog goes first, then its parent if
    // there is one, and focus is requested after both dismissals have been issued.
    dismiss(m_tag);
    if (!parentTag.isEmpty()) dismiss(parentTag);
    editor->focusActivePane();
    co_return true;
}

void BookCharacterAppearanceLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto characters = result.replacementsFor(QStringLiteral("character"));
    const auto chapters = result.replacementsFor(QStringLiteral("chapter"));
    const QString newBook = books.value(m_bookId, m_bookId);
    const QString newCharacter = characters.value(m_character.id, m_character.id);
    bool chapterTouched = false;
    for (const Row &row : m_rows) chapterTouched = chapterTouched || chapters.contains(row.chapter.id.value());
    // A repair that touches neither the held ids nor a listed chapter causes no reload. Replaced
    // chapter ids are not patched into the rows; the reload fetches them. m_tag keeps the id the
    // dialog was opened with, since dismissal goes by that tag.
    if (newBook == m_bookId && newCharacter == m_character.id && !chapterTouched) return;
    m_bookId = newBook;
    m_character.id = newCharacter;
    if (books.contains(m_character.bookId)) m_character.bookId = books.value(m_character.bookId);
    core::spawnDetached(load(), QStringLiteral("BookCharacterAppearanceLogic.repair"));
}

QString BookCharacterAppearanceLogic::normalizeSnippet(const QString &text)
{
    // A run of whitespace, line breaks included, becomes one space: "a \n\t b" gives "a b". A run
    // at either end also leaves one space, which keeps words apart when the snippet's three pieces
    // are joined.
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!inSpace) out += QLatin1Char(' ');
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

BookCharacterAppearanceLogic::Snippet BookCharacterAppearanceLogic::snippetText(const QString &content, const core::Json &position)
{
    // All bounds are clamped to the content, as stored positions may no longer fit an edited
    // chapter. With 100 characters, offset 10 and length 3, the name is 10 to 13, the text before
    // starts at 0 and the text after ends at 43. Offset 120 becomes 100, which leaves the name
    // empty and shows the last 18 characters. A negative length also gives an empty name.
    const qint64 size = content.size();
    const qint64 start = std::clamp<qint64>(appearanceIntegerOf(position, "offset").value_or(0), 0, size);
    const qint64 length = appearanceIntegerOf(position, "length").value_or(appearanceTextOf(position, "text").size());
    const qint64 end = std::clamp<qint64>(start + length, start, size);
    const qint64 before = std::clamp<qint64>(start - kSnippetBefore, 0, size);
    const qint64 after = std::clamp<qint64>(end + kSnippetAfter, end, size);
    Snippet s;
    s.before = QStringLiteral("…") + normalizeSnippet(content.mid(before, start - before));
    if (start < end) s.name = normalizeSnippet(content.mid(start, end - start));
    s.after = normalizeSnippet(content.mid(end, after - end)) + QStringLiteral("…");
    return s;
}

QColor BookCharacterAppearanceLogic::parseHighlightColor(const QString &text)
{
    QString digits = text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0) digits.remove(hash, 1);
    // The length is checked without the hash, so "#FFF" has three digits and takes the fallback
    // colour.
    if (digits.size() != 6 && digits.size() != 8) return QColor::fromRgba(kFallbackColor);
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok) return QColor::fromRgba(kFallbackColor);
    // Six digits carry no alpha, so full opacity is added: "FF8800" becomes 0xFFFF8800. With eight
    // digits the first two are the alpha, as in "80FF8800".
    return QColor::fromRgba(digits.size() == 6 ? (0xFF000000u | value) : value);
}
