/*
 * Loads the figures the data sync dialog shows and runs the cloud cleanup, as coroutines that keep
 * their own object alive. The loaders take a serial and the session generation before waiting and
 * compare them afterwards; only a result that still belongs to the open dialog, the newest request
 * and the same session is stored and announced through onChanged. The cleanup compares the
 * generation its caller passes and, once the engine has answered, starts both loaders again so the
 * figures follow.
 */
#include "widget/sync/data_sync_logic.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/mapper/tb_statistic.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <functional>
#include <utility>

namespace {

// 12 gives "12SP" and a missing value gives "-SP", so an unknown figure does not read as zero.
QString dataSyncSpText(const std::optional<qint64> &value)
{
    return (value ? QString::number(*value) : QStringLiteral("-")) + QStringLiteral("SP");
}

const SyncEngineNeighbours &dataSyncAccount()
{
    return SyncUtil::instance().neighbours();
}

} // namespace

// Kinds with a count of zero are left out and the rest keep the table's order: 1 group, 0 books
// and 3 chapters give "分组信息" 1, then "章节信息" 3.
QList<QPair<QString, qint64>> DataSyncLogic::pendingRows() const
{
    const QPair<QString, qint64> all[] = {
        {QStringLiteral("分组信息"), m_pending.groups},     {QStringLiteral("书籍信息"), m_pending.books},
        {QStringLiteral("分卷信息"), m_pending.volumes},    {QStringLiteral("章节信息"), m_pending.chapters},
        {QStringLiteral("码字信息"), m_pending.statistics}, {QStringLiteral("角色信息"), m_pending.characters},
        {QStringLiteral("角色关系"), m_pending.relations},
    };
    QList<QPair<QString, qint64>> rows;
    for (const auto &row : all)
        if (row.second > 0) rows << row;
    return rows;
}

// Until a storage reply has been kept, both halves are missing and the text is "-SP/-SP".
QString DataSyncLogic::storageText() const
{
    const std::optional<qint64> used = m_storage ? m_storage->usedSP : std::nullopt;
    const std::optional<qint64> total = m_storage ? m_storage->totalSP : std::nullopt;
    return dataSyncSpText(used) + QStringLiteral("/") + dataSyncSpText(total);
}

QString DataSyncLogic::fragmentText() const
{
    return dataSyncSpText(m_storage ? m_storage->expungedSP : std::nullopt);
}

void DataSyncLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

QCoro::Task<void> DataSyncLogic::loadFigures()
{
    // The coroutine itself holds only a bare this, so this pointer keeps the object alive across
    // the waits even if the dialog lets go of it.
    auto self = shared_from_this();
    // Two overlapping loads take, say, 4 and 5; when the first one ends it finds 5 in the member
    // and drops its result, whichever finishes first.
    const qint64 serial = ++self->m_figuresSerial;
    const qint64 generation = dataSyncAccount().sessionGeneration();
    // One captured session serves all the reads below, so the serial and the counts are asked of
    // the same account.
    const WriterSession session = WriterSession::capture();
    qint64 usn = 0;
    Pending pending;
    // The dirty rows of each kind, in the dialog's order.
    using DataSyncCount = std::function<QCoro::Task<qint64>(WriterSession)>;
    const std::pair<qint64 Pending::*, DataSyncCount> counts[] = {
        {&Pending::groups, [](WriterSession s) { return TBGroup(std::move(s)).getTotalRow(); }},
        {&Pending::books, [](WriterSession s) { return TBBook(std::move(s)).getTotalRow(); }},
        {&Pending::volumes, [](WriterSession s) { return TBVolume(std::move(s)).getTotalRow(); }},
        {&Pending::chapters,
         [](WriterSession s) {
             ChapterCountFilter dirty;
             dirty.isDirty = true;
             return TBChapter(std::move(s)).getTotalRow(dirty);
         }},
        {&Pending::statistics, [](WriterSession s) { return TBStatistic(std::move(s)).getTotalRow(); }},
        {&Pending::characters, [](WriterSession s) { return TBBookCharacter(std::move(s)).getTotalRow(); }},
        {&Pending::relations, [](WriterSession s) { return TBBookCharacterRelation(std::move(s)).getTotalRow(); }},
    };
    try {
        QCoro::Task<qint64> reading = TBSync(session).findLastSyncUsn();
        usn = co_await reading;
        // The counts gather in a local, so a read that throws halfway leaves the shown figures
        // whole instead of mixing old and new.
        for (const auto &[field, count] : counts) {
            QCoro::Task<qint64> counting = count(session);
            pending.*field = co_await counting;
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return; // another account's database: its figures are not this dialog's
    } catch (...) {
        // A closed or unreadable database: the figures keep what they showed.
        LogUtil::w(QStringLiteral("数据同步统计读取失败: ") + core::describeException(std::current_exception()));
        co_return;
    }
    if (self->m_closed || serial != self->m_figuresSerial) co_return;
    if (dataSyncAccount().sessionGeneration() != generation) co_return;
    self->m_lastSyncUsn = usn;
    self->m_pending = pending;
    self->changed();
}

QCoro::Task<void> DataSyncLogic::loadStorage()
{
    auto self = shared_from_this();
    // A guest leaves before a serial is taken, so the started and ended counters both stay put.
    if (!dataSyncAccount().isLogin()) co_return;
    const qint64 generation = dataSyncAccount().sessionGeneration();
    const qint64 serial = ++self->m_storageSerial;
    ResponseEntity reply;
    try {
        HttpRequest request{WriterSession::capture()};
        QCoro::Task<ResponseEntity> asking = Http::instance().request(API::getStorage(), std::move(request));
        reply = co_await asking;
    } catch (const WriterDatabaseSessionChangedException &) {
        ++self->m_storageEnded;
        co_return; // the account changed: the answer is not this account's
    }
    // Counted before the checks below, so failed and outdated replies count as ended too.
    ++self->m_storageEnded;
    if (!reply.isSuccess()) co_return;
    if (self->m_closed || serial != self->m_storageSerial) co_return;
    const SyncEngineNeighbours &account = dataSyncAccount();
    if (!account.isLogin() || account.sessionGeneration() != generation) co_return;
    self->m_storage = reply.data.is_object() ? StorageEntity::fromJson(reply.data) : StorageEntity{};
    self->changed();
}

QCoro::Task<void> DataSyncLogic::clearFragments(qint64 generation)
{
    auto self = shared_from_this();
    // The flag is tested and then set with no wait in between, so a second call during a running
    // cleanup ends here.
    if (self->m_closed || self->m_clearing) co_return;
    if (dataSyncAccount().sessionGeneration() != generation) co_return;
    self->m_clearing = true;
    self->changed();
    try {
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        QCoro::Task<ResponseEntity> clearing = engine->clearCloudFragments();
        const ResponseEntity reply = co_await clearing;
        if (!self->m_closed && dataSyncAccount().sessionGeneration() == generation) {
            QString text;
            if (reply.isSuccess()) {
                text = QString::fromUtf8(kCleanupDone);
            } else {
                text = reply.message.trimmed().isEmpty() ? QString::fromUtf8(kCleanupIncomplete) : reply.message;
            }
            // The toast and the reloads run detached, so the busy flag is cleared below without
            // waiting for them to finish.
            core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("DataSyncDialog.cleanup"));
            core::spawnDetached(self->loadStorage(), QStringLiteral("DataSyncDialog.storage"));
            core::spawnDetached(self->loadFigures(), QStringLiteral("DataSyncDialog.figures"));
        }
    } catch (...) {
        // A failure must lower the flag as well, or the check at the top would refuse later
        // cleanups; the exception still reaches the caller.
        self->m_clearing = false;
        self->changed();
        throw;
    }
    self->m_clearing = false;
    self->changed();
}
