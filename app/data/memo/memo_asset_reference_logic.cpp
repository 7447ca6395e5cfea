/*
 * Brings a note's picture assets into line with the pictures its body refers to. Both reconcile
 * methods turn a body into a set of referenced ids, erase the other rows inside one transaction,
 * and collect the erased rows in a list owned by the outer coroutine. That list reaches
 * deleteFiles after the transaction has reported a commit, so the files follow the rows. The two
 * differ in where the body comes from: one is handed it and parses it first, the other reads it
 * within the transaction.
 */
#include "data/memo/memo_asset_reference_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QSet>

MemoAssetReferenceLogic::MemoAssetReferenceLogic(WriterSession session, DeleteFile deleteFile)
    : m_session(std::move(session)), m_deleteFile(std::move(deleteFile))
{
    // Calling an empty std::function throws, so the default is filled in here and deleteFiles can
    // call it without a check.
    if (!m_deleteFile) m_deleteFile = [](QString path) { return FileUtil::deleteFileFromSandBox(std::move(path)); };
}

namespace {

// Erases the note's assets that `referenced` does not name; answers the erased rows.
QCoro::Task<void> memoEraseUnreferenced(WriterTransaction txn, QString noteId, QSet<QString> referenced,
                                        QList<MemoAssetEntity> *erased)
{
    const TBMemoAsset assets(txn);
    QCoro::Task<QList<MemoAssetEntity>> listing = assets.findMemoAssetList(noteId, std::nullopt, false);
    const QList<MemoAssetEntity> held = co_await listing;
    // With assets a, b and c held and a and c referenced, b alone is erased and reported.
    for (const MemoAssetEntity &asset : held) {
        if (referenced.contains(asset.id)) continue;
        // Both conditions must hold to drop the row: usn 0 with an empty key gives true, while usn
        // 0 with a key, or usn 7 without one, gives false and the row stays, marked as erased.
        const bool deleteRow = asset.usn == 0 && asset.qiniuKey.isEmpty();
        QCoro::Task<qint64> erasing = assets.hardDeleteMemoAsset(asset.id, deleteRow);
        co_await erasing;
        erased->append(asset);
    }
}

QSet<QString> memoReferencedIds(const MemoImageReferenceParseResult &parsed)
{
    const QStringList ids = parsed.assetIds();
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace

QCoro::Task<bool> MemoAssetReferenceLogic::reconcileRemovedAssets(QString contentDelta, QString noteId) const
{
    // Copied now: the logic object may be gone when the transaction returns.
    const WriterSession session = m_session;
    const DeleteFile deleteFile = m_deleteFile;
    const MemoImageReferenceParseResult parsed = MemoImageReferenceUtil::parse(contentDelta);
    // This check must come before the erasure. An unreadable body yields no ids, just like a blank
    // one, and without the check it would erase every listed asset. A blank body is valid and does
    // exactly that.
    if (!parsed.isValid) {
        LogUtil::w(QStringLiteral("备忘录正文 Delta 解析失败，已跳过图片资源清理: noteId=") + noteId);
        co_return false;
    }
    const QSet<QString> referenced = memoReferencedIds(parsed);
    QList<MemoAssetEntity> erased;
    auto body = [&erased, referenced, noteId](WriterTransaction txn) -> QCoro::Task<void> {
        // Should the body run more than once, rows noted by an abandoned run must not lose their
        // files.
        erased.clear();
        QCoro::Task<void> erasing = memoEraseUnreferenced(std::move(txn), noteId, referenced, &erased);
        co_await erasing;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = session});
    const bool committed = co_await running;
    if (!committed) co_return false;
    QCoro::Task<> deleting = deleteFiles(deleteFile, erased, noteId);
    co_await deleting;
    co_return true;
}

QCoro::Task<bool> MemoAssetReferenceLogic::reconcileStoredNote(QString noteId) const
{
    const WriterSession session = m_session;
    const DeleteFile deleteFile = m_deleteFile;
    QList<MemoAssetEntity> erased;
    // Carries the parse failure out of the transaction: the body returns normally in that case, so
    // the commit result alone would look like success.
    bool unreadable = false;
    auto body = [&erased, &unreadable, noteId](WriterTransaction txn) -> QCoro::Task<void> {
        erased.clear();
        unreadable = false;
        const TBMemoNote notes(txn);
        QCoro::Task<std::optional<MemoNoteEntity>> reading = notes.findMemoNote(noteId);
        const std::optional<MemoNoteEntity> stored = co_await reading;
        // Nothing is erased for a missing or expunged note; if the transaction commits, the call
        // still answers true.
        if (!stored || stored->expunged == 1) co_return;
        const MemoImageReferenceParseResult parsed = MemoImageReferenceUtil::parse(stored->contentDelta);
        if (!parsed.isValid) {
            unreadable = true;
            co_return;
        }
        QCoro::Task<void> erasing = memoEraseUnreferenced(std::move(txn), noteId, memoReferencedIds(parsed), &erased);
        co_await erasing;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = session});
    const bool committed = co_await running;
    // Looked at before the commit result, so an unreadable body is logged and answers false even
    // when the empty transaction committed.
    if (unreadable) {
        LogUtil::w(QStringLiteral("备忘录正文 Delta 解析失败，已跳过图片资源清理: noteId=") + noteId);
        co_return false;
    }
    if (!committed) co_return false;
    QCoro::Task<> deleting = deleteFiles(deleteFile, erased, noteId);
    co_await deleting;
    co_return true;
}

QCoro::Task<> MemoAssetReferenceLogic::deleteFiles(DeleteFile deleteFile, QList<MemoAssetEntity> erased,
                                                   QString noteId)
{
    for (const MemoAssetEntity &asset : erased) {
        // A path this machine did not make for this very asset is never followed.
        const std::optional<QString> path = MemoImageUtil::ownLocalPath(asset);
        if (!path) continue;
        // The catch sits inside the loop, so one file that fails is logged and the rest are still
        // tried. The rows are already committed, so an error here does not change the caller's
        // result.
        try {
            QCoro::Task<> deleting = deleteFile(*path);
            co_await deleting;
        } catch (...) {
            LogUtil::w(QStringLiteral("删除已移除的备忘录本地图片失败: assetId=") + asset.id + QStringLiteral(", error=")
                       + core::describeException(std::current_exception()) + QLatin1Char('\n'));
        }
    }
    if (!erased.isEmpty())
        LogUtil::i(QStringLiteral("已清理%1个正文不再引用的备忘录图片资源: noteId=").arg(erased.size()) + noteId);
}
