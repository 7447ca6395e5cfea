/*
 * Shows the selected segment of a split, with markers where it can be divided further, and offers
 * renaming, merging and moving between segments. ChapterSplitPreview listens to the logic and, on
 * each change, refreshes its header and passes the selected index to
 * ChapterSplitPreviewBody::show. The body cuts the segment into pieces at the logic's offsets, and
 * its List lays them out, paints them and maps clicks back to text offsets. A clicked marker goes
 * to the logic as a new boundary, whose notification brings the next refresh. Names come from a
 * separate dialog, awaited in a detached coroutine.
 */
#include "pages/book/split/chapter_split_preview.h"
#include "widget/separator_line.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_view_util.h"
#include "utils/string_util.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/overflow_tooltip_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace chapter_split_view;

namespace {

constexpr int kSplitColumn = 740;
constexpr int kSplitMarkerHeight = 32;
constexpr int kSplitTextSize = 15;
constexpr double kSplitLineHeight = 1.8;
const QColor kSplitMarkerColor(0x00, 0x99, 0xFF);

// The heading flag is part of the key because the same range looks shorter once its heading is
// extracted, so the two views need separate scroll positions.
QString bucketKey(int start, int end, bool heading)
{
    return QStringLiteral("%1:%2:%3").arg(start).arg(end).arg(heading ? 1 : 0);
}

} // namespace

// ---- the body ------------------------------------------------------------------------

class ChapterSplitPreviewBody::List : public QAbstractScrollArea {
public:
    explicit List(ChapterSplitPreviewBody *body) : QAbstractScrollArea(body), m_body(body)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setMouseTracking(true);
        // One step scrolls by one text line: 15 pixels times 1.8 is 27.
        verticalScrollBar()->setSingleStep(27);
        // Pieces scrolled into view are measured before they are painted.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureVisible(); });
    }

    // Called after the body has replaced its pieces. The width of -1 matches no real column, so
    // relayout does the full work even if the number of pieces is unchanged.
    void reset()
    {
        m_heights.clear();
        m_tops.clear();
        m_exact.clear();
        m_width = -1;
        relayout();
    }

    int pieceTop(int index) const { return index < m_tops.size() ? m_tops[index] : 0; }
    int measuredPieces() const { return int(std::count(m_exact.cbegin(), m_exact.cend(), true)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        relayout();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), ThemeUtil::containerColor());
        const auto &pieces = m_body->m_pieces;
        if (pieces.isEmpty() || !m_body->m_logic->document()) return;
        const int offset = verticalScrollBar()->value();
        const int bottom = offset + viewport()->height();
        // The last top not below the scroll offset belongs to the piece that crosses the upper
        // edge. Above the first piece the search gives -1, which is raised to 0.
        int i = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), offset) - m_tops.cbegin()) - 1;
        i = std::max(0, i);
        const QRect column = columnRect();
        for (; i < pieces.size() && m_tops[i] < bottom; ++i) paintPiece(p, i, m_tops[i] - offset, column);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        viewport()->setCursor(markerAt(event->position().toPoint()) >= 0 && m_body->m_editable ? Qt::PointingHandCursor
                                                                                                : Qt::ArrowCursor);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) return;
        const int index = markerAt(event->position().toPoint());
        // The click is passed on as a text offset, which keeps its meaning when the pieces are
        // rebuilt; a list index would not.
        if (index >= 0) m_body->clickMarkerAt(m_body->m_pieces[index].start);
    }

private:
    // Centres a column of 740 pixels, with at least 24 on each side. A viewport of 1000 gives
    // padding 130 and width 740; one of 600 gives padding 24 and width 552. The height is left at
    // 0 because callers use just the horizontal extent.
    QRect columnRect() const
    {
        const int width = viewport()->width();
        const int padding = std::max(24, (width - kSplitColumn) / 2);
        return QRect(padding, 0, std::max(40, width - 2 * padding), 0);
    }
    QFont textFont() const { return ThemeUtil::uiFont(kSplitTextSize); }
    int lineHeight() const { return int(std::lround(kSplitTextSize * kSplitLineHeight)); }

    // Trailing line breaks are cut so they do not add an empty line to the layout. A piece that
    // held nothing else becomes one space and so still takes up a line.
    QString pieceText(const Piece &piece) const
    {
        const QString &text = m_body->m_logic->document()->text;
        int end = piece.end;
        while (end > piece.start && (text[end - 1] == u'\n' || text[end - 1] == u'\r')) --end;
        const QString shown = text.mid(piece.start, end - piece.start);
        return shown.isEmpty() ? QStringLiteral(" ") : shown;
    }

    // Font, wrap mode and width must match those in paintPiece, or painted text would not fill the
    // height reserved for it. The result is lines times the fixed line height, not the font's own
    // spacing.
    int textHeight(const QString &text, int width) const
    {
        QTextLayout layout(text, textFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines) * lineHeight();
    }

    // An extracted heading shows a one-line note in place of its text, so its length does not
    // matter here.
    int pieceHeight(const Piece &piece, int width) const
    {
        if (piece.heading) return lineHeight();
        return (piece.marker ? kSplitMarkerHeight : 0) + textHeight(pieceText(piece), width);
    }

    // A long chapter's pieces are laid out lazily: each starts at a height estimated from
    // its length, the pieces in view are measured at once, and the rest in slices of
    // kSliceUnits characters posted one after another, so that neither opening nor
    // resizing the preview holds the UI thread for the whole text.
    static constexpr int kSliceUnits = 5000;

    // With a width of 740 and characters 15 wide, 49 fit on a line; a piece of 100 units then
    // counts as 3 lines, 81 pixels, or 113 with a marker. Both max calls guard the divisions.
    int estimatedHeight(const Piece &piece, int width) const
    {
        if (piece.heading) return lineHeight();
        const double perLine = std::max(1.0, std::floor(width / std::max(1.0, m_charWidth)));
        const int lines = std::max(1, int(std::ceil((piece.end - piece.start) / perLine)));
        return (piece.marker ? kSplitMarkerHeight : 0) + lines * lineHeight();
    }

    // Measures piece `i` exactly; whether its height changed.
    bool measure(qsizetype i)
    {
        // A piece is measured once per layout; the flag is cleared when relayout fills the list
        // again.
        if (m_exact[i]) return false;
        m_exact[i] = true;
        const int height = pieceHeight(m_body->m_pieces[i], m_width);
        // An estimate that was right needs no shift of the pieces below, so it reports no change.
        if (height == m_heights[i]) return false;
        m_heights[i] = height;
        return true;
    }

    // The tops from piece `from` on, and the scroll range; the piece at the top of the
    // view stays where it is on screen.
    void placeFrom(qsizetype from, bool keepAnchor = true)
    {
        auto *bar = verticalScrollBar();
        // The anchor is looked up in the old tops, before the loop below overwrites them, together
        // with how far the view reaches into it.
        const int value = bar->value();
        int anchor = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), value) - m_tops.cbegin()) - 1;
        // An anchor equal to the list size means none: the bar then keeps its own value, limited
        // by the new range.
        anchor = keepAnchor ? std::max(0, anchor) : int(m_tops.size());
        const int within = anchor < m_tops.size() ? value - m_tops[anchor] : 0;
        // The start comes from the piece before, so tops ahead of this index must already be
        // right. The first piece begins 16 pixels down, and 28 more follow the last.
        int top = from > 0 ? m_tops[from - 1] + m_heights[from - 1] : 16;
        for (qsizetype i = from; i < m_heights.size(); ++i) {
            m_tops[i] = top;
            top += m_heights[i];
        }
        m_total = top + 28;
        // Without the blocker, changing the range or value would signal valueChanged and enter
        // measureVisible again from here.
        const QSignalBlocker quiet(bar);
        bar->setPageStep(viewport()->height());
        bar->setRange(0, std::max(0, m_total - viewport()->height()));
        // If the view stood at 500 with the anchor's top at 480, and that top moves to 450, the
        // bar is set to 470 and the same text stays at the upper edge.
        if (anchor < m_tops.size() && anchor >= from) bar->setValue(m_tops[anchor] + within);
        else if (anchor < m_tops.size() && value != bar->value()) bar->setValue(value);
        viewport()->update();
    }

    void measureVisible()
    {
        if (m_exact.isEmpty()) return;
        // Measuring can shorten pieces, which brings more of them into view: a few rounds.
        for (int round = 0; round < 4; ++round) {
            const int offset = verticalScrollBar()->value();
            const int bottom = offset + viewport()->height();
            qsizetype i = std::max<qsizetype>(
                0, qsizetype(std::upper_bound(m_tops.cbegin(), m_tops.cend(), offset) - m_tops.cbegin()) - 1);
            // Remembers the first piece whose height changed; tops before it are still right, so
            // placing starts there.
            qsizetype first = -1;
            for (; i < m_heights.size() && m_tops[i] < bottom; ++i) {
                if (measure(i) && first < 0) first = i;
            }
            // Nothing changed in view, so the layout has settled and further rounds would find the
            // same.
            if (first < 0) return;
            placeFrom(first);
        }
    }

    void measureSlice()
    {
        m_slicePosted = false;
        const auto &pieces = m_body->m_pieces;
        // A posted slice can find the lists out of step with the pieces; it then stops, and the
        // relayout for the new pieces starts its own measuring.
        if (m_exact.size() != pieces.size()) return;
        qsizetype first = -1;
        int units = 0;
        // The limit is tested before each piece, so a slice may run past it: with pieces of 3000
        // units it measures two, 6000 in all. This also lets a piece longer than the limit
        // through.
        while (m_next < pieces.size() && units < kSliceUnits) {
            units += pieces[m_next].end - pieces[m_next].start;
            if (measure(m_next) && first < 0) first = m_next;
            ++m_next;
        }
        if (first >= 0) placeFrom(first);
        postSlice();
    }

    // The flag keeps one slice pending at a time, and the chain ends once the index has passed the
    // last piece.
    void postSlice()
    {
        if (m_slicePosted || m_next >= m_exact.size()) return;
        m_slicePosted = true;
        core::Scheduler::instance().post([this] { measureSlice(); }, this);
    }

    // The costly part runs for a new width or a different number of pieces. A change in height
    // alone just needs the page step and range set at the end.
    void relayout()
    {
        const auto &pieces = m_body->m_pieces;
        const int width = columnRect().width();
        if (width != m_width || m_heights.size() != pieces.size()) {
            // A new width keeps the piece at the top of the view; new pieces start at the top.
            const bool samePieces = m_heights.size() == pieces.size() && m_width > 0;
            m_width = width;
            m_charWidth = QFontMetricsF(textFont()).horizontalAdvance(QChar(u'字'));
            m_heights.resize(pieces.size());
            m_tops.resize(pieces.size());
            m_exact.fill(false, pieces.size());
            // Estimates must fill the whole list before placeFrom runs, as it adds up the heights
            // to get tops and the scroll range.
            for (qsizetype i = 0; i < pieces.size(); ++i) m_heights[i] = estimatedHeight(pieces[i], width);
            m_next = 0;
            placeFrom(0, samePieces);
            measureVisible();
            // A short text is laid out whole at once.
            measureSlice();
        }
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setRange(0, std::max(0, m_total - viewport()->height()));
        viewport()->update();
    }

    QRect markerRect(int index) const
    {
        const QRect column = columnRect();
        // Tops are positions in the whole text; subtracting the scroll value gives viewport
        // coordinates. The marker fills the first 32 pixels of its piece.
        return QRect(column.left(), m_tops[index] - verticalScrollBar()->value(), column.width(), kSplitMarkerHeight);
    }

    int markerAt(const QPoint &point) const
    {
        const auto &pieces = m_body->m_pieces;
        const int offset = verticalScrollBar()->value();
        int i = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), point.y() + offset) - m_tops.cbegin()) - 1;
        // A point above the first piece gives -1. Clicks on a piece without a marker are rejected
        // here, and clicks on the text below a marker by the rectangle test.
        if (i < 0 || i >= pieces.size() || !pieces[i].marker) return -1;
        return markerRect(i).contains(point) ? i : -1;
    }

    void paintPiece(QPainter &p, int index, int y, const QRect &column) const
    {
        const Piece &piece = m_body->m_pieces[index];
        if (piece.heading) {
            p.setFont(ThemeUtil::uiFont(12));
            p.setPen(ThemeUtil::mutedTextColor());
            p.drawText(QRect(column.left(), y, column.width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("标题已移至章节名"));
            return;
        }
        if (piece.marker) {
            const QString label = QStringLiteral("在此分章 · %1字").arg(*piece.marker);
            const QFont font = ThemeUtil::uiFont(12);
            const QFontMetrics metrics(font);
            // The label may take up to five sevenths of the column, which leaves room for the
            // rules on both sides; a longer one is elided.
            const int textWidth = std::min(metrics.horizontalAdvance(label) + 4, column.width() * 5 / 7);
            const int mid = y + kSplitMarkerHeight / 2;
            const QColor color = m_body->m_editable ? kSplitMarkerColor : ThemeUtil::disabledTextColor();
            // The 16 is a gap of 8 on each side of the label. In a column of 740 with a label of
            // 100, each rule is 312 wide and the label starts at 320.
            const int half = (column.width() - textWidth - 16) / 2;
            p.fillRect(QRect(column.left(), mid, half, 1), color);
            p.fillRect(QRect(column.right() - half, mid, half, 1), color);
            p.setFont(font);
            p.setPen(color);
            p.drawText(QRect(column.left() + half + 8, y, textWidth, kSplitMarkerHeight), Qt::AlignCenter,
                       metrics.elidedText(label, Qt::ElideRight, textWidth));
            y += kSplitMarkerHeight;
        }
        QTextLayout layout(pieceText(piece), textFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lineY = 0;
        // The space that a line has beyond the font's height is split evenly above and below, so
        // the glyphs sit in the middle of it.
        const int leading = lineHeight() - QFontMetrics(textFont()).height();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(column.width());
            line.setPosition(QPointF(0, lineY + leading / 2.0));
            lineY += lineHeight();
        }
        layout.endLayout();
        p.setPen(ThemeUtil::titleColor());
        layout.draw(&p, QPointF(column.left(), y));
    }

    ChapterSplitPreviewBody *m_body;
    // Heights include the marker strip. Tops are measured from the start of the scrolled content,
    // not from the viewport.
    QList<int> m_heights;
    QList<int> m_tops;
    QList<bool> m_exact; // whether each height is measured or still estimated
    qsizetype m_next = 0; // the next piece the posted slices measure
    bool m_slicePosted = false;
    double m_charWidth = kSplitTextSize;
    int m_total = 0;
    int m_width = -1;
};

ChapterSplitPreviewBody::ChapterSplitPreviewBody(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new List(this);
    column->addWidget(m_list);
}

ChapterSplitPreviewBody::~ChapterSplitPreviewBody() = default;

int ChapterSplitPreviewBody::scrollValue() const
{
    return m_list->verticalScrollBar()->value();
}

void ChapterSplitPreviewBody::setScrollValue(int value)
{
    m_list->verticalScrollBar()->setValue(value);
}

int ChapterSplitPreviewBody::pieceTop(int index) const
{
    return m_list->pieceTop(index);
}

int ChapterSplitPreviewBody::measuredPieces() const
{
    return m_list->measuredPieces();
}

// Rebuilds the pieces for one segment. An index out of range, such as the -1 passed when there is
// nothing to preview, empties the view and forgets what was shown.
void ChapterSplitPreviewBody::show(int index, bool editable)
{
    const auto &segments = m_logic->segments();
    const auto &document = m_logic->document();
    if (!document || index < 0 || index >= segments.size()) {
        m_pieces.clear();
        m_shown.reset();
        m_list->reset();
        return;
    }
    const ChapterSplitSegment &segment = segments[index];
    const auto key = std::make_tuple(segment.start, segment.end, segment.heading.has_value());
    // The position of the segment being left is stored first, since replacing the pieces changes
    // the scroll range.
    if (m_shown) m_bucket.insert(bucketKey(std::get<0>(*m_shown), std::get<1>(*m_shown), std::get<2>(*m_shown)),
                                 scrollValue());
    const bool sameBody = m_shown == key;
    m_shown = key;
    m_editable = editable;
    m_pieces.clear();
    const QList<int> &offsets = m_logic->offsets();
    const ChapterSplitPreviewMetrics metrics(document, segment);
    const QList<int> &lineStarts = document->lineStarts;
    int from = ChapterSplitEngine::_lowerBound(offsets, segment.start);
    // Each pair of neighbouring offsets bounds one piece, so five offsets within the segment give
    // four pieces. The loop stops at the first piece that would reach past the segment's end.
    for (int k = from; k + 1 < offsets.size() && offsets[k + 1] <= segment.end; ++k) {
        Piece piece{offsets[k], offsets[k + 1]};
        if (segment.heading && piece.start >= segment.heading->start && piece.end <= segment.heading->end) {
            piece.heading = true;
        } else {
            const qint64 before = metrics.countBefore(piece.start);
            // The lower bound finds the first line start at or after the piece; equality means the
            // piece begins a line. A cut inside a long paragraph fails this and gets no marker.
            const bool lineStart = ChapterSplitEngine::_lowerBound(lineStarts, piece.start) < lineStarts.size()
                                   && lineStarts[ChapterSplitEngine::_lowerBound(lineStarts, piece.start)] == piece.start;
            // A marker needs counted words before it and visible text on both sides, so that
            // dividing here does not leave a blank part. Its value is the number of words that
            // would stay in the earlier chapter.
            if (piece.start > segment.start && before > 0 && lineStart
                && !ChapterSplitEngine::isBlank(QStringView(document->text).sliced(piece.start, piece.end - piece.start))
                && metrics.firstBodyText() < piece.start)
                piece.marker = before;
        }
        m_pieces.append(piece);
    }
    m_list->reset();
    // Going back to a segment restores its stored position, or 0 on the first visit. When the same
    // body is refreshed, for example after a rename, the bar is left alone.
    if (!sameBody) setScrollValue(m_bucket.value(bucketKey(segment.start, segment.end, segment.heading.has_value()), 0));
}

// Returns whether a marker begins at this offset and the body is editable, not whether the logic
// accepted the boundary.
bool ChapterSplitPreviewBody::clickMarkerAt(int offset)
{
    if (!m_editable) return false;
    for (const Piece &piece : std::as_const(m_pieces)) {
        if (piece.start == offset && piece.marker) {
            m_logic->addBoundary(offset);
            // Returning at once matters: the boundary's notification can rebuild the pieces this
            // loop is walking through.
            return true;
        }
    }
    return false;
}

// ---- the preview ---------------------------------------------------------------------

ChapterSplitPreview::ChapterSplitPreview(std::shared_ptr<ChapterSplitLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    // Asking for a name goes through this function object, so rename does not depend on the dialog
    // directly.
    m_asker = [](QString title) { return ChapterSplitRenameDialog::show(std::move(title)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    m_header = new QGridLayout(header);
    m_header->setContentsMargins(24, 12, 16, 12);
    m_header->setHorizontalSpacing(8);
    m_header->setVerticalSpacing(2);
    m_title = new OverflowTooltipText({.text = QString(),
                                       .style = {.font = ThemeUtil::uiFont(15, QFont::Medium), .color = ThemeUtil::titleColor()},
                                       .maxLines = 2},
                                      header);
    m_words = textLabel(QString(), ThemeUtil::uiFont(12), ThemeUtil::mutedTextColor(), header);
    m_rename = new ChapterSplitAction(QStringLiteral("改名"), header);
    m_merge = new ChapterSplitAction(QStringLiteral("与上一章合并"), header);
    m_header->addWidget(m_title, 0, 0);
    m_header->addWidget(m_words, 1, 0);
    m_header->addWidget(m_rename, 0, 1, 2, 1, Qt::AlignVCenter);
    m_header->setColumnStretch(0, 1);
    column->addWidget(header);
    column->addWidget(separatorLine(this));
    m_body = new ChapterSplitPreviewBody(m_logic, this);
    column->addWidget(m_body, 1);
    column->addWidget(separatorLine(this));
    auto *nav = new QWidget(this);
    auto *navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(12, 4, 12, 4);
    m_previous = new ChapterSplitAction(QStringLiteral("上一章"), nav);
    m_position = textLabel(QString(), ThemeUtil::uiFont(12), ThemeUtil::mutedTextColor(), nav);
    m_position->setAlignment(Qt::AlignCenter);
    m_next = new ChapterSplitAction(QStringLiteral("下一章"), nav);
    navRow->addWidget(m_previous);
    navRow->addWidget(m_position, 1);
    navRow->addWidget(m_next);
    column->addWidget(nav);
    // The first rebuild is called by hand because the subscription reports later changes, not the
    // present state.
    m_subscription = m_logic->changes().listen([this] { rebuild(); });
    rebuild();
}

ChapterSplitPreview::~ChapterSplitPreview()
{
    *m_alive = false;
}

// Stricter than navigation: a pending settings draft turns off renaming, merging and markers,
// while previous and next go on working.
bool ChapterSplitPreview::isEditable() const
{
    return m_logic->canEdit() && !m_logic->settingsChanged();
}

// Below 600 pixels the merge button moves to a row of its own under the title. It is taken out of
// the grid first, so that it does not hold two cells.
void ChapterSplitPreview::placeMerge()
{
    const bool own = width() < 600;
    m_header->removeWidget(m_merge);
    if (own) m_header->addWidget(m_merge, 2, 0, 1, 2, Qt::AlignLeft);
    else m_header->addWidget(m_merge, 0, 2, 2, 1, Qt::AlignVCenter);
    m_mergeOwnLine = own;
}

void ChapterSplitPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout is touched just when the width crosses the limit, not on every resize.
    if ((width() < 600) != m_mergeOwnLine) placeMerge();
}

void ChapterSplitPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
}

void ChapterSplitPreview::rebuild()
{
    const auto &segments = m_logic->segments();
    if (segments.isEmpty() || !m_logic->document()) {
        m_body->show(-1, false);
        return;
    }
    const int i = std::clamp(m_logic->selectedIndex(), 0, int(segments.size()) - 1);
    const ChapterSplitSegment &s = segments[i];
    const bool editable = isEditable();
    m_title->setText(s.title);
    m_words->setText(QStringLiteral("%1字").arg(s.wordCount(*m_logic->document())));
    // An empty function is set whenever the action is not allowed, so no earlier handler stays
    // behind.
    m_rename->setOnPressed(editable ? std::function<void()>([this] { rename(); }) : std::function<void()>());
    m_merge->setVisible(i > 0);
    // The handlers capture the index of this refresh. That holds because changes to the segments
    // are notified and lead to a new refresh, which replaces them. Merging removes the point at
    // this segment's start, hence the hidden button on the first one.
    m_merge->setOnPressed(editable && i > 0 ? std::function<void()>([this, i] { m_logic->removeBoundary(i); })
                                            : std::function<void()>());
    placeMerge();
    const bool canNavigate = m_logic->canEdit();
    m_previous->setOnPressed(canNavigate && i > 0 ? std::function<void()>([this, i] { m_logic->select(i - 1); })
                                                  : std::function<void()>());
    m_next->setOnPressed(canNavigate && i + 1 < segments.size()
                             ? std::function<void()>([this, i] { m_logic->select(i + 1); })
                             : std::function<void()>());
    m_position->setText(QStringLiteral("%1 / %2").arg(i + 1).arg(segments.size()));
    m_body->show(i, editable);
}

void ChapterSplitPreview::rename()
{
    if (!isEditable()) return;
    clearFocus();
    const int index = m_logic->selectedIndex();
    if (index < 0 || index >= m_logic->segments().size()) return;
    // The start offset identifies the segment across the wait, since its index may belong to
    // another one by the time the answer arrives.
    const int start = m_logic->segments()[index].start;
    // The coroutine captures nothing and gets all it needs as parameters, which are copied into
    // its frame. Captures would be lost with the lambda object when this method returns, while the
    // dialog is still open.
    auto run = [](std::shared_ptr<ChapterSplitLogic> logic, Asker asker, QString title, int index, int start,
                  std::shared_ptr<bool> alive) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> asking = asker(title);
        const std::optional<QString> answer = co_await std::move(asking);
        // The shared flag is set to false by the widget's destructor, so an answer that comes
        // after the preview is gone is dropped, as is a cancelled one.
        if (!*alive || !answer || !logic->canEdit()) co_return;
        // Dropped when the segment moved meanwhile.
        if (index >= logic->segments().size() || logic->segments()[index].start != start) co_return;
        logic->rename(index, *answer);
    };
    core::spawnDetached(run(m_logic, m_asker, m_logic->segments()[index].title, index, start, m_alive),
                        QStringLiteral("ChapterSplitPreview.rename"));
}

// ---- the rename dialog ---------------------------------------------------------------

bool ChapterSplitRenameDialog::isValid(const QString &entry)
{
    const QString trimmed = ChapterSplitEngine::trimmed(entry);
    return !trimmed.isEmpty() && StringUtil::getRuneLength(trimmed) <= kMaxCodePoints;
}

namespace {

// The form in the rename dialog. It reports through one callback: a trimmed name on confirm,
// nothing on cancel.
class RenameContent : public QWidget {
public:
    RenameContent(const QString &title, std::function<void(std::optional<QString>)> done, QWidget *parent = nullptr)
        : QWidget(parent), m_done(std::move(done))
    {
        setObjectName(QStringLiteral("ChapterSplitRename"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        column->addWidget(textLabel(QStringLiteral("章节名称"), ThemeUtil::uiFont(16), ThemeUtil::titleColor(), this));
        CenteredSingleLineTextField::Params params;
        params.text = title;
        params.hintText = QStringLiteral("请输入章节名，最多40字");
        params.height = 42;
        params.fontSize = 15;
        params.autofocus = true;
        params.border = BoxBorder{ThemeUtil::containerSeparatorColor(), 1};
        params.onChanged = [this](const QString &) { refresh(); };
        params.onSubmitted = [this](const QString &) { confirm(); };
        m_field = new CenteredSingleLineTextField(params, this);
        column->addWidget(m_field);
        m_error = textLabel(QStringLiteral("章节名不能为空或超过40字"), ThemeUtil::uiFont(12), ThemeUtil::titleColor(), this);
        column->addWidget(m_error);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new ChapterSplitAction(QStringLiteral("取消"), this);
        cancel->setOnPressed([this] { finish(std::nullopt); });
        m_ok = new ChapterSplitAction(QStringLiteral("确定"), this);
        m_ok->setPrimary(true);
        buttons->addWidget(cancel);
        buttons->addWidget(m_ok);
        column->addLayout(buttons);
        // Runs last because it uses the field, the message and the button made above; it sets
        // their first state from the given title.
        refresh();
    }
    CenteredSingleLineTextField *field() const { return m_field; }
    // The callback is taken out before it is called, so a second trigger, such as Enter followed
    // by a click on the button, has no effect.
    void finish(std::optional<QString> result)
    {
        if (!m_done) return;
        auto done = std::move(m_done);
        m_done = nullptr;
        done(std::move(result));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, ThemeUtil::containerColor());
    }

private:
    void refresh()
    {
        const bool valid = ChapterSplitRenameDialog::isValid(m_field->text());
        m_error->setVisible(!valid);
        m_ok->setOnPressed(valid ? std::function<void()>([this] { confirm(); }) : std::function<void()>());
    }
    void confirm()
    {
        // Enter reaches this without going through the button, so the check is repeated here.
        if (!ChapterSplitRenameDialog::isValid(m_field->text())) return;
        finish(ChapterSplitEngine::trimmed(m_field->text()));
    }

    std::function<void(std::optional<QString>)> m_done;
    CenteredSingleLineTextField *m_field = nullptr;
    QLabel *m_error = nullptr;
    ChapterSplitAction *m_ok = nullptr;
};

} // namespace

QCoro::Task<std::optional<QString>> ChapterSplitRenameDialog::show(QString title)
{
    // The tag comes from the current time in milliseconds, so dialogs opened at different moments
    // can be dismissed separately.
    const QString tag = QStringLiteral("chapter-split-rename-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    core::Completer<std::optional<QString>> answer;
    // Starts without a value, so dismissing with back, which does not pass through the form,
    // counts as a cancel.
    auto result = std::make_shared<std::optional<QString>>();
    DialogOptions options;
    options.tag = tag;
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    options.backDismiss = true;
    options.builder = [title, tag, result](const DialogHandle &) -> QWidget * {
        auto *content = new RenameContent(title, [tag, result](std::optional<QString> value) {
            *result = std::move(value);
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("ChapterSplitRenameDialog.close"));
        });
        QWidget *window = QApplication::activeWindow();
        // At most 400 wide, with 40 pixels left over in a narrow window: 360 gives 320. The
        // assumed 440 yields the full 400.
        const int width = std::min(400, (window ? window->width() : 440) - 40);
        content->setFixedWidth(width);
        // Comes after the width is fixed, so that the height is fitted to it.
        content->adjustSize();
        return content;
    };
    // Completing on dismissal covers confirm, cancel and back alike, so the awaiting caller
    // resumes in each case.
    options.onDismiss = [answer, result]() mutable { answer.complete(*result); };
    DialogLayer::show(std::move(options));
    co_return co_await answer;
}
