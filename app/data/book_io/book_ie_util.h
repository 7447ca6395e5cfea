#pragma once

// The contents of export files: a book as an archive or as text, chapters as text, a
// text as a Word document; and the paragraph layout of the format actions.

#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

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
};
