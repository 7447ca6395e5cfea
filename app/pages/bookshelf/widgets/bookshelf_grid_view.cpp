/*
 * Paints a scrolling grid of book and group cards and turns pointer positions back into cells. A
 * paint goes from the cells its region touches to paintCell and on to paintCard, which copies a
 * kept picture or draws a new one; overlay, decoration and caption are painted over or under the
 * card afresh and are not in that picture. The new-book card, when shown, takes cell 0, so cell
 * numbers and item indexes differ by one. The grid's geometry is in content coordinates: the
 * scroll offset is subtracted to paint and added to find a cell.
 */
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"

#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "utils/theme_util.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace {

const QString kBookshelfAddPicture = QStringLiteral(":/assets/images/bookshelf/bookshelf_list_add.png");
// Room around a card's picture for its shadow (it reaches about 4 px past the card).
constexpr double kBookshelfCardMargin = 5;
// Card pictures kept per grid, in KiB: some 250 cards of 130 × 173 at ratio 1.
constexpr int kBookshelfCardBudgetKiB = 24 * 1024;

QString bookshelfItemName(const ShelfItem &item)
{
    // Both kinds of record have a name, so one generic lambda serves books and groups.
    return std::visit([](const auto &record) { return record->name.value(); }, item);
}

} // namespace

BookshelfGridView::BookshelfGridView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Insertions give their cost in KiB too; past this total QCache drops the least recently used
    // pictures.
    m_cards.setMaxCost(kBookshelfCardBudgetKiB);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
}

void BookshelfGridView::setCellStyle(CellStyle style)
{
    m_style = std::move(style);
    // Only setHoveredCell sets the hand, when the hovered cell changes; a style without it must
    // take away one already showing.
    if (!m_style.handCursor) viewport()->setCursor(Qt::ArrowCursor);
    viewport()->update();
}

void BookshelfGridView::setVacantCell(int cell)
{
    if (cell == m_vacant) return;
    m_vacant = cell;
    viewport()->update();
}

void BookshelfGridView::setItems(QList<ShelfItem> items, bool showCreateCard)
{
    // The kept card pictures stay: they are found by what they show, so unchanged items reuse
    // theirs.
    m_items = std::move(items);
    m_createCard = showCreateCard;
    // A shorter list can leave the hovered cell past the end.
    if (m_hovered >= cellCount()) m_hovered = -1;
    updateScrollRange();
    viewport()->update();
}

std::optional<ShelfItem> BookshelfGridView::itemOfCell(int cell) const
{
    // With the new-book card, cell 0 gives index -1 and so no item, and cell 1 gives item 0;
    // without it the two numbers are equal.
    const int index = cell - (m_createCard ? 1 : 0);
    if (cell < 0 || index < 0 || index >= m_items.size()) return std::nullopt;
    return m_items[index];
}

QRectF BookshelfGridView::cardRectOfCell(int cell) const
{
    return grid().cardRect(cell).translated(0, -verticalScrollBar()->value());
}

void BookshelfGridView::setHoveredCell(int cell)
{
    // Pointer moves within one cell end here and cause no repaint.
    if (cell == m_hovered) return;
    m_hovered = cell;
    const bool clickable = cell >= 0 && m_style.handCursor;
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

QList<BookshelfGridView::CountRow> BookshelfGridView::countRows(const BookEntity &book)
{
    // The total adds the two counts listed after it: 1200 chapter words and 300 outline words show
    // 1500.
    return {
        {QStringLiteral("分卷: "), book.volumeCount, QStringLiteral("卷")},
        {QStringLiteral("章节: "), book.chapterCount, QStringLiteral("章")},
        {QStringLiteral("大纲: "), book.outlineCount, QStringLiteral("章")},
        {QStringLiteral("总字数: "), book.chapterWordCount + book.outlineWordCount, QString()},
        {QStringLiteral("正文字数: "), book.chapterWordCount, QString()},
        {QStringLiteral("大纲字数: "), book.outlineWordCount, QString()},
    };
}

QString BookshelfGridView::cardKey(const ShelfItem &item)
{
    // The separator keeps neighbouring fields apart: name "ab" with author "c" must not give the
    // same key as "a" with "bc".
    const QChar sep(0x1F);
    const auto coverOf = [&](const BookEntity &book) { return book.cover + sep + book.coverPreset; };
    const QString mark = BookListItemWidget::visibilityLabel(item);
    if (const auto *book = std::get_if<BookEntityPtr>(&item)) {
        const BookEntity &b = **book;
        // The leading letter keeps a book and a group with equal ids from sharing a picture.
        return QStringLiteral("b") + b.id.value() + sep + b.name.value() + sep + b.author + sep + coverOf(b) + sep + mark;
    }
    const GroupEntity &group = *std::get<GroupEntityPtr>(item);
    QString key = QStringLiteral("g") + group.id.value() + sep + mark;
    // A change to the fifth book's cover leaves the key, and so the picture, as it was; an empty
    // group adds nothing here.
    for (int i = 0; i < std::min<int>(4, int(group.bookList.size())); ++i) key += sep + coverOf(*group.bookList[i]);
    return key;
}

int BookshelfGridView::cellAtViewport(QPointF position) const
{
    const BookshelfGrid g = grid();
    // Undoes the scrolling: a pointer at y 50 with 300 scrolled away is looked up at y 350.
    const QPointF content = position + QPointF(0, verticalScrollBar()->value());
    const int cell = g.cellAt(content, cellCount());
    if (cell < 0) return -1;
    // The new-book card has no caption; a book or group's caption belongs to its cell.
    if (!itemOfCell(cell) && !g.cardRect(cell).contains(content)) return -1;
    return cell;
}

void BookshelfGridView::updateScrollRange()
{
    const BookshelfGrid g = grid();
    // Rounded up so the last part of a pixel can be reached: a height of 1000.2 in a viewport of
    // 600 gives the range 0 to 401. Content that fits gives 0 to 0.
    const int content = int(std::ceil(g.contentHeight(cellCount())));
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void BookshelfGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The columns follow from the viewport's width, so a resize can change the content height as
    // well as the page height.
    updateScrollRange();
}

void BookshelfGridView::scrollContentsBy(int, int)
{
    // Nothing is shifted here: paintEvent reads the scroll bar's value itself, so a repaint is
    // enough.
    viewport()->update();
}

void BookshelfGridView::paintCreateCard(QPainter &p, const QRectF &card)
{
    // Decoded (and tinted in dark mode) once per size and appearance, not per paint.
    const bool dark = ThemeUtil::isDarkMode();
    const double ratio = viewport()->devicePixelRatioF();
    // Counted in device pixels to stay sharp: a card of 130 × 173 at ratio 1.5 asks for 195 × 260.
    const QSize pixels(qRound(card.width() * ratio), qRound(card.height() * ratio));
    if (m_createPicture.isNull() || m_createPictureDark != dark || m_createPictureSize != pixels) {
        QImage picture(kBookshelfAddPicture);
        // A picture that does not load leaves the kept fields untouched, so nothing is painted now
        // and the next paint tries again.
        if (picture.isNull()) return;
        picture = picture.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (dark) {
            // Tinted with the disabled-text colour; its transparency keeps the shape.
            QPainter t(&picture);
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(picture.rect(), ThemeUtil::disabledTextColor());
        }
        m_createPicture = QPixmap::fromImage(picture);
        m_createPicture.setDevicePixelRatio(ratio);
        m_createPictureDark = dark;
        m_createPictureSize = pixels;
    }
    // Scaling kept the proportions, so the picture may be smaller than the card one way and is
    // centred.
    const QSizeF fitted = m_createPicture.deviceIndependentSize();
    p.drawPixmap(QPointF(card.center().x() - fitted.width() / 2, card.center().y() - fitted.height() / 2),
                 m_createPicture);
}

void BookshelfGridView::paintOverlay(QPainter &p, const QRectF &card, const BookEntity &book)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(card, m_style.overlayRadius, m_style.overlayRadius);
    // The path is filled, not set as a clip, so the rows of text are not cut at the card's edge.
    p.fillPath(clip, QColor(0, 0, 0, m_style.overlayAlpha));
    const QFont font = ThemeUtil::uiFont(11);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    double y = card.top() + m_style.overlayInset.y();
    for (const CountRow &row : countRows(book)) {
        double x = card.left() + m_style.overlayInset.x();
        // Drawing text at a point takes the baseline, so the ascent is added to the row's top.
        const double baseline = y + metrics.ascent();
        p.setPen(Qt::white);
        p.drawText(QPointF(x, baseline), row.label);
        // Moving on by each piece's width lets label, number and unit form one line in different
        // colours.
        x += metrics.horizontalAdvance(row.label);
        const QString number = QString::number(row.number);
        p.setPen(QColor(0xFF, 0xD0, 0x4A));
        p.drawText(QPointF(x, baseline), number);
        x += metrics.horizontalAdvance(number);
        if (!row.unit.isEmpty()) {
            p.setPen(Qt::white);
            p.drawText(QPointF(x + 1, baseline), row.unit);
        }
        y += metrics.height() + 4;
    }
    p.restore();
}

void BookshelfGridView::paintEvent(QPaintEvent *event)
{
    const QRegion region = event->region();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const BookshelfGrid g = grid();
    const int offset = verticalScrollBar()->value();
    const int count = cellCount();
    const double rowHeight = g.cellHeight() + BookshelfGrid::kRowGap;
    // Only rows in view are visited. With a margin of 20 and rows of 200, an offset of 450 and a
    // viewport of 600 give rows 2 (430 / 200) to 5 (1030 / 200). The lower bound of 0 covers an
    // offset still inside the top margin.
    const int firstRow = std::max(0, int((offset - BookshelfGrid::kVerticalMargin) / rowHeight));
    const int lastRow = int((offset + viewport()->height() - BookshelfGrid::kVerticalMargin) / rowHeight);
    for (int cell = firstRow * g.columns; cell < std::min(count, (lastRow + 1) * g.columns); ++cell) {
        const QRectF card = g.cardRect(cell).translated(0, -offset);
        // Only the cells the paint's region touches (a hover or a cover paints one or two).
        const QRectF cellArea = g.cellRect(cell).translated(0, -offset).united(card).adjusted(
            -kBookshelfCardMargin, -kBookshelfCardMargin, kBookshelfCardMargin, kBookshelfCardMargin);
        if (!region.intersects(cellArea.toAlignedRect())) continue;
        const std::optional<ShelfItem> item = itemOfCell(cell);
        // Below the cell count, only the new-book card has no item.
        if (!item) {
            paintCreateCard(p, card);
            continue;
        }
        // The caption is left out along with the card.
        if (cell == m_vacant) continue;
        paintCell(p, card, g.captionRect(cell).translated(0, -offset), *item, cell == m_hovered);
    }
}

void BookshelfGridView::paintCell(QPainter &p, const QRectF &card, const QRectF &caption, const ShelfItem &item,
                                  bool hovered)
{
    paintCard(p, card, item);
    // Only books have counts, so a hovered group gets no layer.
    if (hovered && m_style.overlay) {
        if (const auto *book = std::get_if<BookEntityPtr>(&item)) paintOverlay(p, card, **book);
    }
    if (m_style.decorate) {
        // Keeps the decoration's painter state away from the caption drawn next.
        p.save();
        m_style.decorate(p, card, item);
        p.restore();
    }
    const QFont captionFont = ThemeUtil::uiFont(m_style.captionSize, QFont::Weight(m_style.captionWeight));
    p.setFont(captionFont);
    // A function, not a stored colour: it is asked at each paint and can follow a change of
    // appearance.
    p.setPen(m_style.captionColor ? m_style.captionColor() : ThemeUtil::titleColor());
    const QString text = m_style.caption ? m_style.caption(item) : bookshelfItemName(item);
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               elidedCaption(text, captionFont, caption.width()));
}

void BookshelfGridView::paintCard(QPainter &p, const QRectF &card, const ShelfItem &item)
{
    // The cover may be ready long after this paint. The guarded pointer turns null once the
    // viewport is deleted, and the callback tests it before touching the members.
    QPointer<QWidget> view(viewport());
    const QString base = cardKey(item);
    // A cover that was still being decoded is ready: its card is drawn again.
    const std::function<void()> coverReady = [this, view, base] {
        if (!view) return;
        // The picture being drawn is not in the cache yet, so the removal below cannot reach it;
        // the flag stops it from being inserted.
        if (m_drawingCard) m_drawnCardStale = true;
        // Matches this card's pictures at whatever size, ratio and appearance. keys() returns a
        // list of its own, so entries can be removed inside the loop.
        const QString prefix = base + QLatin1Char('|');
        for (const QString &key : m_cards.keys())
            if (key.startsWith(prefix)) m_cards.remove(key);
        view->update();
    };
    const QTransform transform = p.transform();
    if (transform.type() > QTransform::TxTranslate) {
        // Scaled or turned: drawn as it is, no picture fits.
        BookListItemWidget(item).paint(p, card, coverReady);
        return;
    }
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPointF margin(kBookshelfCardMargin, kBookshelfCardMargin);
    // The picture lands on whole device pixels; the card keeps its place within the pixel.
    const QPointF origin = transform.map(card.topLeft() - margin) * ratio;
    // Floor, not truncation, keeps the fraction from 0 up to 1 for cards scrolled above the top as
    // well: -3.25 gives -4 and 0.75.
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF fraction = origin - whole;
    // The fraction is kept in sixteenths, so tiny differences in arithmetic share a picture: 0.95
    // is stored as 15.
    const QString key = base + QStringLiteral("|%1x%2|%3,%4|%5|%6")
                                   .arg(card.width())
                                   .arg(card.height())
                                   .arg(qRound(fraction.x() * 16))
                                   .arg(qRound(fraction.y() * 16))
                                   .arg(ratio)
                                   .arg(ThemeUtil::isDarkMode() ? 1 : 0);
    // Back from device pixels to the painter's coordinates, so that the copy needs no resampling.
    const QPointF at = transform.inverted().map(whole / ratio);
    if (const QPixmap *picture = m_cards.object(key)) {
        p.drawPixmap(at, *picture);
        return;
    }
    if (const auto *book = std::get_if<BookEntityPtr>(&item)) {
        // Its cover still being decoded, a book card is only its placeholder and hidden
        // mark: drawn whole (title, shadow and all) once, when the cover is there.
        const QSize coverPixels(std::max(1, qRound(card.width() * ratio)), std::max(1, qRound(card.height() * ratio)));
        const int radius = qRound(BookListItemWidget::kRadius * ratio);
        // Until the cover arrives each paint comes through here again, since the placeholder is
        // not put into m_cards.
        if (BookCoverImageCache::instance().cover((*book)->cover, (*book)->coverPreset, coverPixels, coverReady, radius)
                .isNull()) {
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::imagePlaceholderColor());
            if (ThemeUtil::isDarkMode()) p.setOpacity(BookListItemWidget::kDarkOpacity);
            p.drawRoundedRect(card, BookListItemWidget::kRadius, BookListItemWidget::kRadius);
            // A hidden book says so even while its cover is on its way (a slow address).
            BookListItemWidget::paintVisibilityMark(p, card, BookListItemWidget::visibilityLabel(item));
            p.restore();
            return;
        }
    }
    // The extra pixel leaves room for the shift by the fraction: a card of 130 × 173 at ratio 1
    // gets 141 × 184 pixels, which costs 101 KiB.
    const QSize pixels(int(std::ceil((card.width() + 2 * kBookshelfCardMargin) * ratio)) + 1,
                       int(std::ceil((card.height() + 2 * kBookshelfCardMargin) * ratio)) + 1);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Both flags must be set before painting, because coverReady may already run during it.
    m_drawingCard = true;
    m_drawnCardStale = false;
    {
        // The block ends this painter before the image is moved into a pixmap.
        QPainter q(&image);
        q.setRenderHints(p.renderHints());
        // Puts back the fraction that floor took off. At ratio 1.5 a card at x 20.3 has its margin
        // start at device pixel 22.95: the picture goes to 22 / 1.5 = 14.67, the card sits 0.95 /
        // 1.5 + 5 = 5.63 inside it, and the sum is 20.3 again.
        BookListItemWidget(item).paint(q, QRectF(fraction / ratio + margin, card.size()), coverReady);
    }
    m_drawingCard = false;
    ++m_cardsDrawn;
    QPixmap picture = QPixmap::fromImage(std::move(image));
    p.drawPixmap(at, picture);
    // A stale picture was still shown above, but is not kept, so the next paint draws the card
    // anew.
    if (!m_drawnCardStale) {
        const int cost = std::max(1, int(qint64(pixels.width()) * pixels.height() * 4 / 1024));
        // The cache takes ownership and may delete the pixmap at once if it costs more than the
        // whole budget; the local picture is moved from, so it had to be drawn before.
        m_cards.insert(key, new QPixmap(std::move(picture)), cost);
    }
}

QString BookshelfGridView::elidedCaption(const QString &text, const QFont &font, double width)
{
    const QString of = font.key() + QLatin1Char('|') + QString::number(width);
    // The table serves one font and width at a time. The limit stops old names from piling up: 20
    // cells allow 256 entries, 100 cells allow 400.
    if (of != m_captionsFor || m_captions.size() > 4 * std::max(64, cellCount())) {
        m_captions.clear();
        m_captionsFor = of;
    }
    const auto found = m_captions.constFind(text);
    if (found != m_captions.constEnd()) return *found;
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
    m_captions.insert(text, shown);
    return shown;
}

void BookshelfGridView::mouseMoveEvent(QMouseEvent *event)
{
    // Between cells this passes -1, which ends the hover.
    setHoveredCell(cellAtViewport(event->position()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void BookshelfGridView::leaveEvent(QEvent *event)
{
    setHoveredCell(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void BookshelfGridView::mouseReleaseEvent(QMouseEvent *event)
{
    const int cell = cellAtViewport(event->position());
    if (cell < 0) return;
    // A copy, so the callback may replace the grid's items while it still uses this one.
    const std::optional<ShelfItem> item = itemOfCell(cell);
    if (event->button() == Qt::LeftButton) {
        if (!item) {
            if (onCreateBook) onCreateBook();
        } else if (onTap) {
            onTap(*item);
        }
    } else if (event->button() == Qt::RightButton && item && onSecondaryTap) {
        onSecondaryTap(*item, window()->mapFromGlobal(event->globalPosition().toPoint()));
    }
}
