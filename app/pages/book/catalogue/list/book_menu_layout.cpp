/*
 * Turns a book's volumes and chapters into a flat list of rows and answers scroll questions about
 * it by arithmetic alone. The static builders decide the row order, and the constructor then
 * computes each row's top and an id lookup in one pass. Rows, offsets and lookup share the same
 * indices and are not changed afterwards, which is what rowAt() and revealOffset() rely on.
 * Offsets are clamped through clampOffset() before they are returned.
 */
#include "pages/book/catalogue/list/book_menu_layout.h"

#include "entity/book/book_entity.h"

#include <algorithm>
#include <cmath>

namespace {

bool bookMenuViewportUsable(double viewport)
{
    return std::isfinite(viewport) && viewport > 0;
}

} // namespace

BookMenuRow::BookMenuRow(QString id, BookMenuRowType type, VolumeEntityPtr volume, ChapterEntityPtr chapter)
    : m_id(std::move(id)), m_type(type), m_volume(std::move(volume)), m_chapter(std::move(chapter))
{
}

BookMenuRow BookMenuRow::chapter(ChapterEntityPtr chapter)
{
    // The id must be read before the pointer is moved into the row. A null chapter gives the bare
    // prefix as its id.
    QString id = chapterRowId(chapter ? chapter->id.value() : QString());
    return BookMenuRow(std::move(id), BookMenuRowType::chapter, nullptr, std::move(chapter));
}

BookMenuRow BookMenuRow::volume(VolumeEntityPtr volume)
{
    QString id = volumeRowId(volume ? volume->id.value() : QString());
    return BookMenuRow(std::move(id), BookMenuRowType::volume, std::move(volume), nullptr);
}

BookMenuRow BookMenuRow::createChapter(VolumeEntityPtr volume)
{
    QString id = createChapterRowId(volume ? volume->id.value() : QString());
    return BookMenuRow(std::move(id), BookMenuRowType::createChapter, std::move(volume), nullptr);
}

BookMenuRow BookMenuRow::ungroupedHeader()
{
    return BookMenuRow(ungroupedHeaderRowId(), BookMenuRowType::ungroupedHeader, nullptr, nullptr);
}

BookMenuLayout::BookMenuLayout(std::vector<BookMenuRow> rows) : m_rows(std::move(rows))
{
    m_offsets.reserve(m_rows.size());
    m_indexById.reserve(qsizetype(m_rows.size()));
    double sum = 0;
    // Each offset is the sum of the heights above it: volume, chapter, header and create row (50,
    // 50, 22, 50) get 0, 50, 100 and 122, with an extent of 172. If two rows share an id, the
    // lookup keeps the later one.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_indexById.insert(m_rows[i].id(), int(i));
        m_offsets.push_back(sum);
        sum += m_rows[i].height();
    }
    m_contentExtent = sum;
}

BookMenuLayout BookMenuLayout::chapters(const BookEntity &book, bool descending)
{
    std::vector<BookMenuRow> rows;
    const auto addGroup = [&rows, descending](const QList<ChapterEntityPtr> &chapters, const VolumeEntityPtr &volume) {
        if (descending) {
            rows.push_back(BookMenuRow::createChapter(volume));
            for (auto it = chapters.crbegin(); it != chapters.crend(); ++it) rows.push_back(BookMenuRow::chapter(*it));
        } else {
            for (const ChapterEntityPtr &c : chapters) rows.push_back(BookMenuRow::chapter(c));
            rows.push_back(BookMenuRow::createChapter(volume));
        }
    };
    const qsizetype volumeCount = book.volumeList.size();
    for (qsizetype n = 0; n < volumeCount; ++n) {
        const VolumeEntityPtr &volume = book.volumeList[descending ? volumeCount - 1 - n : n];
        rows.push_back(BookMenuRow::volume(volume));
        // A collapsed volume adds its own row and nothing else, not even a create row. The entry
        // must not be null, as it is dereferenced here.
        if (!volume->isExpanded) continue;
        addGroup(volume->chapterList, volume);
    }
    // Without volumes there is nothing to separate, so the header is left out; a book with no
    // volumes and no chapters yields a single create row.
    if (volumeCount > 0) rows.push_back(BookMenuRow::ungroupedHeader());
    addGroup(book.chapterList, nullptr);
    return BookMenuLayout(std::move(rows));
}

BookMenuLayout BookMenuLayout::outlines(const QList<ChapterEntityPtr> &outlines)
{
    std::vector<BookMenuRow> rows;
    rows.reserve(size_t(outlines.size()));
    for (const ChapterEntityPtr &o : outlines) rows.push_back(BookMenuRow::chapter(o));
    return BookMenuLayout(std::move(rows));
}

std::optional<int> BookMenuLayout::indexOf(const QString &rowId) const
{
    const auto it = m_indexById.constFind(rowId);
    if (it == m_indexById.cend()) return std::nullopt;
    return it.value();
}

int BookMenuLayout::rowAt(double y) const
{
    if (m_offsets.empty()) return -1;
    // Written as a negated comparison so that NaN also lands on row 0, along with zero and
    // negative values.
    if (!(y > 0)) return 0;
    // Finds the first offset greater than y and steps back one. With offsets 0, 50, 100 and 122, y
    // = 50 finds index 2 and returns row 1, so a boundary belongs to the lower row; y = 500
    // returns row 3.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return int(it - m_offsets.begin()) - 1;
}

double BookMenuLayout::clampOffset(double offset, double viewport) const
{
    if (!bookMenuViewportUsable(viewport) || !std::isfinite(offset)) return 0;
    // Content shorter than the viewport would give a negative upper bound, which std::clamp does
    // not allow, so it is raised to 0.
    return std::clamp(offset, 0.0, std::max(0.0, m_contentExtent - viewport));
}

double BookMenuLayout::revealOffset(bool alignTop, const std::optional<QString> &rowId, double current,
                                    double viewport) const
{
    current = clampOffset(current, viewport);
    if (!rowId) return 0;
    const std::optional<int> index = indexOf(*rowId);
    if (!index || !bookMenuViewportUsable(viewport)) return current;
    const double top = m_offsets[size_t(*index)];
    const double h = m_rows[size_t(*index)].height();
    if (!alignTop && top >= current && top + h <= current + viewport) return current;
    // Centres the row: with top 500, height 50 and viewport 200 the target is 500 - 150 / 2 = 425.
    // A row taller than the viewport is aligned to its top instead, and the final clamp keeps rows
    // near either end within the scroll range.
    const double target = alignTop ? top : top - std::max(0.0, viewport - h) / 2;
    return clampOffset(target, viewport);
}
