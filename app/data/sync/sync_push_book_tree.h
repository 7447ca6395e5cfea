#pragma once

// The book-tree half of the push: volumes, deleted and live chapters, and the daily
// writing statistics, with the checks that every dirty volume and chapter still has a
// parent book here and in the cloud before it goes up.
//
// A dirty row whose book is gone here is given its book back from the cloud when the
// cloud still holds it; when the cloud has no such book either, a row that never
// reached the service is removed and any other becomes a deletion to upload. A local
// book the cloud deleted is removed through a pull transaction, so that local work
// under it is kept under new ids first. Whenever the cloud's answer is unknown the
// push stops before the rows of that book are touched.
//
// Live chapters go up in batches (at least 100 chapters, then as many as stay within
// 2 MiB of JSON), prepared, measured and compressed in a worker thread so that a book
// of thousands of chapters never holds up the window.
//
// The steps are members of the engine (SyncUtil::_pushChapter, …); this holds the
// helpers they are built from, so that tests and benchmarks can reach them.

#include "data/local/writer_session.h"
#include "entity/book/chapter_entity.h"

#include "core/json/json.h"
#include "core/sqlite/sql_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the cloud said about a book: `complete` false when the answer is unknown;
// complete without `book` when the cloud holds no live book with that id.
struct SyncCloudBookLookup {
    bool complete = false;
    std::optional<core::Json> book;
};

class SyncPushBookTree {
public:
    static constexpr const char *kChapterUploadStage = "正在上传章节";
    static constexpr const char *kOrphanCheckStage = "正在检查待上传章节";
    // The name of the book that keeps orphan chapters when the lost book had none.
    static constexpr const char *kUntitledBook = "未命名书籍";
    static constexpr const char *kAckFailed = "事务操作失败";
    static constexpr const char *kChapterAckFailedLog = "上传章节数据成功，更新本地数据事务操作失败";
    static constexpr const char *kChapterPushFailedLog = "上传章节失败:";

    // "准备分批上传 n 条章节".
    static QString chapterBatchesAnnouncement(qsizetype count);
    // "正在检查第 n / m 本书，共 t 条章节".
    static QString orphanCheckProgress(qsizetype index, qsizetype parents, qint64 chapters);

    // A chapter as it is uploaded: its JSON form with the user's id; a deletion goes
    // without its text (content "" and word count 0).
    static core::Json chapterPayload(const ChapterEntity &chapter, qint64 userId);
    // The payloads of the chapters in order, split into upload batches; all of it in a
    // worker thread.
    static QCoro::Task<QList<QList<core::Json>>> prepareChapterBatches(QList<ChapterEntityPtr> chapters,
                                                                       qint64 userId);
    // The same from stored rows (read, converted and freed in the worker too: a long
    // novel's text is tens of megabytes). A row that cannot be read is left out and its
    // id given in `unreadable`.
    struct PreparedBatches {
        QList<QList<core::Json>> batches;
        QStringList unreadable;
    };
    static QCoro::Task<PreparedBatches> prepareChapterBatches(core::SqlRows rows, qint64 userId);
    // One batch as the gzip-compressed JSON list the chapter endpoints take, as a body
    // of bytes; compressed in a worker thread.
    static QCoro::Task<core::Json> compressBatch(QList<core::Json> payloads);

    // A stored usn as a number: a volume keeps its usn as text. 0 for none or
    // anything that is not a whole number.
    static qint64 storedUsnNumber(const QString &text);
};
