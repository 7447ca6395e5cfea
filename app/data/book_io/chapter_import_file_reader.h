#pragma once

// One plain-text or Word file read as the text of a single new chapter (the catalogue's
// "导入章节"). Every outcome is a status, never an exception; the file is read and
// decoded in a worker that receives and returns plain string maps.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// In this order; a status crosses the worker by its name.
enum class ChapterImportFileReadStatus {
    success,
    unsupportedFormat,
    fileNotFound,
    fileTooLarge,
    empty,
    invalidEncoding,
    invalidDocx,
    // A Word document whose text passes the import's length limit.
    contentTooLong,
    readFailed,
};

QString chapterImportFileReadStatusName(ChapterImportFileReadStatus status);
std::optional<ChapterImportFileReadStatus> chapterImportFileReadStatusNamed(const QString &name);

struct ChapterImportFileReadResult {
    ChapterImportFileReadStatus status = ChapterImportFileReadStatus::readFailed;
    // The text (line ends LF), with `success` only.
    std::optional<QString> content;
};

class ChapterImportFileReader {
public:
    static constexpr qint64 kMaxFileBytes = 20'971'520;

    // `path` is read; the extension of `name` (the path's last component), in lower
    // case, decides the format: ".txt" or ".docx", anything else is unsupported without
    // the file being touched. Size and existence are checked here, the rest in a worker,
    // which holds the file to kMaxFileBytes while it reads it as well.
    static QCoro::Task<ChapterImportFileReadResult> read(QString path, QString name);

    // The worker's entry: {"filePath", "extension"} in, {"status"} and with "success"
    // {"content"} out.
    static QHash<QString, QString> _readChapterImportFile(const QHash<QString, QString> &message);
};
