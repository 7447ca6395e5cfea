#pragma once

// The older sectioned text of a whole book, read but never written:
//   ###书籍信息###   书名：… / 作者：… / 简介：… (more lines continue it) / 快捷输入：a;b
//   ###大纲内容###   #O#title#O#type, then the outline's lines
//   ###章节内容###   #C#title#C# (outside volumes) or #C#title#C# | #V#volume#V#, then
//                    the chapter's lines
// Lines before the first section marker are ignored; a section may come back. The
// import chooses this reader when the text starts with "###书籍信息###" (line ends
// already LF).

#include "entity/book/book_entity.h"

#include <QString>
#include <QStringView>

#include <optional>

// The book the text describes: name, author, introduction (tag), quick-input text, its
// outlines, chapters outside volumes and volumes with their chapters, all with new ids
// (database fields are left to the import writer). Types, sorts and lengths are as the
// text gave them; the import's normalisation checks them.
struct LegacyBookImportResult {
    BookEntity book;
};

class LegacyBookImportParser {
public:
    // Never throws on any text.
    static LegacyBookImportResult parse(const QString &text);

    struct ChapterHeader {
        QString chapterTitle;
        std::optional<QString> volumeTitle;
    };

    static BookEntity _parseLegacyText(const QString &text);
    // The chapter and volume titles of a chapter heading line, or nothing for a content
    // line.
    static std::optional<ChapterHeader> _parseChapterHeader(QStringView line);
    // Every trailing LF off every outline's and chapter's content.
    static void _removeTrailingNewLines(BookEntity &book);
};
