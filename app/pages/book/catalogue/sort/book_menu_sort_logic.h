#pragma once

// The controller of the catalogue's sorting pages: chapter sorting (volumes, the
// chapters in them and the chapters outside volumes) and outline sorting (every
// outline of the book in one list).
//
// The page holds its own copy of the book, read without texts. While a row is dragged
// the list asks `onReorder` each time the row passes over another; an answer of true
// means the copy was rearranged. When the drag ends, `onReorderDone` writes the order:
// volumes 1..V, each volume's chapters 1..k, the chapters outside volumes 1..u, outlines
// 1..n. Only the place of a row (`sort`, a chapter's volume) is written, only where the
// stored row differs, and all of one pass in one transaction; passes run one after
// another, a drop during a pass starting one more pass over the order current then. A
// failed pass is told as a toast and the page reads the book again.
//
// Every record gets a new key on each load; the drag names its rows by these keys, so a
// key from before a reload never matches.

#include "core/async.h"
#include "pages/book/catalogue/book_menu_page_logic.h"

#include <QHash>
#include <QList>

#include <variant>

class BookMenuSortLogic : public BookMenuPageLogic {
public:
    enum class Kind { chapters, outlines };

    // One row of the list as it is shown now.
    struct Row {
        VolumeEntityPtr volume; // a volume row
        ChapterEntityPtr chapter; // a chapter or outline row
        quint64 key = 0;
        // Rows inside a volume are indented further.
        bool inVolume = false;
        // A drag can start on the row (a volume only while collapsed).
        bool draggable = true;
    };

    static constexpr const char *kOrderFailed = "排序失败，请稍后重试";

    BookMenuSortLogic(Kind kind, QString bookId, std::shared_ptr<BookMenuEditor> editor, std::function<void()> onExit);

    Kind kind() const { return m_kind; }
    bool isLoaded() const { return m_book.has_value(); }
    const std::optional<BookEntity> &book() const { return m_book; }
    // The top level: volumes then chapters outside volumes, or the outlines.
    const QList<BookCatalogueItem> &items() const { return m_items; }
    // The rows shown now (a collapsed volume hides its chapters).
    const QList<Row> &rows() const;

    // Reads the book again (keeping which volumes are expanded) and gives new keys.
    QCoro::Task<> load();
    void switchVolumeExpandStatus(quint64 volumeKey);

    // The drag passes over `target`: true when the dragged record moved in the copy.
    bool onReorder(quint64 dragged, quint64 target);
    // The drag ended (whether anything moved or not): writes the order.
    void onReorderDone(quint64 dragged);
    // Completes once no pass is running or waiting (tests, the page's close).
    QCoro::Task<> whenWritten();
    bool isWriting() const { return m_writing; }

protected:
    void onOpen() override;
    void onIdentityRepair(const SyncIdentityRepairResult &result) override;

private:
    struct Found {
        VolumeEntityPtr owner; // none: the top level
        qsizetype index = -1;
    };
    static QCoro::Task<> runLoad(std::shared_ptr<BookMenuSortLogic> self);
    static QCoro::Task<> runPasses(std::shared_ptr<BookMenuSortLogic> self);
    bool reorderChapters(const ChapterEntityPtr &dragged, const ChapterEntityPtr &target);
    bool reorderOutlines(const ChapterEntityPtr &dragged, const ChapterEntityPtr &target);
    Found findChapter(const ChapterEntityPtr &chapter) const;
    qsizetype indexOfItem(const BookCatalogueItem &item) const;
    void assignKeys();
    void rebuildItems();
    void changed();

    Kind m_kind;
    std::optional<BookEntity> m_book;
    QList<BookCatalogueItem> m_items;
    QHash<quint64, BookCatalogueItem> m_byKey;
    quint64 m_nextKey = 0;
    mutable QList<Row> m_rows;
    mutable bool m_rowsStale = true;
    bool m_writing = false;
    bool m_passWaiting = false;
    std::optional<core::Completer<void>> m_written;
};
