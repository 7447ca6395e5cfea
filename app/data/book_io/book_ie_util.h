#pragma once

// The contents of export files: a book as an archive or as text, chapters as text, a
// text as a Word document; the paragraph layout of the format actions; and the import of
// a whole book from a file the author picks (an archive, plain text or a Word document).

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "platform/file_dialog_service.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the author sees of a book import; the screen that starts it hands these in (the
// bookshelf: the dialog layer's loading indicator and toasts). Any may be empty.
struct BookImportFeedback {
    // The loading indicator with its default text "加载中"; not awaited, it closes
    // itself after 15 s at most, and the toast that ends the import closes it.
    std::function<void()> showLoading;
    // Closes the indicator of an import that ends without a toast (the account changed).
    std::function<void()> dismissLoading;
    std::function<void(const QString &message)> showToast;
};

class BookIEUtil {
public:
    // The Word template: a document whose first content control takes the text.
    static constexpr const char *kDocxTemplate = ":/assets/other/template.docx";

    // The export text of a book read with its outlines, chapters and volumes (with
    // content): the archive text when `archive` (BookArchiveExporter, whose errors pass
    // on), else the general text of `scope`, built in a worker thread.
    static QCoro::Task<QString> generateExportBookContent(BookEntity book, bool archive, WriterSession session,
                                                          BookExportScope scope = BookExportScope::all);
    // For each chapter in order: its title, LF, its content, LF.
    static QString generateExportMultiChapterContent(const QList<ChapterEntityPtr> &chapters);

    // A live book (not in the trash, not erased) with its catalogue and every text, read
    // so that a long book never holds the UI thread for long: the catalogue in one
    // statement, the texts some chapters at a time. None when there is no such book.
    static QCoro::Task<std::optional<BookEntity>> readBookWithTexts(QString bookId, WriterSession session);
    // Fills in the texts of a book read with its catalogue only; a chapter whose row
    // went away meanwhile leaves the book.
    static QCoro::Task<BookEntity> _withChapterTexts(BookEntity book, WriterSession session);

    // The chapter text laid out as paragraphs: line ends made LF; with `collapseSpaces`
    // runs of spaces made one; every line's leading white space removed and, with
    // `indent`, two ideographic spaces put before each line with text; lines that are
    // blank left out and `blankLines` empty lines put between paragraphs, unless
    // `blankLines` is negative, which keeps every line and joins them with one LF.
    static QString formatChapterContent(const QString &text, int blankLines, bool indent, bool collapseSpaces);

    // The bytes of a Word document holding `text` (built in a worker from the template),
    // or none, logged once ("生成DOCX文件失败"). Never throws.
    static QCoro::Task<std::optional<QByteArray>> archiveToDocx(QString text,
                                                                QString templatePath = QString::fromLatin1(kDocxTemplate));
    // The template with the content of its first content control replaced by the text's
    // runs; every other entry copied as it is. None on any fault (a debug line says why).
    static std::optional<QByteArray> _generateDocxBytes(const QByteArray &templateBytes, const QString &text);
    // Throws std::runtime_error("template.docx 缺少可替换的内容控件") without a content control.
    static QString _replaceDocxPlaceholder(const QString &document, const QString &text);
    static QString _buildDocxTextRuns(const QString &text, const QString &runProperties);
    static QString _escapeXml(const QString &text);

    // ---- book import -----------------------------------------------------------------
    // An imported text or Word file has at most this many bytes; an archive file
    // (".vrekbook") as many as the largest archive the export and the backups write
    // (BookArchiveCodec::maxFileBytes()).
    static constexpr qint64 kMaxImportFileBytes = 20'971'520;
    // The cap of a picked file, by its lower-case extension with the dot.
    static qint64 maxImportFileBytes(const QString &extension);
    // The toast of a file over its cap.
    static QString importFileTooLargeText(const QString &extension);

    // The open dialog's one type group "book": vrekbook, txt and docx with their MIME
    // types (the platform's dialog has no type identifiers to take).
    static QList<FileTypeGroup> importBookFileTypes();
    // The open dialog (FileDialogService); a chosen file is imported, a cancel does
    // nothing. Completes when the import is over.
    static QCoro::Task<> showSelectImportBookFileDialog(BookImportFeedback feedback);
    // The book of the file at `path` written as a new book on the shelf's top level: the
    // file checked, its text read in a worker (decoded, or a Word document's text with
    // its headings marked), normalised and told apart in a worker, parsed in a worker
    // and stored by BookImportWriter. Exactly one toast ends it (none when the account
    // changed meanwhile: that import stops and writes nothing). True when a book was
    // written.
    static QCoro::Task<bool> importBook(QString path, BookImportFeedback feedback);

    // A text file's (or an archive's) decoded text, read in a worker; empty when it
    // cannot be read or decoded, or holds more than its cap.
    static QCoro::Task<QString> _extractTextFromTxt(QString path);
    static QString _readFileData(const QString &path);
    // A Word document's text with heading marks, read in a worker; empty on any fault.
    static QCoro::Task<QString> _extractTextFromDocx(QString path);
    static QString _extractTextFromDocxComputeFunction(const QString &path);

    // What the reading worker of the import makes of a picked file: its text, or what
    // the author is told instead. `refusal` is a whole toast (the file grew past its
    // cap while it was read); `reason` says why a Word file gave nothing and follows
    // the failure toast ("导入《…》失败：文件已损坏").
    struct ImportFileText {
        QString text;
        QString refusal;
        QString reason;
    };
    static ImportFileText _readImportFile(const QString &path, const QString &extension);
};
