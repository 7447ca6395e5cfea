/*
 * Draws and drives the scrolling catalogue of volumes and chapters, painting its rows directly.
 * The logic object supplies the layout and the scroll state; rebuild adopts them, settles the
 * offset, schedules any pending reveal and repaints what differs. The position lives in m_offset
 * as a fraction-keeping double, and the scroll bar mirrors it rounded, with m_settingOffset
 * marking the list's own changes to the bar. Each paint records the look of the visible rows, and
 * later updates compare against that record to repaint few rows. Reveal requests run on the next
 * frame, and the user's own input on the viewport cancels them.
 */
#include "pages/book/catalogue/list/book_menu_list_widget.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "entity/book/book_entity.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/time/book_menu_time_text.h"
#include "pages/book/catalogue/time/book_menu_time_util.h"
#include "pages/book/catalogue/list/book_menu_list_accessible.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr int kBookMenuListIconSize = 16;
constexpr int kBookMenuListRightPadding = 12;
const QColor kBookMenuBrandBlue = QColor::fromRgba(0xFF0099FF);

// Leaves out empty parts so that no double separator appears: "12章", "" and "尚未同步" give the two
// outer texts with one gap between them.
QString bookMenuSecondLine(const QStringList &parts)
{
    QStringList shown;
    for (const QString &part : parts)
        if (!part.isEmpty()) shown << part;
    return shown.join(QStringLiteral("  "));
}

} // namespace

// ---- one row ------------------------------------------------------------------------------

BookMenuRowWidget::Style BookMenuRowWidget::currentStyle()
{
    Style style;
    style.title = ThemeUtil::titleColor();
    // The editor palette needs its logic to be registered; without it, fixed colours that suit the
    // dark or light mode are used.
    if (Get::isRegistered<EditorConfigLogic>()) {
        const auto config = Get::find<EditorConfigLogic>();
        const EditorThemePalette &palette = config->editorThemePalette();
        style.hover = palette.hoverColor();
        style.selected = palette.selectedColor();
        style.secondaryText = palette.secondaryTextColor();
        style.brandText = palette.brandTextColor();
        style.brandSecondaryText = palette.brandSecondaryTextColor();
    } else {
        style.hover = ThemeUtil::isDarkMode() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13);
        style.selected = QColor(0, 153, 255, 31);
        style.secondaryText = ThemeUtil::mutedTextColor();
        style.brandText = kBookMenuBrandBlue;
        style.brandSecondaryText = QColor(0, 153, 255, 178);
    }
    return style;
}

int BookMenuRowWidget::textIndent(const BookMenuRow &row)
{
    switch (row.type()) {
    case BookMenuRowType::volume: return kVolumeIndent;
    // A create row without a volume belongs to the chapters outside any volume and gets the other
    // indent.
    case BookMenuRowType::createChapter: return row.volumeEntity() ? kVolumeCreateIndent : kLooseCreateIndent;
    case BookMenuRowType::ungroupedHeader: return 0;
    case BookMenuRowType::chapter: break;
    }
    const ChapterEntity &chapter = *row.chapterEntity();
    // The type is tested before the volume, so an outline inside a volume still gets the outline
    // indent.
    if (chapter.type >= 1) return kOutlineIndent;
    return chapter.volumeId.isEmpty() ? kLooseChapterIndent : kVolumeChapterIndent;
}

// The one source of row wording for painting, screen readers and change detection. Text painted
// from elsewhere would not trigger a repaint when it changes. The first entry is the upper line
// and the second, if there is one, the lower.
QStringList BookMenuRowWidget::texts(const BookMenuRow &row, const Context &context)
{
    switch (row.type()) {
    case BookMenuRowType::volume: {
        const VolumeEntity &volume = *row.volumeEntity();
        // A volume of 12 chapters and 3400 words with dirty equal to 1 reads "12章  3400字  尚未同步" on
        // its second line.
        return {volume.title.value(),
                bookMenuSecondLine({QString::number(volume.chapterList.size()) + QStringLiteral("章"),
                                    QString::number(volume.wordCount()) + QStringLiteral("字"),
                                    volume.dirty == 1 ? QStringLiteral("尚未同步") : QString()})};
    }
    case BookMenuRowType::createChapter: return {QStringLiteral("新建章节")};
    case BookMenuRowType::ungroupedHeader:
        return {QStringLiteral("未分卷（以下") + QString::number(context.looseChapterCount) + QStringLiteral("章）")};
    case BookMenuRowType::chapter: break;
    }
    const ChapterEntity &chapter = *row.chapterEntity();
    QString first = chapter.title.value().trimmed();
    // Type 0 gets no suffix, and the upper bound keeps a type beyond the list from indexing past
    // its end.
    if (chapter.type >= 1 && chapter.type < BookMenuLogic::outlineTypes().size())
        first += QLatin1Char(' ') + BookMenuLogic::outlineTypes().at(int(chapter.type));
    return {first, bookMenuSecondLine({QString::number(chapter.wordCount) + QStringLiteral("字"),
                                       book_menu_time_text::formatChapter(chapter, context.showCreatedAt),
                                       chapter.dirty == 1 ? QStringLiteral("尚未同步") : QString()})};
}

// Expects box in the painter's coordinates. Backgrounds are filled before any text, since later
// drawing covers earlier drawing.
void BookMenuRowWidget::paint(QPainter &p, const QRectF &box, const BookMenuRow &row, const Context &context)
{
    const Style &style = context.style;
    const QStringList lines = texts(row, context);
    const int indent = textIndent(row);
    const QFont titleFont = ThemeUtil::uiFont(14);
    const QFont smallFont = ThemeUtil::uiFont(12);
    switch (row.type()) {
    case BookMenuRowType::ungroupedHeader: {
        p.setFont(smallFont);
        p.setPen(style.secondaryText);
        p.drawText(box, Qt::AlignCenter, lines.value(0));
        return;
    }
    case BookMenuRowType::createChapter: {
        const QRectF icon(box.left() + indent, box.center().y() - kBookMenuListIconSize / 2.0, kBookMenuListIconSize,
                          kBookMenuListIconSize);
        SvgAssetWidget::paint(p, icon, QStringLiteral("assets/svgs/add_circle_stroke.svg"), kBookMenuListIconSize,
                              style.secondaryText);
        p.setFont(titleFont);
        p.setPen(style.secondaryText);
        p.drawText(QRectF(icon.right() + 6, box.top(), box.width(), box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   lines.value(0));
        return;
    }
    case BookMenuRowType::volume: {
        if (context.hovered) p.fillRect(box, style.hover);
        const bool expanded = row.volumeEntity()->isExpanded;
        // Centres the arrow on the title: top 8 plus half of 16 gives 16, the middle of the title
        // band that runs from 5 to 27.
        const QRectF icon(box.left() + indent, box.top() + 8, kBookMenuListIconSize, kBookMenuListIconSize);
        SvgAssetWidget::paint(p, icon,
                              expanded ? QStringLiteral("assets/svgs/arrow_bottom.svg")
                                       : QStringLiteral("assets/svgs/arrow_right.svg"),
                              kBookMenuListIconSize, expanded ? kBookMenuBrandBlue : style.title);
        const double textLeft = icon.right() + 6;
        const double textWidth = box.right() - kBookMenuListRightPadding - textLeft;
        p.setFont(ThemeUtil::uiFont(14, QFont::DemiBold));
        p.setPen(style.title);
        // The metrics are taken after setFont, so the title is shortened by its real demi-bold
        // width.
        p.drawText(QRectF(textLeft, box.top() + 5, textWidth, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(lines.value(0), Qt::ElideRight, int(textWidth)));
        p.setFont(smallFont);
        p.setPen(style.secondaryText);
        p.drawText(QRectF(textLeft, box.top() + 27, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(lines.value(1), Qt::ElideRight, int(textWidth)));
        return;
    }
    case BookMenuRowType::chapter: break;
    }
    const ChapterEntity &chapter = *row.chapterEntity();
    const bool active = context.activeChapterId && *context.activeChapterId == chapter.id.value();
    // The active colour wins, so hovering over the active chapter changes nothing.
    if (active) p.fillRect(box, style.selected);
    else if (context.hovered) p.fillRect(box, style.hover);
    const double textLeft = box.left() + indent;
    const double textWidth = box.right() - kBookMenuListRightPadding - textLeft;
    const QColor firstColour = active ? style.brandText : style.title;
    // The kind of an outline follows its title in smaller type; the title gives way first.
    QString kind;
    // Uses the bare title instead of the first line from texts, which already has the kind
    // appended and would show it twice.
    QString title = chapter.title.value().trimmed();
    if (chapter.type >= 1 && chapter.type < BookMenuLogic::outlineTypes().size())
        kind = BookMenuLogic::outlineTypes().at(int(chapter.type));
    const QFontMetrics smallMetrics(smallFont);
    // Reserves the kind's width plus the gap of 6. With a text width of 200 and a kind 24 wide,
    // the title is shortened to 170.
    const int kindWidth = kind.isEmpty() ? 0 : smallMetrics.horizontalAdvance(kind) + 6;
    p.setFont(titleFont);
    p.setPen(firstColour);
    // In a very narrow list the reserved width can exceed the text width; the max keeps the limit
    // from going negative.
    const QString shownTitle = p.fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, int(textWidth) - kindWidth));
    const QRectF titleBox(textLeft, box.top() + 5, textWidth, 22);
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, shownTitle);
    if (!kind.isEmpty()) {
        // Measured while the title font is still set. A shown title 80 wide puts the kind 86 to
        // the right of textLeft.
        const int titleWidth = p.fontMetrics().horizontalAdvance(shownTitle);
        p.setFont(smallFont);
        p.drawText(QRectF(textLeft + titleWidth + 6, titleBox.top(), kindWidth, titleBox.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, kind);
    }
    p.setFont(smallFont);
    p.setPen(active ? style.brandSecondaryText : style.secondaryText);
    p.drawText(QRectF(textLeft, box.top() + 27, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft,
               smallMetrics.elidedText(lines.value(1), Qt::ElideRight, int(textWidth)));
}

// ---- the list -----------------------------------------------------------------------------

BookMenuListWidget::BookMenuListWidget(std::shared_ptr<BookMenuLogic> logic, Kind kind, QWidget *parent)
    : QAbstractScrollArea(parent), m_logic(std::move(logic)), m_kind(kind),
      m_animation(BookMenuRevealStep::kAnimationMs, this)
{
    setObjectName(kind == Kind::chapters ? QStringLiteral("BookMenuChapterList") : QStringLiteral("BookMenuOutlineList"));
    // Also what BookMenuListAccessible reports as the list's name.
    setAccessibleName(kind == Kind::chapters ? QStringLiteral("章节目录") : QStringLiteral("大纲目录"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true);
    // Without tracking, moves arrive only while a button is held, and rows would not light up
    // under the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(int(BookMenuRow::kRowHeight));
    m_animation.setCurve(QEasingCurve::OutCubic);
    // The animation runs over a progress value that is mapped between the two ends: from 100 to
    // 300, a curved value of 0.5 gives offset 200.
    m_animation.onChanged = [this] {
        setOffset(m_animationFrom + (m_animationTo - m_animationFrom) * m_animation.curved());
    };
    // Comes before rebuild, which calls rowsChanged and may already ask for the list's interface.
    book_menu_list_accessible::adopt(this);
    rebuild();
}

BookMenuListWidget::~BookMenuListWidget()
{
    // Stopped first so that no further step moves the offset; the last position then goes to the
    // scroll state for the next list that uses it.
    m_animation.stop();
    rememberOffset();
}

double BookMenuListWidget::viewportHeight() const
{
    return viewport()->height();
}

void BookMenuListWidget::rebuild()
{
    // With a closed logic the list keeps the layout it already has.
    if (!m_logic || m_logic->isClosed()) return;
    if (m_kind == Kind::chapters) adoptState(m_logic->chapterScrollStatePtr(), m_logic->chapterLayoutPtr());
    else adoptState(m_logic->outlineScrollStatePtr(), m_logic->outlineLayoutPtr());
}

// Call this when texts changed but the layout did not. Without a chapter id, or when style or size
// differ from the last paint, all visible rows are compared instead.
void BookMenuListWidget::refreshRowTexts(const std::optional<QString> &chapterId)
{
    if (!m_logic || m_logic->isClosed() || !m_layout) return;
    BookMenuRowWidget::Context context = rowContext();
    if (!chapterId || !m_paintedLook || m_paintedLook->style != context.style
        || m_paintedLook->viewport != viewport()->size()) {
        updateChangedRows();
    } else {
        // The rows stay where they were painted: only the texts of the chapter's row and
        // of the volumes' rows (their counts) can differ.
        const QString chapterRow = BookMenuRow::chapterRowId(*chapterId);
        const int width = viewport()->width();
        QRegion dirty;
        for (const RowLook &painted : m_paintedLook->rows) {
            const bool candidate = painted.type == int(BookMenuRowType::volume) || painted.id == chapterRow;
            if (!candidate) continue;
            // The painted look can be older than the layout, so a painted row may have gone.
            const std::optional<int> index = m_layout->indexOf(painted.id);
            if (!index) continue;
            context.hovered = painted.hovered;
            // Compared with what was painted last, not with the last refresh, so several changes
            // before one paint are all caught.
            if (BookMenuRowWidget::texts(m_layout->rows()[size_t(*index)], context) != painted.texts)
                dirty += QRectF(0, painted.top, width, painted.height).toAlignedRect();
        }
        if (!dirty.isEmpty()) viewport()->update(dirty);
    }
    book_menu_list_accessible::rowsChanged(this);
}

void BookMenuListWidget::adoptState(std::shared_ptr<BookMenuScrollState> state, BookMenuLayoutPtr layout)
{
    if (state != m_state) {
        // Another scroll state is another list: the old one keeps where this one was.
        m_animation.stop();
        // Must run before m_state is replaced, or the old list's offset would be lost.
        rememberOffset();
        m_state = std::move(state);
        m_scheduled.reset();
        // Also blocks rememberOffset, so the old list's offset is not written into the new state
        // before its own start position is applied.
        m_needsInitialOffset = true;
    }
    m_layout = std::move(layout);
    // The hover index refers to the old layout; the next mouse move finds the row again.
    m_hoverRow = -1;
    // The range goes first because the scroll bar clamps its value to it.
    updateScrollRange();
    applyInitialOffset();
    // Clamps the kept offset to the new content. In a view 400 high, content shrinking from 1000
    // to 800 pulls an offset of 600 back to 400.
    if (!m_needsInitialOffset) setOffset(m_offset);
    scheduleReveal();
    updateChangedRows();
    book_menu_list_accessible::rowsChanged(this);
}

BookMenuListWidget::ViewLook BookMenuListWidget::viewLook() const
{
    ViewLook look;
    // Recorded even for an empty list, so that a change of size is noticed later.
    look.viewport = viewport()->size();
    if (!m_layout || m_layout->size() == 0 || !m_logic) return look;
    BookMenuRowWidget::Context context = rowContext();
    look.style = context.style;
    const double height = viewportHeight();
    const auto &offsets = m_layout->offsets();
    const auto &rows = m_layout->rows();
    // Walks the rows exactly as paintEvent does, so the record matches what is drawn. Change both
    // loops together.
    for (int i = std::max(0, m_layout->rowAt(m_offset)); i < m_layout->size(); ++i) {
        const double top = offsets[size_t(i)] - m_offset;
        if (top >= height) break;
        const BookMenuRow &row = rows[size_t(i)];
        context.hovered = i == m_hoverRow;
        RowLook rowLook;
        rowLook.id = row.id();
        rowLook.type = int(row.type());
        rowLook.texts = BookMenuRowWidget::texts(row, context);
        // Expansion and the active chapter alter the arrow and colours but not the texts, so they
        // are recorded separately.
        if (row.type() == BookMenuRowType::volume) rowLook.expanded = row.volumeEntity()->isExpanded;
        if (row.type() == BookMenuRowType::chapter)
            rowLook.active = context.activeChapterId && *context.activeChapterId == row.chapterEntity()->id.value();
        rowLook.hovered = context.hovered;
        // With the position in the record, a row that only moved counts as changed.
        rowLook.top = top;
        rowLook.height = row.height();
        look.rows.push_back(std::move(rowLook));
    }
    return look;
}

// Repaints only the differing rows if style, size and number of visible rows match the last paint;
// otherwise it repaints the whole viewport.
void BookMenuListWidget::updateChangedRows()
{
    const ViewLook now = viewLook();
    if (!m_paintedLook || m_paintedLook->style != now.style || m_paintedLook->viewport != now.viewport
        || m_paintedLook->rows.size() != now.rows.size()) {
        viewport()->update();
        return;
    }
    const int width = viewport()->width();
    auto band = [width](const RowLook &row) {
        // Rounds outward so that no edge pixel is missed: top 10.4 and height 46 cover pixels 10
        // up to 57.
        return QRectF(0, row.top, width, row.height).toAlignedRect();
    };
    QRegion dirty;
    for (size_t i = 0; i < now.rows.size(); ++i) {
        // Rows are paired by place on screen, not by id, so a row inserted in view marks itself
        // and the shifted rows below it.
        const RowLook &was = m_paintedLook->rows[i];
        if (now.rows[i] == was) continue;
        // Both the old and the new band are needed, since the row may have changed place or
        // height.
        dirty += band(was);
        dirty += band(now.rows[i]);
    }
    if (!dirty.isEmpty()) viewport()->update(dirty);
}

// Does its work once for each adopted state. While the list is hidden or has no height the flag
// stays set, and showEvent or resizeEvent tries again.
void BookMenuListWidget::applyInitialOffset()
{
    if (!m_needsInitialOffset || !m_state || !m_layout) return;
    const double height = viewportHeight();
    if (!(height > 0) || !isVisible()) return;
    // Cleared before setOffset, which ends in rememberOffset and would otherwise not store the
    // start position.
    m_needsInitialOffset = false;
    const double start = m_state->initialOffset(*m_layout, height);
    setOffset(start);
}

void BookMenuListWidget::updateScrollRange()
{
    const double height = viewportHeight();
    const double extent = m_layout ? m_layout->contentExtent() : 0;
    QScrollBar *bar = verticalScrollBar();
    // A new range can move the bar's value and call scrollContentsBy; the flag keeps that from
    // overwriting m_offset.
    m_settingOffset = true;
    // Rounded up so the end can be reached: content of 1000.4 in a view of 400 gives a range up to
    // 601.
    bar->setRange(0, int(std::ceil(std::max(0.0, extent - std::max(0.0, height)))));
    bar->setPageStep(std::max(1, int(height)));
    m_settingOffset = false;
}

// Every programmatic move goes through here: it clamps, moves the bar, stores the position and
// tells the screen reader interface. Without a layout the offset is 0.
void BookMenuListWidget::setOffset(double offset)
{
    const double height = viewportHeight();
    const double clamped = m_layout ? m_layout->clampOffset(offset, height) : 0;
    // The rows move only with the offset; a new layout repaints its own changes.
    const bool moved = clamped != m_offset;
    m_offset = clamped;
    m_settingOffset = true;
    // The bar holds whole numbers only. At 120.4 it shows 120, and the flag stops scrollContentsBy
    // from cutting m_offset down to 120 too.
    verticalScrollBar()->setValue(int(std::lround(clamped)));
    m_settingOffset = false;
    rememberOffset();
    if (moved) viewport()->update();
    book_menu_list_accessible::rowsChanged(this);
}

void BookMenuListWidget::scrollContentsBy(int, int)
{
    // Past this point the bar was moved from outside setOffset, so its absolute value becomes the
    // offset and the deltas are not needed.
    if (m_settingOffset) return;
    m_offset = verticalScrollBar()->value();
    rememberOffset();
    viewport()->update();
    book_menu_list_accessible::rowsChanged(this);
}

void BookMenuListWidget::rememberOffset()
{
    // Before the start position is applied, m_offset still belongs to the previous state and must
    // not replace the saved one.
    if (m_state && !m_needsInitialOffset) m_state->offset = m_offset;
}

void BookMenuListWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes the largest offset, so the range is renewed before the offset is
    // clamped again.
    updateScrollRange();
    if (m_needsInitialOffset) applyInitialOffset();
    else setOffset(m_offset);
    // A reveal that found the list without a height gets another chance here.
    scheduleReveal();
}

void BookMenuListWidget::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollRange();
    // A hidden list holds its start position back, so it is applied on showing, before a reveal
    // computes its move from it.
    applyInitialOffset();
    scheduleReveal();
}

void BookMenuListWidget::scheduleReveal()
{
    if (!m_state) return;
    const BookMenuScrollRequestPtr request = m_state->pending();
    // The same request is not queued twice, although rebuild, resize and show all come through
    // here.
    if (!request || request == m_scheduled) return;
    m_scheduled = request;
    QPointer<BookMenuListWidget> self(this);
    core::Scheduler::instance().nextFrame(
        [self, request] {
            // The list can be destroyed before the next frame; the QPointer is then null and
            // nothing runs.
            if (self) self->applyReveal(request);
        },
        this);
}

void BookMenuListWidget::applyReveal(const BookMenuScrollRequestPtr &request)
{
    // A newer request, another state or the user's input has replaced this one since it was
    // queued.
    if (m_scheduled != request) return;
    // Cleared before the checks below, so that a request turned away there can be scheduled again.
    m_scheduled.reset();
    const double height = viewportHeight();
    // Not laid out yet: the request stays pending for the next build.
    if (!m_layout || !m_state || !isVisible() || !(height > 0) || m_needsInitialOffset) return;
    // Taken only once the list is ready to scroll, because a consumed request is not retried.
    if (!m_state->consume(request)) return;
    const double maxOffset = std::max(0.0, m_layout->contentExtent() - height);
    // Keeps the target within the content: with content 1000 and height 400, a wanted offset of
    // 750 becomes 600.
    const double target =
        std::clamp(m_layout->revealOffset(request->alignTop, request->rowId, m_offset, height), 0.0, maxOffset);
    const BookMenuRevealStep step = BookMenuRevealStep::plan(m_offset, target, height, request->animated,
                                                             MotionPreferences::disableAnimations());
    switch (step.kind) {
    case BookMenuRevealStep::Kind::none: return;
    case BookMenuRevealStep::Kind::jump:
        // A running animation would move the list away from the jump target at its next step.
        m_animation.stop();
        setOffset(step.target);
        return;
    case BookMenuRevealStep::Kind::animate:
        // Starts from the current offset, so a reveal that interrupts another goes on from where
        // the list stands. Both ends are set before the animation value, since onChanged reads
        // them.
        m_animationFrom = m_offset;
        m_animationTo = step.target;
        m_animation.setValue(0);
        m_animation.forward();
        return;
    }
}

// Sees viewport events before their own handlers do. The base call at the end must stay for all
// events, as it passes them on to the mouse, paint and resize handlers.
bool BookMenuListWidget::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::TouchBegin:
        // The author's own scrolling wins over a waiting or running reveal.
        if (m_state) m_state->cancel();
        m_scheduled.reset();
        m_animation.stop();
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Remembered for mouseReleaseEvent. A double click counts as a press too, so its
            // second release activates the row again.
            m_pressRow = rowAtPoint(mouse->position().toPoint());
        }
        break;
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

int BookMenuListWidget::rowAtPoint(QPoint viewportPoint) const
{
    if (!m_layout || m_layout->size() == 0) return -1;
    // Turns the viewport position into a content position: offset 300 and y 50 give 350.
    const double y = m_offset + viewportPoint.y();
    // The space below the last row hits nothing, so a click there activates no row.
    if (y < 0 || y >= m_layout->contentExtent()) return -1;
    return m_layout->rowAt(y);
}

QRect BookMenuListWidget::rowRect(int index) const
{
    // An index of -1 gives an empty rectangle, which lets the hover code pass its "no row" value
    // without a test.
    if (!m_layout || index < 0 || index >= m_layout->size()) return {};
    const double top = m_layout->offsets()[size_t(index)] - m_offset;
    return QRect(0, int(std::lround(top)), viewport()->width(), int(m_layout->rows()[size_t(index)].height()));
}

void BookMenuListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAtPoint(event->position().toPoint());
    if (row != m_hoverRow) {
        const int before = m_hoverRow;
        m_hoverRow = row;
        // Only the row left and the row entered are repainted.
        viewport()->update(rowRect(before));
        viewport()->update(rowRect(row));
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void BookMenuListWidget::leaveEvent(QEvent *event)
{
    if (m_hoverRow >= 0) {
        // The rectangle is taken before the index is cleared.
        viewport()->update(rowRect(m_hoverRow));
        m_hoverRow = -1;
    }
    QAbstractScrollArea::leaveEvent(event);
}

void BookMenuListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAtPoint(event->position().toPoint());
    const int pressed = m_pressRow;
    // Cleared on every release and before the activation, so an old press cannot pair with a later
    // release.
    m_pressRow = -1;
    // A click counts only if press and release hit the same row; dragging to another row cancels
    // it.
    if (row >= 0 && row == pressed && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        activateRow(row, event->button() == Qt::RightButton, event->globalPosition().toPoint());
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Expects an index inside the current layout; both callers check that. The position matters only
// for a secondary click, which opens a menu.
void BookMenuListWidget::activateRow(int index, bool secondary, QPoint globalPos)
{
    if (!m_logic || m_logic->isClosed() || !m_layout) return;
    // The row is copied: the click may rebuild the layout under it.
    const BookMenuRow row = m_layout->rows()[size_t(index)];
    switch (row.type()) {
    case BookMenuRowType::volume:
        if (!secondary) m_logic->onLeftClickVolume(row.volumeEntity()->id.value());
        else m_logic->onRightClickVolume(row.volumeEntity(), this, window()->mapFromGlobal(globalPos));
        return;
    case BookMenuRowType::createChapter:
        // A create row outside any volume passes an empty id.
        if (!secondary) m_logic->createChapterFromRow(row.volumeEntity() ? row.volumeEntity()->id.value() : QString());
        return;
    case BookMenuRowType::ungroupedHeader: return;
    case BookMenuRowType::chapter: break;
    }
    const ChapterEntity chapter = *row.chapterEntity();
    if (!secondary) {
        // Opening is not waited for, so it may go on after this handler has returned.
        core::spawnDetached(m_logic->onLeftClickChapter(chapter), QStringLiteral("BookMenuListWidget.open"));
        return;
    }
    m_logic->onRightClickChapter(chapter, this, window()->mapFromGlobal(globalPos));
}

// Shared by painting, comparison and screen reader items. The hover flag is not set here, since it
// differs by row and callers fill it in.
BookMenuRowWidget::Context BookMenuListWidget::rowContext() const
{
    BookMenuRowWidget::Context context;
    context.style = BookMenuRowWidget::currentStyle();
    if (!m_logic) return context;
    context.activeChapterId = m_logic->activeChapterId();
    context.showCreatedAt = BookMenuTimeUtil::showCreatedAt();
    // The book is not read once the logic is closed.
    context.looseChapterCount = m_logic->isClosed() ? 0 : m_logic->book().chapterList.size();
    return context;
}

void BookMenuListWidget::activateRowAt(int index)
{
    // Entry point for screen readers, whose index comes from outside, hence the range check. It
    // acts as a left click, so no menu position is needed.
    if (m_layout && index >= 0 && index < m_layout->size()) activateRow(index, false, {});
}

void BookMenuListWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    m_lastPaintedRows = 0;
    if (!m_layout || m_layout->size() == 0 || !m_logic) {
        // Stores an empty look, so the first layout with visible rows differs in row count and
        // repaints everything.
        m_paintedLook = viewLook();
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Covers all visible rows even if this event reaches only some. A change must therefore be
    // marked with update before the paint that records it.
    m_paintedLook = viewLook();
    BookMenuRowWidget::Context context = rowContext();
    const double height = viewportHeight();
    const double width = viewport()->width();
    const auto &offsets = m_layout->offsets();
    const auto &rows = m_layout->rows();
    // Only the rows the repaint reaches: a save repaints one row of the list.
    const QRectF dirty = event->rect();
    for (int i = std::max(0, m_layout->rowAt(m_offset)); i < m_layout->size(); ++i) {
        const double top = offsets[size_t(i)] - m_offset;
        if (top >= height) break;
        const QRectF box(0, top, width, rows[size_t(i)].height());
        // The row is skipped but the loop goes on, as rows further down may still touch the
        // repaint area.
        if (!box.intersects(dirty)) continue;
        context.hovered = i == m_hoverRow;
        BookMenuRowWidget::paint(p, box, rows[size_t(i)], context);
        // Counts the rows really drawn by this event, not the visible ones.
        ++m_lastPaintedRows;
    }
}
