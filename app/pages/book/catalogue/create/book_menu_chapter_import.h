#pragma once

// What the catalogue's chapter import ("导入章节") needs of the import services: reading
// one picked text or Word file as the text of a new chapter, and the check of the title
// it will carry. The reader is ChapterImportFileReader (in a worker) unless a test
// installs its own.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

struct BookMenuChapterFile {
    enum class Status {
        success,
        unsupportedFormat,
        fileNotFound,
        fileTooLarge,
        empty,
        invalidEncoding,
        invalidDocx,
        contentTooLong,
        readFailed
    };
    Status status = Status::readFailed;
    QString text;
};

class BookMenuChapterImport {
public:
    // Visible characters a chapter title from a file name may have.
    static constexpr int kTitleMaxLength = 255;

    virtual ~BookMenuChapterImport() = default;

    // The file at `path`; `fileName` (the path's last component) decides the format.
    // Reports every outcome as a status and never throws.
    virtual QCoro::Task<BookMenuChapterFile> read(QString path, QString fileName) = 0;
    // None when the title may be stored as it is; else why not (the title is never cut).
    virtual std::optional<QString> checkTitle(const QString &title) const { return titleLimitError(title); }
    // The limits of a chapter title from a file: kTitleMaxLength visible characters and
    // the storage limits of the title column.
    static std::optional<QString> titleLimitError(const QString &title);

    // The toast of a failed read.
    static QString statusText(BookMenuChapterFile::Status status);

    // The reader the menu uses: the installed one, else the file reader.
    static std::shared_ptr<BookMenuChapterImport> installed();
    // None puts the file reader back.
    static void install(std::shared_ptr<BookMenuChapterImport> import);
    // ChapterImportFileReader behind this interface, with the import normaliser's title
    // check.
    static std::shared_ptr<BookMenuChapterImport> fileReader();
};
