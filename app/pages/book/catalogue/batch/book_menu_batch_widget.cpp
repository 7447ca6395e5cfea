/*
 * Draws the batch page and turns pointer input into calls on its logic object, which holds the
 * book and the selection. The page builds a header button, the row list and the bottom bar, and
 * installs the dialogs for moving and exporting before it fills the bar. A click goes from the
 * list or bar into the logic; the page's rebuild callback then reads the new state back and
 * repaints. The widgets keep no copy of the selection: check boxes, the enabled look of the bar
 * and the select-all look are asked for anew each time.
 */
#include "pages/book/catalogue/batch/book_menu_batch_widget.h"

#include "pages/book/catalogue/time/book_menu_time_util.h"
#include "pages/book/catalogue/batch/move_volume_dialog.h"
#include "pages/book/export/export_book_dialog.h"
#include "utils/theme_util.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Text offsets in pixels from the left edge of a row: a volume's title starts at 37, its chapters
// 8 further in at 45, and chapters outside volumes at 30.
constexpr int kBookMenuBatchVolumeTextLeft = 37;
constexpr int kBookMenuBatchChapterIndent = 45;
constexpr int kBookMenuBatchLooseIndent = 30;

} // namespace

// ---- the bottom bar ------------------------------------------------------------------------

BookMenuBatchBar::BookMenuBatchBar(std::function<bool()> isEnabled, QWidget *parent)
    : QWidget(parent), m_isEnabled(std::move(isEnabled))
{
    setObjectName(QStringLiteral("BookMenuBatchBar"));
    setFixedHeight(kHeight);
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
}

// The hovered index belongs to the old cells, so it is dropped until the pointer moves again;
// kept, it could light up another action.
void BookMenuBatchBar::setCells(QList<Cell> cells)
{
    m_cells = std::move(cells);
    m_hoverCell = -1;
    update();
}

QStringList BookMenuBatchBar::labels() const
{
    QStringList out;
    for (const Cell &cell : m_cells) out << cell.label;
    return out;
}

QRect BookMenuBatchBar::cellRect(int index) const
{
    const int count = int(m_cells.size());
    // An empty bar has no cells to divide the width by.
    if (count == 0) return {};
    // Both edges use the same formula, multiplying before dividing, so neighbours meet without
    // gaps and the last cell ends at the full width. Three cells in 100 px start at 0, 33 and 66
    // and are 33, 33 and 34 wide.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

int BookMenuBatchBar::cellAt(QPoint pos) const
{
    for (int i = 0; i < m_cells.size(); ++i)
        if (cellRect(i).contains(pos)) return i;
    return -1;
}

// The first cell with this label and a callback runs, so labels have to be distinct within the
// bar. Pointer clicks come through here too and meet the same enabled check.
void BookMenuBatchBar::clickLabel(const QString &label)
{
    if (!isEnabled()) return;
    for (const Cell &cell : m_cells) {
        if (cell.label != label || !cell.onClick) continue;
        // A copy, because the action may lead to setCells, which would destroy the callback stored
        // in the cell while it is still running.
        const std::function<void()> run = cell.onClick;
        run();
        return;
    }
}

void BookMenuBatchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BookMenuPageStyle style = BookMenuPageStyle::current();
    // This is the bar's own isEnabled, which asks the callback and hides QWidget's. The widget
    // stays enabled for Qt, so it still receives mouse events while drawn as disabled. One answer
    // per paint gives all cells the same look.
    const bool enabled = isEnabled();
    p.fillRect(QRectF(0, 0, width(), 0.5), style.divider);
    p.setFont(ThemeUtil::uiFont(12, QFont::Medium));
    for (int i = 0; i < m_cells.size(); ++i) {
        const QRect cell = cellRect(i);
        // The hover fill starts one pixel lower to leave the divider along the top edge visible.
        if (enabled && i == m_hoverCell) p.fillRect(cell.adjusted(0, 1, 0, 0), style.hover);
        p.setPen(enabled ? style.title : style.disabled);
        p.drawText(cell, Qt::AlignCenter, m_cells[i].label);
        // The mark is 15 px tall and centred on the boundary to the previous cell: in the 44 px
        // bar it runs from 14.5 to 29.5. The first cell has no left neighbour and gets none.
        if (i > 0) p.fillRect(QRectF(cell.left() - 0.25, (height() - 15) / 2.0, 0.5, 15), style.divider);
    }
}

void BookMenuBatchBar::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    if (cell != m_hoverCell) {
        m_hoverCell = cell;
        update();
    }
    // Set on every move, not just on a change of cell, since the selection can change the enabled
    // state while the pointer stays in one cell.
    setCursor(cell >= 0 && isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void BookMenuBatchBar::leaveEvent(QEvent *)
{
    m_hoverCell = -1;
    update();
}

void BookMenuBatchBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    const int cell = cellAt(event->position().toPoint());
    if (cell >= 0) clickLabel(m_cells[cell].label);
}

// ---- the page ------------------------------------------------------------------------------

BookBatchEditWidget::BookBatchEditWidget(QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                         std::function<void()> onExit, QWidget *parent)
    : BookBatchEditWidget(std::make_shared<BookMenuBatchLogic>(std::move(bookId), std::move(editor), std::move(onExit)),
                          parent)
{
}

// The base class is initialised before m_logic, so it gets the pointer before the move empties the
// parameter. The body has to use m_logic.
BookBatchEditWidget::BookBatchEditWidget(std::shared_ptr<BookMenuBatchLogic> logic, QWidget *parent)
    : BookMenuPageView(logic, parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookBatchEditWidget"));
    // The move and the export open the catalogue's own dialogs.
    m_logic->setVolumePicker([](const QString &bookId, std::function<void(const QString &)> onChosen) {
        // The temporary may die right after this call, because show() copies its fields. No
        // onVolumeCreated is passed, so a volume created in the picker is not reported here.
        MoveVolumeDialog{.bookId = bookId, .onComplete = std::move(onChosen)}.show();
    });
    m_logic->setExportOpener([](const QList<ChapterEntity> &chapters, BookMenuBatchLogic::ExportMode mode) {
        // Two enums named ExportMode meet here: the logic's nested one is translated into the one
        // the export dialog takes.
        ExportBookDialog{.mode = mode == BookMenuBatchLogic::ExportMode::singleChapter ? ExportMode::singleChapter
                                                                                       : ExportMode::multiChapter,
                         .chapters = chapters}
            .show();
    });
    header()->row()->addWidget(new BookMenuPageHint(QString::fromUtf8(kHint), header()), 1);
    // The callbacks hold the logic weakly, so a button or the bar does not keep it alive, and each
    // checks that it still exists and is not closed.
    std::weak_ptr<BookMenuBatchLogic> weak = m_logic;
    m_selectAll = new BookMenuPillButton(QStringLiteral("全选"), BookMenuPillButton::Look::outline,
                                         [weak] {
                                             if (auto logic = weak.lock(); logic && !logic->isClosed())
                                                 logic->switchSelectedAllStatus();
                                         },
                                         header());
    header()->row()->addWidget(m_selectAll);
    m_list = new BookMenuBatchList(m_logic, this);
    m_bar = new BookMenuBatchBar(
        [weak] {
            auto logic = weak.lock();
            return logic && !logic->isClosed() && logic->isExistsSelected();
        },
        this);
    refreshBar();
    // Comes last because rebuild() uses the button, the list and the bar without null checks.
    finishPage(m_list, m_bar, [this] { rebuild(); });
}

// Merge and delete are present in every case; move and export appear once their dialog is
// installed, so the bar has two to four cells.
void BookBatchEditWidget::refreshBar()
{
    std::weak_ptr<BookMenuBatchLogic> weak = m_logic;
    // Wraps a member function of the logic as a click callback that does nothing once the logic is
    // gone or closed.
    auto action = [weak](void (BookMenuBatchLogic::*run)()) {
        return [weak, run] {
            if (auto logic = weak.lock(); logic && !logic->isClosed()) ((*logic).*run)();
        };
    };
    QList<BookMenuBatchBar::Cell> cells;
    if (m_logic->canMoveToVolume())
        cells.append({QStringLiteral("移至分卷"), action(&BookMenuBatchLogic::showSelectVolumeDialog)});
    cells.append({QStringLiteral("合并章节"), action(&BookMenuBatchLogic::showMergeNewChapterDialog)});
    if (m_logic->canExport()) cells.append({QStringLiteral("导出"), action(&BookMenuBatchLogic::exportOfSelected)});
    cells.append({QStringLiteral("删除"), action(&BookMenuBatchLogic::showDeleteOfSelectedDialog)});
    m_bar->setCells(cells);
}

// The bar needs only a repaint: its cells stay the same, and paintEvent asks again whether
// anything is selected.
void BookBatchEditWidget::rebuild()
{
    m_selectAll->setLook(m_logic->isSelectedAll() ? BookMenuPillButton::Look::accent
                                                  : BookMenuPillButton::Look::outline);
    m_list->refresh();
    m_bar->update();
}

// ---- the list ------------------------------------------------------------------------------

BookMenuBatchList::BookMenuBatchList(std::shared_ptr<BookMenuBatchLogic> logic, QWidget *parent)
    : BookMenuPageList(parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("BookMenuBatchList"));
    setAccessibleName(QStringLiteral("批量操作"));
    viewport()->setCursor(Qt::PointingHandCursor);
}

int BookMenuBatchList::rowCount() const
{
    return int(m_logic->rows().size());
}

// A chapter row shows its own flag, a volume row the state the logic works out for its chapters.
// An index out of range gives an empty name.
QString BookMenuBatchList::checkIcon(int index) const
{
    const auto &rows = m_logic->rows();
    if (index < 0 || index >= rows.size()) return {};
    const BookMenuBatchLogic::Row &row = rows[index];
    if (row.chapter)
        return row.chapter->isSelected ? QStringLiteral("assets/svgs/checkbox_fill.svg")
                                       : QStringLiteral("assets/svgs/checkbox_stroke.svg");
    switch (m_logic->volumeCheck(row.volume)) {
    case BookMenuBatchLogic::VolumeCheck::none: return QStringLiteral("assets/svgs/checkbox_stroke.svg");
    case BookMenuBatchLogic::VolumeCheck::partial: return QStringLiteral("assets/svgs/checkbox_stroke_non.svg");
    case BookMenuBatchLogic::VolumeCheck::all: break;
    }
    return QStringLiteral("assets/svgs/checkbox_fill.svg");
}

// Reads the row without a range check, so the index must lie below rowCount().
void BookMenuBatchList::paintRow(QPainter &p, const QRect &box, int index, bool hovered, const BookMenuPageStyle &style)
{
    const BookMenuBatchLogic::Row &row = m_logic->rows()[index];
    if (hovered) p.fillRect(box, style.hover);
    const int textRight = box.right() - kTrailingWidth;
    if (row.volume) {
        const VolumeEntity &volume = *row.volume;
        paintArrow(p, box, volume.isExpanded, style);
        paintLines(p, box, box.left() + kBookMenuBatchVolumeTextLeft, textRight,
                   volume.title.optional().value_or(QString()),
                   QString::number(volume.chapterCount()) + QStringLiteral("章  ") + QString::number(volume.wordCount())
                       + QStringLiteral("字"),
                   style, true);
    } else {
        const ChapterEntity &chapter = *row.chapter;
        // An empty volumeId marks a chapter outside volumes.
        const int indent = chapter.volumeId.isEmpty() ? kBookMenuBatchLooseIndent : kBookMenuBatchChapterIndent;
        paintLines(p, box, box.left() + indent, textRight, chapter.title.optional().value_or(QString()).trimmed(),
                   QString::number(chapter.wordCount) + QStringLiteral("字  ") + BookMenuTimeUtil::format(chapter),
                   style);
    }
    // The filled box carries its own colours; the outlines take the accent colour.
    const QString icon = checkIcon(index);
    // The file name's ending decides the colour, so the partly selected box,
    // checkbox_stroke_non.svg, is tinted like the empty one. A renamed filled icon would be tinted
    // too.
    paintTrailingIcon(p, box, icon, icon.endsWith(QStringLiteral("_fill.svg")) ? QColor() : style.brand);
}

void BookMenuBatchList::clickAt(int index, bool onBox)
{
    if (m_logic->isClosed()) return;
    const auto &rows = m_logic->rows();
    if (index < 0 || index >= rows.size()) return;
    // A copy, since the calls below may change the row list that the reference points into.
    const BookMenuBatchLogic::Row row = rows[index];
    // A chapter toggles wherever it is clicked; only for a volume does the box differ from the
    // rest of the row, which folds or unfolds it.
    if (row.chapter) m_logic->switchSelectedChapterStatus(row.chapter);
    else if (onBox) m_logic->switchSelectedVolumeStatus(row.volume);
    else m_logic->switchVolumeExpandStatus(row.volume);
}

void BookMenuBatchList::clickRow(int index, QPoint inRow, Qt::MouseButton button, QPoint)
{
    if (button != Qt::LeftButton) return;
    // The box's hit area is the whole strip of kTrailingWidth at the right edge, the same width
    // paintRow keeps free of text.
    clickAt(index, inRow.x() >= viewport()->width() - kTrailingWidth);
}
