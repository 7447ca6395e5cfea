#pragma once

// What an export dialog writes: a whole book, one chapter or several, and the file
// type of the general format.

enum class ExportMode { book = 0, singleChapter = 1, multiChapter = 2 };
enum class ExportType { txt = 0, docx = 1 };
