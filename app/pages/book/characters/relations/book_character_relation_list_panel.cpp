/*
 * Shows the relations between a book's characters and a searchable character selector, both drawn
 * as painted rows instead of one widget for each row. The shared row list knows only a count and a
 * set of delegate functions: it measures rows from the top down, places them, finds the row under
 * the mouse and passes taps on. The relation panel and the selector answer those functions from
 * their own data, so that data has to match the row count the list was last given. Changes come in
 * through setParams() or the search field and end in setRowCount(), which makes the list measure
 * and paint anew.
 */
#include "pages/book/characters/relations/book_character_relation_list_panel.h"

#include "core/clock.h"
#include "utils/character/character_highlight_index.h"
#include "utils/theme_util.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/custom_popover_menu.h"
#include "widget/mouse_hover.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QColor accentColor() { return QColor(0x00, 0x99, 0xFF); }

// HexArgb writes #AARRGGBB, which style sheets read with the alpha first, so translucent colours
// keep their transparency.
QString colourCss(const QColor &c) { return c.name(QColor::HexArgb); }

// The colour is written into the style sheet here, so the label keeps the theme colour that was
// current when it was built.
QLabel *themedLabel(const QString &text, int px, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Character names go through these labels: shown as typed.
    PlainTextLabel::makePlain(label);
    label->setText(text);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(colourCss(colour)));
    return label;
}

// A two-way arrow between the names of a relation item.
void paintTwoWayArrow(QPainter &p, const QRectF &box, const QColor &colour)
{
    // For a 16 px box the lines run from x 2 to 14, 2.5 px above and below the centre. Each line
    // gets one barb on its outer side, the upper at the right end and the lower at the left, so
    // the two heads never touch. save() and restore() keep the caller's pen.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double l = box.left() + 2, r = box.right() - 2;
    const double y1 = box.center().y() - 2.5, y2 = box.center().y() + 2.5;
    p.drawLine(QPointF(l, y1), QPointF(r, y1));
    p.drawLine(QPointF(r - 3, y1 - 3), QPointF(r, y1));
    p.drawLine(QPointF(l, y2), QPointF(r, y2));
    p.drawLine(QPointF(l + 3, y2 + 3), QPointF(l, y2));
    p.restore();
}

} // namespace

// ---- link -------------------------------------------------------------------------------

CharacterLinkButton::CharacterLinkButton(Params params, QWidget *parent) : QAbstractButton(parent), m_params(std::move(params))
{
    // Measuring and painting use m_params.text; the button's own text, object name and accessible
    // name only let the link be found and read out.
    setText(m_params.text);
    setObjectName(m_params.text);
    setAccessibleName(m_params.text);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        const auto callback = m_params.onTap; // the tap may rebuild the owner
        if (callback) callback();
    });
}

// Disabled wins over hover, and hover over the normal colour. The colour functions are called at
// each paint, so their current result is what shows.
QColor CharacterLinkButton::currentColor() const
{
    if (!isEnabled()) return ThemeUtil::placeholderColor();
    if (m_hovering) return m_params.hoverColor ? m_params.hoverColor() : ThemeUtil::titleColor();
    return m_params.color ? m_params.color() : accentColor();
}

// A text 48 px wide with a 14 px icon asks for 48 + 2 + 14 + 3 = 67 px. The height is the taller
// of font and icon plus 4.
QSize CharacterLinkButton::sizeHint() const
{
    const QFontMetrics metrics(ThemeUtil::uiFont(m_params.pixelSize, m_params.weight));
    int width = metrics.horizontalAdvance(m_params.text) + 2;
    if (!m_params.icon.isEmpty()) width += m_params.iconSize + 3;
    return {width, std::max(metrics.height(), m_params.icon.isEmpty() ? 0 : m_params.iconSize) + 4};
}

void CharacterLinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = currentColor();
    QRect textRect = rect();
    if (!m_params.icon.isEmpty()) {
        const QRectF iconBox(0, (height() - m_params.iconSize) / 2.0, m_params.iconSize, m_params.iconSize);
        SvgAssetWidget::paint(p, iconBox, m_params.icon, m_params.iconSize, colour);
        // The same 3 px gap that sizeHint() adds; if the two differ, the text is cut off or leaves
        // a hole at the right.
        textRect.setLeft(m_params.iconSize + 3);
    }
    p.setFont(ThemeUtil::uiFont(m_params.pixelSize, m_params.weight));
    p.setPen(colour);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_params.text);
}

void CharacterLinkButton::enterEvent(QEnterEvent *event)
{
    // The colour is chosen while painting, so a change of the hover flag shows only after
    // update().
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CharacterLinkButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CharacterLinkButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}

// ---- painted rows ---------------------------------------------------------------------------

CharacterPaintedRowList::CharacterPaintedRowList(Delegate delegate, QWidget *parent)
    : QAbstractScrollArea(parent), m_delegate(std::move(delegate))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and rows would not light up
    // under a passing mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea{background:transparent}"));
    thinScrollBar(this);
    // m_tops holds one entry more than there are rows, the last being the content's end. An empty
    // list is therefore a single 0.
    m_tops = {0};
}

void CharacterPaintedRowList::thinScrollBar(QAbstractScrollArea *area)
{
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { width: 4px; background: transparent; margin: 2px 0; border: none; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
}

// Also the way to say that the rows changed: a call with the same count still drops the hover and
// asks the delegate for the heights again.
void CharacterPaintedRowList::setRowCount(int count)
{
    m_count = count;
    m_hovered = -1;
    relayout();
    viewport()->update();
}

void CharacterPaintedRowList::relayout()
{
    // Measuring a row may lay out its texts: a hidden list waits until it shows, at the
    // width it shows at, rather than measuring every row at whatever width it has now.
    m_stale = true;
    if (!isVisible()) return;
    ensureLaidOut();
}

void CharacterPaintedRowList::ensureLaidOut() const
{
    if (!m_stale) return;
    // Layout is put off until something needs it, and those callers include const methods such as
    // rowAt() and rowRect(), hence the cast.
    auto *self = const_cast<CharacterPaintedRowList *>(this);
    // Cleared before measuring, not after: setting the scroll range can show the scroll bar and
    // narrow the viewport, which comes back through resizeEvent() to relayout() and needs the flag
    // for itself.
    self->m_stale = false;
    // A height of -1 marks a row not yet measured. Rows are measured strictly in order, so those
    // below index m_measured have real heights and the rest do not.
    self->m_heights.fill(-1, m_count);
    self->m_measured = 0;
    self->m_measuredHeight = 0;
    // The rows in sight (and a screen more) now; the rest a few at a time after, so a long
    // list shows at once. Until measured, a row counts as high as the average so far.
    self->measureUntil(verticalScrollBar()->value() + 2 * std::max(1, viewport()->height()));
}

// Measures on from the first unmeasured row until one starts below contentY. With rows of 58 px
// and a 1 px separator, contentY 600 measures 11 rows: the eleventh starts at 590, the next would
// start at 649.
void CharacterPaintedRowList::measureUntil(int contentY)
{
    // This top is exact only because all rows above it are measured and placed; so every batch of
    // measureNext() must be followed by placeRows().
    int y = m_measured > 0 ? m_tops.value(m_measured) : 0;
    while (m_measured < m_count && y <= contentY) {
        measureNext();
        // measureNext() has already moved m_measured on, so the row just measured is one before
        // it. The last row has no separator.
        y += m_heights[m_measured - 1] + (m_measured < m_count ? 1 : 0);
    }
    placeRows();
}

// Needs m_measured < m_count, which each caller checks first. The running sum of heights serves
// the average in placeRows().
void CharacterPaintedRowList::measureNext()
{
    const int height = m_delegate.height(m_measured, viewport()->width());
    m_heights[m_measured++] = height;
    m_measuredHeight += height;
}

void CharacterPaintedRowList::placeRows()
{
    // Of five rows, three are measured at 58, 72 and 80: the estimate is 210 / 3 = 70, the tops
    // are 0, 59, 132, 213 and 284, and the content ends at 354. The scroll bar thus has a usable
    // range before the measuring is done, and it is corrected with each batch.
    const int estimate = m_measured > 0 ? int(m_measuredHeight / m_measured) : 0;
    m_tops.resize(m_count + 1);
    int y = 0;
    for (int row = 0; row < m_count; ++row) {
        m_tops[row] = y;
        y += (row < m_measured ? m_heights[row] : estimate) + (row + 1 < m_count ? 1 : 0);
    }
    m_tops[m_count] = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, y - viewport()->height()));
    // m_measuring keeps a single pass waiting however often rows are placed meanwhile. The pass
    // ends in placeRows(), which posts the next one while rows remain.
    if (m_measured < m_count && !m_measuring) {
        m_measuring = true;
        core::Scheduler::instance().post([this] { measureMore(); }, this);
    }
}

void CharacterPaintedRowList::measureMore()
{
    m_measuring = false;
    // The flag is cleared before this return: if the layout went stale while the pass waited, the
    // next ensureLaidOut() starts from row 0 and must be able to post a new pass.
    if (m_stale || m_measured >= m_count) return;
    // About a frame's share at a time: rows below the ones in sight, so nothing shown moves.
    QElapsedTimer clock;
    clock.start();
    while (m_measured < m_count && clock.elapsed() < 4) {
        // The clock is read once per 16 rows to keep its cost small, so a pass can run past its 4
        // ms by the rest of one such group.
        for (int n = 0; n < 16 && m_measured < m_count; ++n) measureNext();
    }
    placeRows();
}

// Takes a viewport point and returns -1 above the first row, below the last one or for an empty
// list. A separator belongs to the row above it: with tops 0 and 59, y 58 gives row 0 and y 59
// gives row 1.
int CharacterPaintedRowList::rowAt(QPoint point) const
{
    ensureLaidOut();
    const int y = point.y() + verticalScrollBar()->value();
    const_cast<CharacterPaintedRowList *>(this)->measureThrough(y);
    if (y < 0 || m_count == 0 || y >= m_tops.last()) return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return int(it - m_tops.begin()) - 1;
}

void CharacterPaintedRowList::measureThrough(int contentY)
{
    // A place below the measured rows (a scroll bar dragged far, a row asked for): measure
    // up to it now, so what is shown and hit there is exact.
    if (m_measured < m_count && contentY >= m_tops.value(m_measured)) measureUntil(contentY);
}

// The row in viewport coordinates, without its separator. Between tops 59 and 132 the row is 72 px
// high, as the pixel at 131 is the separator. A row outside the list gives an empty rectangle.
QRect CharacterPaintedRowList::rowRect(int row) const
{
    if (row < 0 || row >= m_count) return {};
    ensureLaidOut();
    if (row >= m_measured) {
        auto *self = const_cast<CharacterPaintedRowList *>(this);
        while (self->m_measured <= row) self->measureNext();
        self->placeRows();
    }
    // The scroll value is read only after measuring, since a new range can clamp it.
    const int top = m_tops[row] - verticalScrollBar()->value();
    const int bottom = m_tops[row + 1] - (row + 1 < m_count ? 1 : 0);
    return QRect(0, top, viewport()->width(), bottom - m_tops[row]);
}

// Without an enabled function every row in range can be used. The range test also turns away the
// -1 of rowAt(), so the tap functions get valid rows only.
bool CharacterPaintedRowList::rowEnabled(int row) const
{
    return row >= 0 && row < m_count && (!m_delegate.enabled || m_delegate.enabled(row));
}

void CharacterPaintedRowList::setHovered(int row)
{
    // A disabled row counts as no row: it gets neither the hover background nor the hand cursor.
    if (!rowEnabled(row)) row = -1;
    if (row == m_hovered) return;
    m_hovered = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void CharacterPaintedRowList::paintEvent(QPaintEvent *)
{
    ensureLaidOut();
    // Rows in sight are measured before the loop; measuring one halfway through would move rows
    // that are already drawn.
    measureThrough(verticalScrollBar()->value() + viewport()->height());
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QRect visible = viewport()->rect();
    for (int row = 0; row < m_count; ++row) {
        const QRect r = rowRect(row);
        if (r.bottom() < visible.top()) continue;
        // Stopping here is more than a saving: rowRect() measures any row it is asked for, so
        // going on would measure the whole list in one paint.
        if (r.top() > visible.bottom()) break;
        m_delegate.paint(p, r, row, row == m_hovered);
        // bottom() is the row's own last pixel line, so the separator lies one below it, in the
        // pixel that placeRows() left free.
        if (row + 1 < m_count) p.fillRect(QRect(0, r.bottom() + 1, r.width(), 1), ThemeUtil::containerSeparatorColor());
    }
}

void CharacterPaintedRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Heights depend on the width, as texts wrap differently, so all measurements are dropped
    // after a resize.
    relayout();
}

void CharacterPaintedRowList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Catches up on the layout that relayout() put off while the list was hidden.
    if (m_stale) relayout();
}

void CharacterPaintedRowList::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CharacterPaintedRowList::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// Rows are drawn at places worked out from the scroll value and there are no child widgets to
// move, so a repaint is enough.
void CharacterPaintedRowList::scrollContentsBy(int, int) { viewport()->update(); }

// The row under the point of release counts. Nothing of the list is used after a tap function has
// run, because it may have given the list other rows.
void CharacterPaintedRowList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (!rowEnabled(row)) return;
    if (event->button() == Qt::LeftButton && m_delegate.onTap) {
        const auto tap = m_delegate.onTap; // the tap may replace the list
        tap(row);
    } else if (event->button() == Qt::RightButton && m_delegate.onSecondaryTap) {
        const auto tap = m_delegate.onSecondaryTap;
        QWidget *top = window();
        // The point is turned into window coordinates, the form in which openMenu() hands it on to
        // the menu.
        tap(row, viewport()->mapTo(top, event->position().toPoint()));
    }
}

// ---- relation list --------------------------------------------------------------------------

namespace {

// Measuring and painting share these values. Beside the text go 10 px at each edge, 8 px of gap
// and the 18 px chevron, so a row 300 px wide leaves 254 px for text in both.
constexpr int kItemPadV = 10;
constexpr int kItemPadH = 10;
constexpr int kChevron = 18;

TextBlock::Options itemLineOptions(int px, double lineHeight, int maxLines, bool wrap = true)
{
    return {.font = ThemeUtil::uiFont(px), .lineHeight = lineHeight, .maxLines = maxLines, .wrap = wrap};
}

} // namespace

BookCharacterRelationListPanel::BookCharacterRelationListPanel(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 6, 0, 6);
    headerRow->setSpacing(12);
    m_header = themedLabel({}, 14, QFont::Medium, ThemeUtil::titleColor(), header);
    m_header->setObjectName(QStringLiteral("relationListHeader"));
    headerRow->addWidget(m_header, 1);
    m_create = new CharacterLinkButton({.text = QStringLiteral("新增关系"),
                                        .weight = QFont::Medium,
                                        .icon = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                        .onTap = [this] {
                                            // Read at the moment of the tap, so callbacks from a
                                            // later setParams() are the ones used. The copy stays
                                            // whole if the call itself leads to setParams(), which
                                            // replaces m_params.
                                            const auto callback = m_params.onCreate;
                                            if (callback) callback();
                                        }},
                                       header);
    headerRow->addWidget(m_create);
    column->addWidget(header);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("relationFocusStrip"));
    m_strip->setFixedHeight(34);
    m_strip->setAttribute(Qt::WA_StyledBackground);
    QColor stripFill = accentColor();
    stripFill.setAlphaF(0.08);
    // The rule names the strip's object name so that the label and link inside do not take on the
    // background. An alpha of 0.08 comes out as 0x14 of 0xFF.
    m_strip->setStyleSheet(QStringLiteral("#relationFocusStrip{background:%1;border-radius:6px}").arg(colourCss(stripFill)));
    auto *stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(10, 0, 10, 0);
    m_stripText = themedLabel({}, 11, QFont::Normal, ThemeUtil::titleColor(), m_strip);
    // An unwrapped label otherwise demands the width of its whole text, and a long name would push
    // the panel wider.
    m_stripText->setMinimumWidth(1);
    stripRow->addWidget(m_stripText, 1);
    stripRow->addWidget(new CharacterLinkButton({.text = QStringLiteral("显示全部"), .pixelSize = 10, .onTap = [this] {
                                                     const auto callback = m_params.onShowAll;
                                                     if (callback) callback();
                                                 }},
                                                m_strip));
    column->addWidget(m_strip);
    column->addSpacing(6);

    m_list = new CharacterPaintedRowList(
        {.height = [this](int row, int width) { return itemHeight(row, width); },
         .paint = [this](QPainter &p, const QRect &r, int row, bool hovered) { paintItem(p, r, row, hovered); },
         .onTap = [this](int row) {
             const auto callback = m_params.onEdit;
             // Copied before the call, since the callback may lead to a new relation list. A row
             // out of range gives a default relation.
             const BookCharacterRelationEntity relation = m_params.relations.value(row);
             if (callback) callback(relation);
         },
         .onSecondaryTap = [this](int row, QPoint at) { openMenu(row, at); }},
        this);
    m_list->setObjectName(QStringLiteral("relationList"));
    column->addWidget(m_list, 1);
    m_empty = themedLabel({}, 12, QFont::Normal, ThemeUtil::mutedTextColor(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    column->addWidget(m_empty, 1);
    refresh();
}

void BookCharacterRelationListPanel::setParams(Params params)
{
    // The row functions index straight into m_params.relations. With no rows left in the list,
    // none of them can ask for a row that the new, perhaps shorter, relations lack.
    m_list->setRowCount(0);
    QHash<QString, QString> names;
    // If an id occurs twice, the later name wins.
    for (const BookCharacterEntity &c : std::as_const(params.characters)) names.insert(c.id, c.name);
    // The dialog passes the list on every change of its state: rows measured before
    // stay measured while what they show is the same.
    if (names != m_names || !sameRowTexts(m_params.relations, params.relations)) {
        m_heights.clear();
        m_blocks.clear();
    }
    // Replaced only after the comparison above, which needs the old values. The callbacks and the
    // focus are taken over even when the cached rows stay.
    m_params = std::move(params);
    m_names = std::move(names);
    refresh();
}

// Compares just the relation fields that reach itemTexts(); the names are compared separately by
// the caller. Order counts, because the caches are kept by row number: two swapped relations make
// the lists differ.
bool BookCharacterRelationListPanel::sameRowTexts(const QList<BookCharacterRelationEntity> &a,
                                                  const QList<BookCharacterRelationEntity> &b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const BookCharacterRelationEntity &x = a.at(i);
        const BookCharacterRelationEntity &y = b.at(i);
        if (x.characterAId != y.characterAId || x.characterBId != y.characterBId || x.aToBLabel != y.aToBLabel
            || x.bToALabel != y.bToALabel || x.description != y.description)
            return false;
    }
    return true;
}

// A relation may point to a character that is not in the list; it still gets a row, with a fixed
// text in place of the name.
QString BookCharacterRelationListPanel::nameOf(const QString &characterId) const
{
    const auto it = m_names.constFind(characterId);
    return it == m_names.constEnd() ? QStringLiteral("已删除角色") : it.value();
}

QString BookCharacterRelationListPanel::headerText() const
{
    return QStringLiteral("角色关系（%1）").arg(m_params.relations.size());
}

// An empty result means that the list itself is shown. The number of characters is tested before
// the focus: with one character the hint is to create more, and not to add a relation, as
// refresh() hides the create link then.
QString BookCharacterRelationListPanel::emptyText() const
{
    if (!m_params.relations.isEmpty()) return {};
    if (m_params.characters.size() < 2) return QStringLiteral("请先创建至少两个角色");
    if (m_params.focusCharacterId.isEmpty()) return QStringLiteral("暂无角色关系");
    return QStringLiteral("该角色尚未建立关系，点击右上角新增关系");
}

// Readers rely on the positions: 0 is the pair of names, 1 and 2 the directions, and 3 exists only
// with a description. For A and B with the label x one way and none back, this gives "A|B", "A →
// B：x" and "B → A：未填写". The row must be valid.
QStringList BookCharacterRelationListPanel::itemTexts(int row) const
{
    const BookCharacterRelationEntity &r = m_params.relations.at(row);
    const QString a = nameOf(r.characterAId);
    const QString b = nameOf(r.characterBId);
    const auto title = [](const QString &t) { return t.isEmpty() ? QStringLiteral("未填写") : t; };
    QStringList out{a + QStringLiteral("|") + b,
                    a + QStringLiteral(" → ") + b + QStringLiteral("：") + title(r.aToBLabel),
                    b + QStringLiteral(" → ") + a + QStringLiteral("：") + title(r.bToALabel)};
    if (!r.description.isEmpty()) out.append(r.description);
    return out;
}

void BookCharacterRelationListPanel::refresh()
{
    m_header->setText(headerText());
    m_create->setVisible(m_params.characters.size() >= 2);
    const bool focused = !m_params.focusCharacterId.isEmpty();
    m_strip->setVisible(focused);
    if (focused) {
        const QString name = m_names.value(m_params.focusCharacterId);
        m_stripText->setText(
            m_stripText->fontMetrics().elidedText(name + QStringLiteral("的关系"), Qt::ElideRight,
                                                  std::max(40, m_strip->width() - 90)));
    }
    // The rows first: showing or hiding the list may lay it out at once.
    m_list->setRowCount(int(m_params.relations.size()));
    // Exactly one of the message and the list is visible, so either one fills the space below the
    // header.
    const QString empty = emptyText();
    m_empty->setText(empty);
    m_empty->setVisible(!empty.isEmpty());
    m_list->setVisible(empty.isEmpty());
}

// The list forgets its heights at every setRowCount(), but this cache outlives it while texts and
// width are unchanged, so asking again costs no text layout. Its steps must add up to the ones
// paintItem() takes.
int BookCharacterRelationListPanel::itemHeight(int row, int width) const
{
    if (width != m_heightsWidth || m_heights.size() != m_params.relations.size()) {
        // A new width or new rows: the fonts and spacings as they are now, every row to measure.
        m_heightsWidth = width;
        m_heights.fill(-1, m_params.relations.size());
        m_directionOptions = itemLineOptions(11, 1.4, 2);
        m_descriptionOptions = itemLineOptions(10, 0, 1, false);
        m_nameHeight = QFontMetrics(ThemeUtil::uiFont(12, QFont::Medium)).height();
        m_directionSpacing = TextBlock(QString(), 0, m_directionOptions).lineSpacing();
        m_descriptionSpacing = TextBlock(QString(), 0, m_descriptionOptions).lineSpacing();
    }
    // A reference into the cache, so m_heights must not be resized before the result is stored
    // through it.
    int &cached = m_heights[row];
    if (cached >= 0) return cached;
    const QStringList texts = itemTexts(row);
    const double textWidth = std::max(40, width - 2 * kItemPadH - 8 - kChevron);
    // With a name height and direction spacing of 16 and one line each way, the row needs 10 + 16
    // + 3 + 16 + 16 + 10 = 71 px. A description line of 14 brings it to 87.
    double h = kItemPadV + m_nameHeight + 3;
    h += TextBlock::lineCount(texts[1], textWidth, m_directionOptions) * m_directionSpacing;
    h += TextBlock::lineCount(texts[2], textWidth, m_directionOptions) * m_directionSpacing;
    if (texts.size() > 3)
        h += 2 + TextBlock::lineCount(texts[3], textWidth, m_descriptionOptions) * m_descriptionSpacing;
    h += kItemPadV;
    // Rounded up so that a fraction of a pixel does not cut the last line; shorter rows are raised
    // to 58.
    cached = std::max(58, int(std::ceil(h)));
    return cached;
}

void BookCharacterRelationListPanel::paintItem(QPainter &p, const QRect &rect, int row, bool hovered) const
{
    if (hovered) p.fillRect(rect, ThemeUtil::pageBgColor());
    const QRect column = rect.adjusted(kItemPadH, kItemPadV, -(kItemPadH + 8 + kChevron), -kItemPadV);
    // The laid-out lines and shortened names of a row stay while its texts and width do:
    // hovering and each frame of the dialog's fade repaint rows.
    if (m_blocksWidth != column.width()) {
        m_blocks.clear();
        m_blocksWidth = column.width();
    }
    const QFont nameFont = ThemeUtil::uiFont(12, QFont::Medium);
    // The 16 px arrow with 4 px of space on each side.
    const int arrow = 16 + 8;
    auto cached = m_blocks.find(row);
    if (cached == m_blocks.end()) {
        const QStringList texts = itemTexts(row);
        const BookCharacterRelationEntity &r = m_params.relations.at(row);
        const QString a = nameOf(r.characterAId);
        const QString b = nameOf(r.characterBId);
        KeptItem item;
        item.blocks = {TextBlock(texts[1], column.width(), itemLineOptions(11, 1.4, 2)),
                       TextBlock(texts[2], column.width(), itemLineOptions(11, 1.4, 2))};
        if (texts.size() > 3) item.blocks << TextBlock(texts[3], column.width(), itemLineOptions(10, 0, 1, false));
        // Names share the width, each shrinking with an ellipsis.
        const QFontMetrics nm(nameFont);
        const int half = std::max(10, (column.width() - arrow) / 2);
        // The first name gets half the room plus whatever the second leaves of its own half. In
        // 254 px the halves are 115: names of 150 and 60 both fit whole, as the first may take 115
        // + 55, while two of 200 get 115 each.
        item.aWidth = std::min(nm.horizontalAdvance(a), half + std::max(0, half - nm.horizontalAdvance(b)));
        item.bWidth = std::min(nm.horizontalAdvance(b), column.width() - arrow - item.aWidth);
        item.a = nm.elidedText(a, Qt::ElideRight, item.aWidth);
        item.b = nm.elidedText(b, Qt::ElideRight, item.bWidth);
        item.lineHeight = nm.height();
        // Bounds the cache for long lists. Clearing comes before the insert, so the iterator used
        // below stays valid.
        if (m_blocks.size() > 200) m_blocks.clear();
        cached = m_blocks.insert(row, item);
    }
    const KeptItem &item = cached.value();
    p.setFont(nameFont);
    p.setPen(ThemeUtil::titleColor());
    const int lineH = item.lineHeight;
    double y = column.top();
    p.drawText(QRect(column.left(), int(y), item.aWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter, item.a);
    paintTwoWayArrow(p, QRectF(column.left() + item.aWidth + 4, y + (lineH - 16) / 2.0, 16, 16), ThemeUtil::mutedTextColor());
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(column.left() + item.aWidth + arrow, int(y), item.bWidth, lineH), Qt::AlignLeft | Qt::AlignVCenter,
               item.b);
    // These 3 px, and the 2 px before the description, are the gaps counted in itemHeight();
    // change them in both places.
    y += lineH + 3;
    const QList<TextBlock> &blocks = item.blocks;
    for (int i = 0; i < 2; ++i) {
        const TextBlock &block = blocks[i];
        block.paint(p, QRectF(column.left(), y, column.width(), block.height()), ThemeUtil::mutedTextColor());
        y += block.height();
    }
    if (blocks.size() > 2) {
        y += 2;
        const TextBlock &block = blocks[2];
        block.paint(p, QRectF(column.left(), y, column.width(), block.height()), ThemeUtil::mutedTextColor());
    }
    // Placed from the full row and not the text column, so it sits in the strip at the right that
    // the texts leave free.
    const QRectF chevron(rect.right() - kItemPadH - kChevron, rect.center().y() - kChevron / 2.0, kChevron, kChevron);
    SvgAssetWidget::paint(p, chevron, QStringLiteral("assets/svgs/chevron_right.svg"), kChevron,
                          hovered ? accentColor() : ThemeUtil::placeholderColor());
}

void BookCharacterRelationListPanel::openMenu(int row, QPoint windowPos)
{
    // The relation and callbacks are captured by value, so the entries act on the relation the
    // menu was opened for, whatever setParams() has put in that row since.
    const BookCharacterRelationEntity relation = m_params.relations.value(row);
    const auto edit = m_params.onEdit;
    const auto remove = m_params.onDelete;
    CustomPopoverMenu menu;
    menu.anchorContext = m_list;
    menu.itemHeight = 34;
    menu.width = 85;
    menu.items = {{.title = QStringLiteral("编辑关系"), .onTap = [edit, relation] {
                       if (edit) edit(relation);
                   }},
                  {.title = QStringLiteral("删除关系"), .color = ThemeUtil::errorColor(), .onTap = [remove, relation] {
                       if (remove) remove(relation);
                   }}};
    // The menu goes exactly to the clicked point; the offered position and size are ignored.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

// ---- character selector ---------------------------------------------------------------------

BookCharacterSelectorPanel::BookCharacterSelectorPanel(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("characterSearchBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The 1 px border at top and bottom leaves 36 px, the height of the field and of the clear
    // button.
    box->setFixedHeight(38);
    box->setStyleSheet(QStringLiteral("#characterSearchBox{background:%1;border:1px solid %2;border-radius:6px}")
                           .arg(colourCss(ThemeUtil::pageBgColor()), colourCss(ThemeUtil::containerSeparatorColor())));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SvgAssetWidget(
        {.assetPath = QStringLiteral("assets/svgs/article_search.svg"), .width = 16, .color = ThemeUtil::placeholderColor()}, box));
    m_field = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索角色、别名、标签或简介"),
                                               .height = 36,
                                               .fontSize = 12,
                                               .horizontalPadding = 0,
                                               .onChanged = [this](const QString &) { filter(); }},
                                              box);
    m_field->setObjectName(QStringLiteral("characterSearchField"));
    row->addWidget(m_field, 1);
    // Stands in for the clear button while the field is empty, giving the text some space at the
    // right; filter() shows one or the other.
    m_clearGap = new QWidget(box);
    m_clearGap->setFixedWidth(8);
    row->addWidget(m_clearGap);
    auto *clear = new MouseHover({.cursor = Qt::PointingHandCursor,
                                  .builder = [](MouseHover *, bool hovering) -> QWidget * {
                                      return new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/close.svg"),
                                                                 .width = 15,
                                                                 .color = hovering ? ThemeUtil::titleColor()
                                                                                   : ThemeUtil::mutedTextColor()});
                                  },
                                  .onTap = [this](MouseHover *, QPoint) { setSearchText({}); }},
                                 box);
    clear->setObjectName(QStringLiteral("characterSearchClear"));
    clear->setAccessibleName(QStringLiteral("清除"));
    clear->setFixedSize(34, 36);
    m_clear = clear;
    row->addWidget(m_clear);
    column->addWidget(box);
    column->addSpacing(8);

    // All rows are equally high, so no text is laid out for measuring. The enabled function keeps
    // the other side's character from being hovered or tapped.
    m_list = new CharacterPaintedRowList(
        {.height = [](int, int) { return 52; },
         .paint = [this](QPainter &p, const QRect &r, int row, bool hovered) { paintItem(p, r, row, hovered); },
         .enabled = [this](int row) { return !isBlocked(row); },
         .onTap = [this](int row) {
             const auto callback = m_params.onSelect;
             const BookCharacterEntity chosen = m_shown.value(row);
             if (callback) callback(chosen);
         }},
        this);
    m_list->setObjectName(QStringLiteral("characterSelectorList"));
    column->addWidget(m_list, 1);
    m_empty = themedLabel(QStringLiteral("没有匹配的角色"), 12, QFont::Normal, ThemeUtil::mutedTextColor(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    // Comes last because it needs the field, the clear button, the list and the message; it fills
    // the list for the first time.
    filter();
}

void BookCharacterSelectorPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the panel appears the field takes the focus, so typing searches at once.
    m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Keeps the given order and returns all characters for a blank text. Query and values are lowered
// by the same function and compared as parts of words: " An " becomes "an" and finds "Diana".
QList<BookCharacterEntity> BookCharacterSelectorPanel::search(const QList<BookCharacterEntity> &characters, const QString &text)
{
    const QString query = CharacterHighlightIndex::lowerPreservingLength(text.trimmed());
    if (query.isEmpty()) return characters;
    const auto has = [&query](const QString &value) {
        return CharacterHighlightIndex::lowerPreservingLength(value).contains(query);
    };
    QList<BookCharacterEntity> out;
    for (const BookCharacterEntity &c : characters) {
        bool match = has(c.name) || has(c.summary);
        if (!match) {
            // Fetched only when name and summary did not match. The local is needed because
            // begin() and end() must come from one and the same list.
            const QStringList names = c.enabledMentionNames();
            match = std::any_of(names.begin(), names.end(), has);
        }
        if (!match) {
            const QStringList tags = c.tags();
            match = std::any_of(tags.begin(), tags.end(), has);
        }
        if (match) out.append(c);
    }
    return out;
}

// Six digits count as opaque: "#3366CC" becomes FF3366CC. Eight digits carry their alpha in front,
// so "#80FF0000" is a half-transparent red. Empty or unreadable text falls back to the accent
// colour.
QColor BookCharacterSelectorPanel::dotColor(const QString &highlightColor)
{
    QString hex = highlightColor;
    hex.remove(QLatin1Char('#'));
    if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty()) return accentColor();
    const quint32 argb = quint32(value & 0xFFFFFFFFull);
    return QColor::fromRgba(argb);
}

// Lists up to three names other than the character's own. Anna with the names Anna, Ann, Annie,
// Nan and Nina gives "Ann、Annie、Nan"; with no other name the line is empty.
QString BookCharacterSelectorPanel::aliasLine(const BookCharacterEntity &character)
{
    QStringList names;
    for (const QString &name : character.enabledMentionNames()) {
        if (name == character.name) continue;
        names.append(name);
        if (names.size() == 3) break;
    }
    return names.join(QStringLiteral("、"));
}

void BookCharacterSelectorPanel::setSearchText(const QString &text)
{
    m_field->lineEdit()->setText(text);
    // Called directly, so the rows are right whether or not the field reports a text set from
    // code.
    filter();
}

QString BookCharacterSelectorPanel::searchText() const { return m_field->text(); }

// An empty selectedId means no choice, and is tested so that it cannot match a character whose id
// is empty.
bool BookCharacterSelectorPanel::isChosen(int row) const
{
    return row >= 0 && row < m_shown.size() && !m_params.selectedId.isEmpty() && m_shown[row].id == m_params.selectedId;
}

// The character taken by the other side cannot be picked here too. If it is also this side's
// current choice it stays usable and shows its check mark.
bool BookCharacterSelectorPanel::isBlocked(int row) const
{
    return row >= 0 && row < m_shown.size() && !m_params.otherSelectedId.isEmpty()
           && m_shown[row].id == m_params.otherSelectedId && !isChosen(row);
}

QString BookCharacterSelectorPanel::emptyText() const
{
    return m_shown.isEmpty() ? QStringLiteral("没有匹配的角色") : QString();
}

void BookCharacterSelectorPanel::filter()
{
    // Set before setRowCount(), since the list's paint and enabled functions read m_shown by row.
    // The list is told even when the count is the same, as other characters may now fill the rows.
    m_shown = search(m_params.characters, m_field->text());
    const bool hasText = !m_field->text().isEmpty();
    m_clear->setVisible(hasText);
    m_clearGap->setVisible(!hasText);
    m_list->setRowCount(int(m_shown.size()));
    m_empty->setVisible(m_shown.isEmpty());
    m_list->setVisible(!m_shown.isEmpty());
}

void BookCharacterSelectorPanel::paintItem(QPainter &p, const QRect &rect, int row, bool hovered) const
{
    const BookCharacterEntity &c = m_shown.at(row);
    const bool blocked = isBlocked(row);
    p.save();
    // Dims the dot, texts and everything else in the row; restore() at the end stops it from
    // reaching the next row.
    if (blocked) p.setOpacity(0.45);
    if (hovered && !blocked) p.fillRect(rect, ThemeUtil::pageBgColor());
    const int left = rect.left() + 10;
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor(c.highlightColor));
    p.drawEllipse(QRectF(left, rect.center().y() - 3.5, 7, 7));
    const bool chosen = isChosen(row);
    const int textLeft = left + 7 + 8;
    // Without the check mark a row 300 px wide has text from x 25 to 289, so 264 px; the mark and
    // its gap take 24 of these.
    const int textRight = rect.right() - 10 - (chosen ? 16 + 8 : 0);
    const int width = std::max(10, textRight - textLeft);
    const QFont nameFont = ThemeUtil::uiFont(12, QFont::Medium);
    const QFontMetrics nm(nameFont);
    QString second;
    // The reason for blocking takes the place of the aliases, so a row has two lines at most.
    if (blocked) second = QStringLiteral("已选择为另一角色");
    else if (const QString aliases = aliasLine(c); !aliases.isEmpty()) second = QStringLiteral("别名：") + aliases;
    const QFont smallFont = ThemeUtil::uiFont(10);
    const QFontMetrics sm(smallFont);
    const int total = nm.height() + (second.isEmpty() ? 0 : 2 + sm.height());
    // Centres one or two lines as a block: in a 52 px row starting at 0, lines of 16 and 14 px
    // make 32 and start at 25 - 16 = 9, while a name alone starts at 17.
    int y = rect.center().y() - total / 2;
    p.setFont(nameFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(textLeft, y, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(c.name, Qt::ElideRight, width));
    if (!second.isEmpty()) {
        y += nm.height() + 2;
        p.setFont(smallFont);
        p.setPen(ThemeUtil::mutedTextColor());
        p.drawText(QRect(textLeft, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(second, Qt::ElideRight, width));
    }
    if (chosen) {
        SvgAssetWidget::paint(p, QRectF(rect.right() - 10 - 16, rect.center().y() - 8, 16, 16),
                              QStringLiteral("assets/svgs/check.svg"), 16, accentColor());
    }
    p.restore();
}
