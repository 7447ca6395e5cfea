#pragma once

// The memo steps of the push: the upload of image files to object storage, then the
// push of memo groups, notes and images (their rows), each acknowledged back into its
// table (SyncUploadAck: a row changed during the upload stays dirty).
//
// - Images waiting for upload (no storage key, a local file, live) go up one by one,
//   oldest first, before any memo row: a "memo_image" token for the note and the image,
//   the file through the storage, a confirmation with the stored size, type and digest,
//   then the key on the row (status 1, dirty). An image whose file is gone, or is no
//   picture, is left behind: logged, counted in the run's failure text, its row kept
//   waiting (dirty, status 0) and never pushed as a row, while every other image, note
//   and image row still goes up. Another failure stops the push.
// - Groups go in one request, by sort then creation; before a deleted group's row is
//   removed by its acknowledgement, its live notes lose their group.
// - Notes go newest first, live batches before deleted ones (ListUtil::splitListBySize,
//   each body gzip-compressed off the UI thread); a deleted note travels without its
//   document and text. The image rows are pushed once, just before the first deleted
//   batch. A content-version refusal pulls the notes from 0 and pushes again, twice at
//   most.
// - Image rows go in one request, oldest first, without those still waiting for their
//   upload. After an id repair of images the notes (whose references changed) go up
//   first.
//
// A refusal about the rows themselves is narrowed down to them (SyncPushKind): those
// rows stay dirty and are counted, the rest go up. Every step answers true to let the
// push go on, false after exactly one error event.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>

#include <memory>

class SyncUtil;

class SyncPushMemos {
public:
    SyncPushMemos() = delete;

    static constexpr const char *kAckFailed = "事务操作失败";
    static constexpr const char *kImageFileMissing = "备忘录图片文件缺失，请重新插入图片";
    static constexpr const char *kImageInvalid = "备忘录图片文件无法识别，请重新插入图片";

    static QCoro::Task<bool> _pushMemoGroup(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _pushMemoNote(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _pushMemoAsset(std::shared_ptr<SyncUtil> engine, WriterSession session);
    static QCoro::Task<bool> _uploadMemoImages(std::shared_ptr<SyncUtil> engine, WriterSession session);
};
