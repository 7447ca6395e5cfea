#pragma once

// What a screen reader finds in the catalogue's painted list: the list itself, and one
// item for each row inside the viewport with the texts the row shows (title, counts,
// times, "尚未同步"), whether a volume is expanded or collapsed, and which chapter is
// the active one. The rows are painted, not widgets, so the items are made here and
// follow the list's layout and offset at every question.

class BookMenuListWidget;

namespace book_menu_list_accessible {

// Installs the interface factory for the catalogue lists (once per process).
void install();
// Called at the end of the list's constructor: installs the factory and replaces an
// interface made for the list before it was fully built.
void adopt(BookMenuListWidget *list);
// The list's rows or offset changed: items of rows that left the viewport are dropped
// and assistive technology is told to read the list again.
void rowsChanged(BookMenuListWidget *list);

} // namespace book_menu_list_accessible
