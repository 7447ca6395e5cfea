#pragma once

// The pulls of the record kinds that merge by sequence number alone: bookshelf groups,
// books, volumes, daily writing statistics, memo groups and images, character groups,
// characters, character relations and foreshadows. Each pages through SyncPager and
// applies a page in one transaction with its kind's row rule, which never overwrites
// local edits not yet uploaded (except statistics, which the service owns).
//
// Every pull gives true when every page was applied, false after it reported its one
// failure as an error event. An account switch ends it with the session-changed error.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

class SyncUtil;

class SyncPullKinds {
public:
    static constexpr int kPageSize = 100;
    static constexpr const char *kTransactionFailed = "事务操作失败";
    static constexpr const char *kForeshadowSaveFailed = "保存云端伏笔失败，请重新同步";

    static QCoro::Task<bool> pullGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                       WriterSession session);
    // Ends (also after an empty page) by moving books whose group is gone to the shelf.
    static QCoro::Task<bool> pullBook(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                      WriterSession session);
    static QCoro::Task<bool> pullVolume(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                        WriterSession session);
    static QCoro::Task<bool> pullStatistic(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session);
    static QCoro::Task<bool> pullMemoGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session);
    static QCoro::Task<bool> pullMemoAsset(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session);
    static QCoro::Task<bool> pullCharacterGroup(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                WriterSession session);
    static QCoro::Task<bool> pullCharacter(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                           WriterSession session);
    static QCoro::Task<bool> pullCharacterRelation(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                                   WriterSession session);
    // Also tells each book's foreshadow views that their data changed.
    static QCoro::Task<bool> pullForeshadow(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                            WriterSession session);

    // The folder of memo images under the application's data folder.
    static constexpr const char *kMemoImageFolder = "memo";
    // A memo image's "localPath" as the service sent it, when it names a file inside the
    // memo image folder ("memo/…" without "..", or an absolute path inside that folder);
    // empty for anything else (the image is then known only from the cloud). The upload
    // of memo images reads that file, so a path from outside must never lead elsewhere.
    static QString acceptedMemoImagePath(const QString &localPath);
};
