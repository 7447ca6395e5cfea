/*
 * Draws the rows of the sorting pages and runs the drag that reorders them. A press on a handle
 * records the row's key, each move may offer the row under the floating copy to the shared logic
 * object, and the release passes the key on for the final step. Rows are read from the logic again
 * at each use, and the held row is followed by key rather than by index, because its index can
 * change during the drag. Painting and mouse handling share the drag fields, in which a key of 0
 * means that nothing is held.
 */
#include "pages/book/catalogue/sort/book_menu_sort_widget.h"

#include "pages/book/catalogue/time/book_menu_time_util.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Left text offsets inside a row's box: a chapter in a volume starts at 45, which is 8 further in
// than its volume's title at 37, and a chapter outside volumes starts at 30.
constexpr int kBookMenuSortVolumeTextLeft = 37;
constexpr int kBookMenuSortChapterIndent = 45;
constexpr int kBookMenuSortLooseIndent = 30;
// How close to an edge the pointer scrolls the list while it drags.
constexpr int kBookMenuSortEdge = 24;

} // namespace

// ---- the page ------------------------------------------------------------------------------

BookMenuSortPage::BookMenuSortPage(BookMenuSortLogic::Kind kind, QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                   std::function<void()> onExit, QWidget *parent)
    : BookMenuSortPage(std::make_shared<BookMenuSortLogic>(kind, std::move(bookId), std::move(editor), std::move(onExit)),
                       parent)
{
}

// The base is built before the member, so the move into m_logic is the last use of the parameter.
// The body has to go through m_logic, since `logic` is empty by then.
BookMenuSortPage::BookMenuSortPage(std::shared_ptr<BookMenuSortLogic> logic, QWidget *parent)
    : BookMenuPageView(logic, parent), m_logic(std::move(logic))
{
    setObjectName(m_logic->kind() == BookMenuSortLogic::Kind::chapters ? QStringLiteral("BookChapterSortWidget")
                                                                       : QStringLiteral("BookOutlineSortWidget"));
    header()->row()->addWidget(new BookMenuPageHint(QString::fromUtf8(kHint), header()), 1);
    m_list = new BookMenuSortList(m_logic, this);
    // The callback reads m_list when it runs, so the list must be created and assigned before
    // finishPage receives it.
    finishPage(m_list, nullptr, [this] { m_list->refresh(); });
}

// ---- the list ------------------------------------------------------------------------------

BookMenuSortList::BookMenuSortList(std::shared_ptr<BookMenuSortLogic> logic, QWidget *parent)
    : BookMenuPageList(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookMenuSortList"));
    setAccessibleName(m_logic->kind() == BookMenuSortLogic::Kind::chapters ? QStringLiteral("章节排序")
                                                                            : QStringLiteral("大纲排序"));
}

int BookMenuSortList::rowCount() const
{
    return int(m_logic->rows().size());
}

// Linear search that gives -1 when the key is no longer listed; paintOverlay then draws no copy.
int BookMenuSortList::indexOfKey(quint64 key) const
{
    const auto &rows = m_logic->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) return i;
    return -1;
}

QRect BookMenuSortList::handleRect(int index) const
{
    const auto &rows = m_logic->rows();
    // The empty rectangle contains no point, so a row without a handle can neither start a drag
    // nor change the cursor.
    if (index < 0 || index >= rows.size() || !rows[index].draggable) return {};
    const QRect box = rowRect(index);
    // QRect::right() is the last pixel inside the box, hence the + 1. With a box from 0 that is
    // 300 wide and a trailing width of 40, the handle covers 260 to 299.
    return QRect(box.right() + 1 - kTrailingWidth, box.top(), kTrailingWidth, box.height());
}

// Draws into whatever box it is given, which lets paintRow and paintOverlay share it, so the
// floating copy looks like the row in the list.
void BookMenuSortList::paintContent(QPainter &p, const QRect &box, const BookMenuSortLogic::Row &row,
                                    const BookMenuPageStyle &style)
{
    const int textRight = box.right() - kTrailingWidth;
    if (row.volume) {
        const VolumeEntity &volume = *row.volume;
        paintArrow(p, box, volume.isExpanded, style);
        paintLines(p, box, box.left() + kBookMenuSortVolumeTextLeft, textRight, volume.title.optional().value_or(QString()),
                   QString::number(volume.chapterCount()) + QStringLiteral("章  ") + QString::number(volume.wordCount())
                       + QStringLiteral("字"),
                   style, true);
    } else if (row.chapter) {
        const ChapterEntity &chapter = *row.chapter;
        const int indent = row.inVolume ? kBookMenuSortChapterIndent : kBookMenuSortLooseIndent;
        paintLines(p, box, box.left() + indent, textRight, chapter.title.optional().value_or(QString()).trimmed(),
                   QString::number(chapter.wordCount) + QStringLiteral("字  ") + BookMenuTimeUtil::format(chapter),
                   style);
    }
    if (row.draggable) paintTrailingIcon(p, box, QStringLiteral("assets/svgs/drag_handle.svg"), style.secondary);
}

void BookMenuSortList::paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style)
{
    const auto &row = m_logic->rows()[index];
    // The held row's place stays empty while its copy follows the pointer.
    if (m_dragKey != 0 && row.key == m_dragKey) return;
    // No hover fill in the list during a drag; the floating copy carries that colour instead.
    if (hovered && m_dragKey == 0) p.fillRect(box, style.hover);
    paintContent(p, box, row, style);
}

void BookMenuSortList::paintOverlay(QPainter &p, const BookMenuPageStyle &style)
{
    if (m_dragKey == 0) return;
    const int index = indexOfKey(m_dragKey);
    if (index < 0) return;
    // Subtracting the grab offset keeps the grabbed point under the pointer: a press at y 130 on a
    // row whose top is 120 gives an offset of 10, and a pointer at 200 then puts the copy's top at
    // 190.
    const QRect box(0, m_dragY - m_grabOffset, viewport()->width(), kRowHeight);
    // Opaque, so the rows it passes over do not show through it.
    p.fillRect(box, style.container);
    p.fillRect(box, style.hover);
    p.fillRect(QRect(box.left(), box.top(), box.width(), 1), style.divider);
    p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), style.divider);
    paintContent(p, box, m_logic->rows()[index], style);
}

// A left click only acts on volume rows, which it expands or collapses. Clicks on chapter rows do
// nothing.
void BookMenuSortList::clickRow(int index, QPoint, Qt::MouseButton button, QPoint)
{
    if (button != Qt::LeftButton || m_logic->isClosed()) return;
    const auto &rows = m_logic->rows();
    if (index < rows.size() && rows[index].volume) m_logic->switchVolumeExpandStatus(rows[index].key);
}

void BookMenuSortList::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int index = rowAtPoint(pos);
    // A press that starts a drag returns before the base class sees it, and so do the moves and
    // the left release that follow.
    if (event->button() == Qt::LeftButton && index >= 0 && handleRect(index).contains(pos) && !m_logic->isClosed()) {
        m_dragKey = m_logic->rows()[index].key;
        m_lastTarget = 0;
        // Both values are in viewport coordinates, so the offset stays right however far the list
        // is scrolled.
        m_grabOffset = pos.y() - rowRect(index).top();
        m_dragY = pos.y();
        viewport()->setCursor(Qt::ClosedHandCursor);
        viewport()->update();
        return;
    }
    BookMenuPageList::mousePressEvent(event);
}

void BookMenuSortList::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragKey != 0) {
        dragTo(pos.y());
        return;
    }
    const int index = rowAtPoint(pos);
    viewport()->setCursor(index >= 0 && handleRect(index).contains(pos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    BookMenuPageList::mouseMoveEvent(event);
}

// Scrolls first and looks for the row afterwards, because scrolling changes which row lies under
// the copy.
void BookMenuSortList::dragTo(int y)
{
    m_dragY = y;
    // Near an edge the list scrolls under the held row.
    QScrollBar *bar = verticalScrollBar();
    // Half a row for each move event. QScrollBar keeps the value within its range, so the ends of
    // the list need no check here.
    if (y < kBookMenuSortEdge) bar->setValue(bar->value() - kRowHeight / 2);
    else if (y > viewport()->height() - kBookMenuSortEdge) bar->setValue(bar->value() + kRowHeight / 2);
    // The row under the middle of the floating copy is the one passed over.
    const int middle = y - m_grabOffset + kRowHeight / 2;
    // The middle can lie outside the viewport when the pointer leaves it: in a viewport 600 high,
    // 615 becomes 599. The inner max keeps the upper bound from falling below 0, which std::clamp
    // requires.
    const int index = rowAtPoint(QPoint(0, std::clamp(middle, 0, std::max(0, viewport()->height() - 1))));
    const quint64 target = index >= 0 ? m_logic->rows()[index].key : 0;
    if (target == m_dragKey || target == 0) {
        // Back over its own place: the next row it enters is asked again.
        m_lastTarget = 0;
    } else if (target != m_lastTarget) {
        // Remembered so that further moves over the same row do not offer it again.
        m_lastTarget = target;
        m_logic->onReorder(m_dragKey, target);
    }
    viewport()->update();
}

void BookMenuSortList::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of another button goes to the base class and leaves the drag running.
    if (m_dragKey != 0 && event->button() == Qt::LeftButton) {
        // The key is copied and the drag state cleared before the logic is told, so whatever
        // onReorderDone sets off finds the list no longer dragging.
        const quint64 dragged = m_dragKey;
        m_dragKey = 0;
        m_lastTarget = 0;
        viewport()->setCursor(Qt::ArrowCursor);
        viewport()->update();
        m_logic->onReorderDone(dragged);
        return;
    }
    BookMenuPageList::mouseReleaseEvent(event);
}
