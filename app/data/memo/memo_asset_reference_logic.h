#pragma once

// Removes the assets of a note that its body no longer refers to: the rows in one
// transaction first (a row the service never had is deleted, any other is marked
// erased so the erasure goes up with the next sync), then their files. Nothing is
// removed for a body that cannot be read, and no file is touched when the transaction
// did not commit.

#include "data/local/writer_session.h"
#include "entity/memo/memo_asset_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class MemoAssetReferenceLogic {
public:
    // Deletes one file by its path relative to the application support directory.
    using DeleteFile = std::function<QCoro::Task<>(QString relativePath)>;

    // `deleteFile` defaults to FileUtil::deleteFileFromSandBox.
    explicit MemoAssetReferenceLogic(WriterSession session, DeleteFile deleteFile = {});

    // True when the clean-up ran; false when the body was unreadable or the database step
    // failed (then every asset and file is left in place). Never throws for those.
    QCoro::Task<bool> reconcileRemovedAssets(QString contentDelta, QString noteId) const;
    // The same against the body stored now, read in the transaction that removes the
    // assets: a picture the stored note still refers to is never removed, whatever an
    // older copy of the note said. A note that is gone or erased is left to its erasure.
    QCoro::Task<bool> reconcileStoredNote(QString noteId) const;

private:
    // The files of erased assets, after their rows were committed.
    static QCoro::Task<> deleteFiles(DeleteFile deleteFile, QList<MemoAssetEntity> erased, QString noteId);

    WriterSession m_session;
    DeleteFile m_deleteFile;
};
