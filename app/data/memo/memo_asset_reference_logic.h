#pragma once

// Removes the assets of a note that its body no longer refers to: the rows in one
// transaction first (a row the service never had is deleted, any other is marked
// erased so the erasure goes up with the next sync), then their files. Nothing is
// removed for a body that cannot be read, and no file is touched when the transaction
// did not commit.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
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

private:
    WriterSession m_session;
    DeleteFile m_deleteFile;
};
