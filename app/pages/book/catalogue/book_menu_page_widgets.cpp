/*
 * Draws and drives the shared parts of a side page: a header, a scrolling list, an optional footer
 * and the wiring to the controller. The list stores no rows; it asks the subclass for rowCount,
 * turns the scroll value into row bands for painting, and runs the same arithmetic backwards to
 * find the row under the pointer. A subclass therefore has to call refresh when its row count
 * changes, since the scroll range and hover row depend on it. Colours are fetched again at each
 * paint, so a repaint is enough to follow a theme change. The page view subscribes first and opens
 * the controller last.
 */
#include "pages/book/catalogue/book_menu_page_widgets.h"

#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/book_menu_page_logic.h"
#include "pages/book/catalogue/time/book_menu_time_util.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kBookMenuPageIconSize = 16;
constexpr int kBookMenuPageCheckSize = 14;

} // namespace

BookMenuPageStyle BookMenuPageStyle::current()
{
    BookMenuPageStyle style;
    style.title = ThemeUtil::titleColor();
    style.disabled = ThemeUtil::disabledTextColor();
    style.container = ThemeUtil::containerColor();
    style.brand = QColor::fromRgba(0xFF0099FF);
    if (Get::isRegistered<EditorConfigLogic>()) {
        const EditorThemePalette &palette = Get::find<EditorConfigLogic>()->editorThemePalette();
        style.hover = palette.hoverColor();
        style.divider = palette.dividerColor();
        style.secondary = palette.secondaryTextColor();
    } else {
        // Both fallbacks are translucent and tint what lies beneath: white at 20 of 255, about 8%,
        // in dark mode, and black at 13 of 255, about 5%, in light mode.
        style.hover = ThemeUtil::isDarkMode() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13);
        style.divider = ThemeUtil::containerSeparatorColor();
        style.secondary = ThemeUtil::mutedTextColor();
    }
    return style;
}

// ---- pill button ---------------------------------------------------------------------------

BookMenuPillButton::BookMenuPillButton(QString text, Look look, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_look(look), m_onClick(std::move(onClick))
{
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but clicking it does not take the keyboard focus from another
    // widget.
    setFocusPolicy(Qt::TabFocus);
    // The label is only painted, so assistive tools get the text from here.
    setAccessibleName(m_text);
}

void BookMenuPillButton::setLook(Look look)
{
    if (look == m_look) return;
    m_look = look;
    update();
}

void BookMenuPillButton::click()
{
    if (m_onClick) {
        // The action may discard the page that holds this button: run a copy.
        const std::function<void()> run = m_onClick;
        // The action may have destroyed this button, so no member may be used after this call;
        // both event handlers also end once click() returns.
        run();
    }
}

void BookMenuPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const BookMenuPageStyle style = BookMenuPageStyle::current();
    // The half-pixel inset turns 44 by 24 into 43 by 23, so the 1 px outline, centred on the edge,
    // falls on whole pixels and is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor label = style.title;
    switch (m_look) {
    case Look::done:
        p.setPen(Qt::NoPen);
        p.setBrush(style.title);
        label = style.container;
        break;
    case Look::accent:
        p.setPen(Qt::NoPen);
        p.setBrush(style.brand);
        label = Qt::white;
        break;
    case Look::outline:
        p.setPen(QPen(style.divider, 1));
        p.setBrush(Qt::NoBrush);
        break;
    }
    // A radius of 12 is more than half the 23 px height, so the ends come out fully round.
    p.drawRoundedRect(box, 12, 12);
    p.setPen(label);
    p.setFont(ThemeUtil::uiFont(12));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void BookMenuPillButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

void BookMenuPillButton::keyPressEvent(QKeyEvent *event)
{
    // Return is the main key and Enter the one on the keypad. Other keys go to the base class,
    // which passes them on to the parent.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- header --------------------------------------------------------------------------------

BookMenuPageHeader::BookMenuPageHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BookMenuPageHeader"));
    setFixedHeight(kHeight);
    m_row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the controls off the divider, which paintEvent draws in the
    // header's last pixel row.
    m_row->setContentsMargins(12, 0, 12, 1);
    m_row->setSpacing(8);
}

void BookMenuPageHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), BookMenuPageStyle::current().divider);
}

BookMenuPageHint::BookMenuPageHint(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The small minimum lets the hint give way to the controls beside it in a narrow header; the
    // tooltip still holds the full text.
    setMinimumWidth(20);
    setToolTip(m_text);
    setAccessibleName(m_text);
}

void BookMenuPageHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(ThemeUtil::uiFont(10));
    p.setPen(BookMenuPageStyle::current().secondary);
    // The text is cut at each paint to the current width, so a resize needs no extra work.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

// ---- list ----------------------------------------------------------------------------------

BookMenuPageList::BookMenuPageList(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(true);
    // Pointer events arrive at the viewport, and without tracking they would come only while a
    // button is held, leaving no hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kRowHeight);
}

void BookMenuPageList::refresh()
{
    const int extent = rowCount() * kRowHeight;
    QScrollBar *bar = verticalScrollBar();
    // With 100 rows and a 600 px viewport the range is 0 to 4400; with 4 rows it is 0 to 0. Qt
    // pulls the current value into the new range, so a shortened list cannot stay scrolled past
    // its end.
    bar->setRange(0, std::max(0, extent - viewport()->height()));
    bar->setPageStep(std::max(1, viewport()->height()));
    if (m_hoverRow >= rowCount()) m_hoverRow = -1;
    viewport()->update();
}

int BookMenuPageList::offset() const
{
    return verticalScrollBar()->value();
}

int BookMenuPageList::rowAtPoint(QPoint viewportPoint) const
{
    const int y = offset() + viewportPoint.y();
    // Integer division rounds toward zero, so without this check a point at -10 would count as row
    // 0. At offset 120, a point at y 40 gives 160 / 50, row 3.
    if (viewportPoint.y() < 0 || y < 0) return -1;
    const int row = y / kRowHeight;
    return row < rowCount() ? row : -1;
}

QRect BookMenuPageList::rowRect(int index) const
{
    // The empty rectangle matters to setHoverRow: updating it repaints nothing, so -1 can be
    // passed as the old or new row.
    if (index < 0 || index >= rowCount()) return {};
    return QRect(0, index * kRowHeight - offset(), viewport()->width(), kRowHeight);
}

void BookMenuPageList::setHoverRow(int row)
{
    if (row == m_hoverRow) return;
    const int before = m_hoverRow;
    m_hoverRow = row;
    viewport()->update(rowRect(before));
    viewport()->update(rowRect(row));
}

void BookMenuPageList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const BookMenuPageStyle style = BookMenuPageStyle::current();
    m_lastPaintedRows = 0;
    const int count = rowCount();
    const int height = viewport()->height();
    // At offset 120 the loop starts at row 2, whose top is -20 and which is partly visible. In a
    // 600 px viewport it ends after row 14 at 580, so 13 rows are drawn.
    for (int i = std::max(0, offset() / kRowHeight); i < count; ++i) {
        const QRect box = rowRect(i);
        if (box.top() >= height) break;
        // One painter serves the rows and the overlay, so a pen, font or transform changed in
        // paintRow carries over to what is painted next.
        paintRow(p, box, i, i == m_hoverRow, style);
        ++m_lastPaintedRows;
    }
    paintOverlay(p, style);
}

void BookMenuPageList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport height, so it is worked out again.
    refresh();
}

void BookMenuPageList::mousePressEvent(QMouseEvent *event)
{
    m_pressRow = rowAtPoint(event->position().toPoint());
    QAbstractScrollArea::mousePressEvent(event);
}

void BookMenuPageList::mouseMoveEvent(QMouseEvent *event)
{
    setHoverRow(rowAtPoint(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void BookMenuPageList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int row = rowAtPoint(pos);
    const int pressed = m_pressRow;
    m_pressRow = -1;
    // The test for row >= 0 is needed because a press and release below the last row both give -1
    // and would match.
    if (row >= 0 && row == pressed && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        clickRow(row, pos - rowRect(row).topLeft(), event->button(), event->globalPosition().toPoint());
    // The base handler still runs on this list, so clickRow must not delete it directly.
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void BookMenuPageList::leaveEvent(QEvent *event)
{
    setHoverRow(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void BookMenuPageList::clickRow(int, QPoint, Qt::MouseButton, QPoint) {}

void BookMenuPageList::paintArrow(QPainter &p, const QRect &box, bool expanded, const BookMenuPageStyle &style)
{
    // The icon's centre is 8 + 8 = 16 px below the row's top, level with the title line, which
    // paintLines centres at 5 + 11.
    const QRectF icon(box.left() + 15, box.top() + 8, kBookMenuPageIconSize, kBookMenuPageIconSize);
    SvgAssetWidget::paint(p, icon,
                          expanded ? QStringLiteral("assets/svgs/arrow_bottom.svg")
                                   : QStringLiteral("assets/svgs/arrow_right.svg"),
                          kBookMenuPageIconSize, expanded ? style.brand : style.title);
}

void BookMenuPageList::paintLines(QPainter &p, const QRect &box, int textLeft, int textRight, const QString &title,
                                  const QString &second, const BookMenuPageStyle &style, bool boldTitle,
                                  const QString &kind, int secondSize)
{
    const int width = std::max(0, textRight - textLeft);
    const QFont titleFont = ThemeUtil::uiFont(14, boldTitle ? QFont::DemiBold : QFont::Normal);
    const QFont kindFont = ThemeUtil::uiFont(10);
    const QFontMetrics kindMetrics(kindFont);
    // Room for the kind is reserved before the title is cut. With a width of 200 and a kind 20 px
    // wide, 26 is set aside, the title gets at most 174, and the kind starts at 180 and ends at
    // 200.
    const int kindWidth = kind.isEmpty() ? 0 : kindMetrics.horizontalAdvance(kind) + 6;
    p.setFont(titleFont);
    p.setPen(style.title);
    const QString shown = p.fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, width - kindWidth));
    const QRect titleBox(textLeft, box.top() + 5, width, 22);
    p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!kind.isEmpty()) {
        // Measured while the title font is still set on the painter; after the switch to the kind
        // font the width would be wrong.
        const int titleWidth = p.fontMetrics().horizontalAdvance(shown);
        p.setFont(kindFont);
        p.setPen(style.brand);
        p.drawText(QRect(textLeft + titleWidth + 6, titleBox.top(), kindWidth, titleBox.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, kind);
    }
    const QFont secondFont = ThemeUtil::uiFont(secondSize);
    p.setFont(secondFont);
    p.setPen(style.secondary);
    p.drawText(QRect(textLeft, box.top() + 27, width, 18), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(secondFont).elidedText(second, Qt::ElideRight, width));
}

void BookMenuPageList::paintTrailingIcon(QPainter &p, const QRect &box, const QString &icon, const QColor &color)
{
    // QRect::right() is one less than the true edge, hence the + 1: a box 300 px wide from 0 has
    // right() 299, and the area starts at 256.
    const QRectF area(box.right() + 1 - kTrailingWidth, box.top(), kTrailingWidth, box.height());
    SvgAssetWidget::paint(p, area, icon, kBookMenuPageCheckSize, color);
}

// ---- a page --------------------------------------------------------------------------------

BookMenuPageView::BookMenuPageView(std::shared_ptr<BookMenuPageLogic> logic, QWidget *parent)
    : QWidget(parent), m_pageLogic(std::move(logic))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new BookMenuPageHeader(this);
    m_column->addWidget(m_header);
}

BookMenuPageView::~BookMenuPageView()
{
    // Runs before QWidget deletes the children, so the time subscription's bare list pointer is
    // dropped while the list still exists.
    closePage();
}

// Call it once the subclass has filled the header row, as the done button is appended at the end.
// The controller must not be null.
void BookMenuPageView::finishPage(BookMenuPageList *list, QWidget *footer, std::function<void()> onChange)
{
    std::weak_ptr<BookMenuPageLogic> weak = m_pageLogic;
    m_done = new BookMenuPillButton(QStringLiteral("完成"), BookMenuPillButton::Look::done,
                                    [weak] {
                                        if (auto logic = weak.lock()) logic->finish();
                                    },
                                    m_header);
    m_header->row()->addWidget(m_done);
    // The stretch of 1 gives the list the spare height, while the footer keeps its own.
    m_column->addWidget(list, 1);
    if (footer) m_column->addWidget(footer);
    m_subscription = m_pageLogic->changes().listen(std::move(onChange));
    // A new time format leaves the row count alone, so a repaint without refresh is enough.
    m_timeSubscription = BookMenuTimeUtil::changes().listen([list] { list->viewport()->update(); });
    if (Get::isRegistered<EditorConfigLogic>())
        connect(Get::find<EditorConfigLogic>().get(), &EditorConfigLogic::changed, this, [this] { update(); });
    // Opened after the subscriptions, so a notification sent while opening already reaches
    // onChange.
    m_pageLogic->open();
}

void BookMenuPageView::closePage()
{
    // Cancelled before the controller closes, so its onClose cannot call back into a view that may
    // be in its destructor. Calling this again is expected, as the destructor does so after an
    // explicit close; the controller then returns at its closed flag.
    m_subscription.cancel();
    m_timeSubscription.cancel();
    m_pageLogic->close();
}
