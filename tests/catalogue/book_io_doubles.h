#pragma once

// Doubles at the edges of the catalogue's imports and exports: the system's file
// dialogs answered for the user, and the chapter file reader.

#include "pages/book/catalogue/create/book_menu_chapter_import.h"
#include "platform/file_dialog_service.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace bookiotest {

// Answers the open and save dialogs with a prepared path (nothing: cancelled) and
// records what they were asked.
class AnsweringFileDialogs final : public FileDialogService {
public:
    std::optional<QString> answer;
    QStringList suggestedNames;
    QList<QList<FileTypeGroup>> groups;
    int saveAsks = 0;
    int openAsks = 0;

    QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<FileTypeGroup> types,
                                                        QString) override
    {
        ++saveAsks;
        suggestedNames << suggestedName;
        groups << types;
        std::optional<QString> copy = answer; // a co_return of the member would move it away
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> openFile(QList<FileTypeGroup> types, QString) override
    {
        ++openAsks;
        groups << types;
        std::optional<QString> copy = answer;
        co_return copy;
    }

    static std::shared_ptr<AnsweringFileDialogs> install()
    {
        auto files = std::make_shared<AnsweringFileDialogs>();
        FileDialogService::setInstance(files);
        return files;
    }
};

// The chapter file reader: answers what the test prepared and records what it read.
class FakeChapterImport final : public BookMenuChapterImport {
public:
    BookMenuChapterFile answer{BookMenuChapterFile::Status::success, QStringLiteral("正文")};
    QStringList reads; // "<path>|<file name>"

    QCoro::Task<BookMenuChapterFile> read(QString path, QString fileName) override
    {
        reads << path + QLatin1Char('|') + fileName;
        BookMenuChapterFile copy = answer;
        co_return copy;
    }

    static std::shared_ptr<FakeChapterImport> install()
    {
        auto reader = std::make_shared<FakeChapterImport>();
        BookMenuChapterImport::install(reader);
        return reader;
    }
};

} // namespace bookiotest
