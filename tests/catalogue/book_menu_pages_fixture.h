/*
 * Opens the page controllers on book b1 and turns what they hold and what they store into short
 * strings that a test can compare in one step. Each page made by openPage is loaded before it is
 * handed back and stays in a list, from which TearDown closes it; a page that asks to leave adds
 * to a counter. The SQL helpers read the database, while the free functions at the end read the
 * sorting page's memory, so a test can set one against the other. Settle the dirty flags before
 * the action under test, or dirtyRows has no baseline.
 */
#pragma once

// The catalogue's side pages (sorting, batch editing, the book's trash) on the
// controller tests' database and editor double.

#include "book_menu_logic_fixture.h"

#include "data/local/tb_base.h"
#include "pages/book/catalogue/batch/book_menu_batch_logic.h"
#include "pages/book/catalogue/sort/book_menu_sort_logic.h"
#include "pages/book/catalogue/trash/book_menu_trash_logic.h"

namespace bookmenutest {

class BookMenuPagesTest : public BookMenuLogicTest {
protected:
    void TearDown() override
    {
        // Pages go before the base class is torn down: they hold the editor double and a callback
        // into this object. Closing comes before letting go, because a test may still hold a
        // pointer to a page.
        for (const auto &page : pages) page->close();
        pages.clear();
        BookMenuLogicTest::TearDown();
    }

    // The page's own arguments come first, followed by the book id, the editor double and the exit
    // callback, so openSort ends up calling BookMenuSortLogic(kind, "b1", fake, callback).
    template<typename T, typename... Args>
    std::shared_ptr<T> openPage(Args &&...args)
    {
        auto page = std::make_shared<T>(std::forward<Args>(args)..., QStringLiteral("b1"), fake, [this] { ++exits; });
        pages.push_back(page);
        page->open();
        // An EXPECT, since the fatal ASSERT macros can't be used in a function that returns a
        // value. A page that fails to load is reported and still returned.
        EXPECT_TRUE(settle([&] { return page->isLoaded(); }));
        return page;
    }
    std::shared_ptr<BookMenuSortLogic> openSort(BookMenuSortLogic::Kind kind = BookMenuSortLogic::Kind::chapters)
    {
        return openPage<BookMenuSortLogic>(kind);
    }

    void exec(const QString &sql, core::SqlArgs args = {})
    {
        run(TBBase(session()).rawUpdate(sql, std::move(args)));
    }
    // The condition is pasted into the SQL as it is, so it must be valid SQL from the test itself.
    // The count is 0 when nothing matches; -1 means that the query gave back no row at all.
    qint64 count(const QString &table, const QString &where)
    {
        const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table
                                                         + QStringLiteral(" WHERE ") + where));
        return rows.empty() ? -1 : rows.front().value(0).toInt64();
    }
    // Every row of the book as "id:volume:sort" (volumes as "id:sort"), ordered by kind,
    // volume and sort, from the database.
    QString storedOrder(const QString &bookId = QStringLiteral("b1"))
    {
        QStringList out;
        const auto volumes = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT id, sort FROM book_volume WHERE bookId=? AND deletedAt=0 ORDER BY sort, id"),
            core::sqlArgs(bookId)));
        for (const auto &row : volumes) out << row.value(0).toString() + QLatin1Char(':') + row.value(1).toString();
        // "type > 0" is 0 for chapters and 1 for outlines, which puts chapters first. The id
        // settles equal places, so the string is the same on each run. With c1 first in v1, the
        // result reads "v1:1 c1:v1:1"; trashed rows are left out.
        const auto chapters = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT id, volumeId, sort FROM book_chapter WHERE bookId=? AND deletedAt=0 "
                           "ORDER BY type > 0, volumeId, sort, id"),
            core::sqlArgs(bookId)));
        for (const auto &row : chapters)
            out << row.value(0).toString() + QLatin1Char(':') + row.value(1).toString() + QLatin1Char(':')
                    + row.value(2).toString();
        return out.join(QLatin1Char(' '));
    }
    // Marks every row of the book as synced and unchanged since time 123.
    void settleDirtyFlags()
    {
        // There is no WHERE clause, so the rows of other books in the test database are settled
        // too.
        exec(QStringLiteral("UPDATE book_chapter SET dirty=0, updatedAt=123"));
        exec(QStringLiteral("UPDATE book_volume SET dirty=0, updatedAt=123"));
        exec(QStringLiteral("UPDATE book SET dirty=0, updatedAt=123"));
    }
    // Lists the volumes and chapters written since settleDirtyFlags(), volumes first and by id
    // within each table. The test on updatedAt also catches a write that left dirty at 0. The
    // book's own row is not looked at.
    QStringList dirtyRows()
    {
        QStringList out;
        for (const char *table : {"book_volume", "book_chapter"}) {
            const auto rows = run(TBBase(session()).rawQuery(QStringLiteral("SELECT id FROM ") + QLatin1String(table)
                                                             + QStringLiteral(" WHERE dirty=1 OR updatedAt<>123 ORDER BY id")));
            for (const auto &row : rows) out << row.value(0).toString();
        }
        return out;
    }

    std::vector<std::shared_ptr<BookMenuPageLogic>> pages;
    int exits = 0;
};

// The order the sorting page holds, as "v1[c1,c2] l1" (outlines as "o1 o2").
inline QString heldOrder(const BookMenuSortLogic &logic)
{
    QStringList out;
    for (const BookCatalogueItem &item : logic.items()) {
        if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
            // A volume without chapters still appears, as "v3[]".
            QStringList ids;
            for (const auto &c : (*volume)->chapterList) ids << c->id.value();
            out << (*volume)->id.value() + QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        } else {
            out << std::get<ChapterEntityPtr>(item)->id.value();
        }
    }
    return out.join(QLatin1Char(' '));
}

// The key the sorting page gave the record with that id (0 for none).
inline quint64 keyOf(const BookMenuSortLogic &logic, const QString &id)
{
    for (const BookCatalogueItem &item : logic.items()) {
        if (const auto *volume = std::get_if<VolumeEntityPtr>(&item)) {
            // Volumes and chapters are both searched, and a record that was found but has no key
            // gives 0 as well.
            if ((*volume)->id.value() == id) return (*volume)->key.value_or(0);
            for (const auto &c : (*volume)->chapterList)
                if (c->id.value() == id) return c->key.value_or(0);
        } else if (const auto &c = std::get<ChapterEntityPtr>(item); c->id.value() == id) {
            return c->key.value_or(0);
        }
    }
    return 0;
}

} // namespace bookmenutest
