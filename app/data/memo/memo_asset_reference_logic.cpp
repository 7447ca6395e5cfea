#include "data/memo/memo_asset_reference_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/tb_base.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

#include <QSet>

MemoAssetReferenceLogic::MemoAssetReferenceLogic(WriterSession session, DeleteFile deleteFile)
    : m_session(std::move(session)), m_deleteFile(std::move(deleteFile))
{
    if (!m_deleteFile) m_deleteFile = [](QString path) { return FileUtil::deleteFileFromSandBox(std::move(path)); };
}

QCoro::Task<bool> MemoAssetReferenceLogic::reconcileRemovedAssets(QString contentDelta, QString noteId) const
{
    const WriterSession session = m_session;
    const DeleteFile deleteFile = m_deleteFile;
    const MemoImageReferenceParseResult parsed = MemoImageReferenceUtil::parse(contentDelta);
    if (!parsed.isValid) {
        LogUtil::w(QStringLiteral("备忘录正文 Delta 解析失败，已跳过图片资源清理: noteId=") + noteId);
        co_return false;
    }
    const QStringList referencedIds = parsed.assetIds();
    const QSet<QString> referenced(referencedIds.begin(), referencedIds.end());

    QList<MemoAssetEntity> erased;
    auto body = [&erased, referenced, noteId](WriterTransaction txn) -> QCoro::Task<void> {
        erased.clear();
        const TBMemoAsset assets(txn);
        QCoro::Task<QList<MemoAssetEntity>> listing = assets.findMemoAssetList(noteId, std::nullopt, false);
        const QList<MemoAssetEntity> held = co_await listing;
        for (const MemoAssetEntity &asset : held) {
            if (referenced.contains(asset.id)) continue;
            const bool deleteRow = asset.usn == 0 && asset.qiniuKey.isEmpty();
            QCoro::Task<qint64> erasing = assets.hardDeleteMemoAsset(asset.id, deleteRow);
            co_await erasing;
            erased << asset;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = session});
    const bool committed = co_await running;
    if (!committed) co_return false;

    for (const MemoAssetEntity &asset : erased) {
        // A path this machine did not make for this very asset is never followed.
        const std::optional<QString> path = MemoImageUtil::ownLocalPath(asset);
        if (!path) continue;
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
    co_return true;
}
