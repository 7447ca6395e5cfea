/*
 * Supplies the colours, text wrapping, buttons, header, loading indicators, message page and row
 * list that the reference views are built from. Colours come from the registered editor config if
 * there is one, otherwise from the app theme. In the row list, setRows replaces the model's rows,
 * the delegate asks the model for cached heights, and painting uses the same line counts as
 * measuring, so text and row height agree. Scroll offsets live in a map that several lists can
 * share, under the key given to setRows, and m_restoring keeps layout work from overwriting them.
 */
#include "pages/book/reference/editor_reference_controls.h"

#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/memo/memo_date_group_util.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace editor_reference {

namespace {

// Looked up on each call and null when no config is registered, so callers must have a theme
// colour to fall back on.
std::shared_ptr<EditorConfigLogic> chromeConfig()
{
    return Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
}

} // namespace

QColor accentColor()
{
    return QColor::fromRgba(kAccentArgb);
}

QColor hoverColor()
{
    if (auto config = chromeConfig()) return config->chromeHoverColor();
    return ThemeUtil::isDarkMode() ? QColor(0xFF2A2D31) : QColor(0xFFF3F4F6);
}

QColor dividerColor()
{
    if (auto config = chromeConfig()) return config->chromeDividerColor();
    return ThemeUtil::containerSeparatorColor();
}

QColor surfaceColor()
{
    if (auto config = chromeConfig()) return config->chromeSurfaceColor();
    return ThemeUtil::containerColor();
}

QColor secondaryTextColor()
{
    if (auto config = chromeConfig()) return config->chromeSecondaryTextColor();
    return ThemeUtil::subtitleColor();
}

QColor brandTextColor()
{
    if (auto config = chromeConfig()) return config->chromeBrandTextColor();
    return accentColor();
}

QString iconPath(const QString &name)
{
    return QStringLiteral("assets/svgs/") + name + QStringLiteral(".svg");
}

// Returns at most maxLines strings ready to be drawn one by one, and an empty list for empty text
// or a width or limit of zero or less. With a limit of 3, the first two lines come from the text
// layout and the third holds the whole remainder, cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList out;
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return out;
    const QFontMetrics metrics(font);
    // One line needs no text layout: line feeds become spaces and the text is cut to the width.
    if (maxLines == 1) {
        out << metrics.elidedText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, width);
        return out;
    }
    QString flat = text;
    // QTextLayout breaks lines at the Unicode line separator but not at a line feed. The
    // replacement is one character for one, so the layout's positions are valid indexes into flat.
    flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides how many characters the line takes, so it has to be set before
        // textLength is read and before the next line is created.
        line.setLineWidth(width);
        if (out.size() == maxLines - 1) {
            // The last line allowed takes the rest, cut with an ellipsis.
            const QString rest = flat.mid(line.textStart());
            out << metrics.elidedText(QString(rest).replace(QChar::LineSeparator, QLatin1Char(' ')), Qt::ElideRight, width);
            break;
        }
        // A separator that ended the line is counted in its length, so it is removed before the
        // text is drawn.
        out << flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return out;
}

} // namespace editor_reference

using namespace editor_reference;

// ---- icon button ---------------------------------------------------------------------------

EditorReferenceIconButton::EditorReferenceIconButton(const QString &icon, const QString &label,
                                                     std::function<void()> onTap, int iconSize, QColor color,
                                                     QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color), m_iconSize(iconSize)
{
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Goes through setTap so that a button built without a handler starts out disabled.
    setTap(std::move(onTap));
    // The handler is looked up at click time, so setTap can swap it later without reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap) m_onTap();
    });
}

void EditorReferenceIconButton::setIcon(const QString &icon, QColor color)
{
    m_icon = icon;
    m_color = color;
    update();
}

// An empty function disables the button, and paintEvent then draws it in the disabled colour.
void EditorReferenceIconButton::setTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setEnabled(bool(m_onTap));
}

QSize EditorReferenceIconButton::sizeHint() const
{
    // Leaves 6 pixels around the icon on each side: an 18 pixel icon asks for 30 × 30.
    return {m_iconSize + 12, m_iconSize + 12};
}

void EditorReferenceIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid colour stands for the theme's title colour, read at paint time so that it follows
    // the theme. The disabled colour overrides either one.
    QColor color = m_color.isValid() ? m_color : ThemeUtil::titleColor();
    if (!isEnabled()) color = ThemeUtil::disabledTextColor();
    SvgAssetWidget::paint(p, QRectF(rect()), iconPath(m_icon), m_iconSize, color);
}

// ---- detail header -------------------------------------------------------------------------

namespace {

// A one-line label that cuts its text with an ellipsis at whatever width it gets.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent) : QLabel(parent) { PlainTextLabel::makePlain(this); }
    void setFullText(const QString &text)
    {
        m_full = text;
        // Assistive tools get the full text, even while the visible text is cut.
        setAccessibleName(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Always cuts from m_full and not from the text on display, so a title that was shortened
    // comes back when the label widens. The floor of 10 covers a label that has little or no width
    // yet.
    void elide() { setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, std::max(10, width()))); }
    QString m_full;
};

} // namespace

EditorReferenceDetailHeader::EditorReferenceDetailHeader(std::function<void()> onBack, QWidget *parent,
                                                         const QString &backLabel)
    : QWidget(parent)
{
    setFixedHeight(44);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the lowest pixel row, where paintEvent draws
    // the divider.
    row->setContentsMargins(6, 0, 8, 1);
    row->setSpacing(4);
    m_back = new EditorReferenceIconButton(QStringLiteral("arrow_left"), backLabel, std::move(onBack), 18, {}, this);
    row->addWidget(m_back);
    m_titleLabel = new ElidedLabel(this);
    m_titleLabel->setFont(ThemeUtil::uiFont(14, QFont::DemiBold));
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_titleLabel->setPalette(palette);
    m_titleLabel->setMinimumWidth(10);
    // The label's size hint follows the text as currently cut. Ignored makes the layout hand out
    // free space without looking at that hint, so a shortened title does not hold the label narrow
    // and a long one does not push the header wider.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_titleLabel, 1);
    m_trailing = new QHBoxLayout();
    m_trailing->setSpacing(2);
    row->addLayout(m_trailing);
}

void EditorReferenceDetailHeader::setTitle(const QString &title)
{
    m_title = title;
    // The cast relies on the constructor having created this label as an ElidedLabel; another
    // label type there would make it undefined behaviour.
    static_cast<ElidedLabel *>(m_titleLabel)->setFullText(title);
}

void EditorReferenceDetailHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), editor_reference::dividerColor());
}

// ---- text buttons --------------------------------------------------------------------------

EditorReferenceOutlineButton::EditorReferenceOutlineButton(const QString &text, std::function<void()> onTap,
                                                           QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(ThemeUtil::uiFont(13));
    // HexArgb keeps the divider's alpha, which the default name() would drop. The colours are
    // fixed in the style sheet at construction, unlike those of the painted widgets, which are
    // read on each paint.
    setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:6px;padding:4px 14px;color:%2;"
                                 "background:transparent;}")
                      .arg(editor_reference::dividerColor().name(QColor::HexArgb), ThemeUtil::titleColor().name()));
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

EditorReferenceFilledButton::EditorReferenceFilledButton(const QString &text, std::function<void()> onTap,
                                                         QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    // The text takes the container colour and the fill takes the title colour, so the button is
    // the inverse of its surroundings in whichever theme is active.
    setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:6px;padding:6px 20px;color:%1;background:%2;}")
                      .arg(ThemeUtil::containerColor().name(), ThemeUtil::titleColor().name()));
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

// ---- spinner and progress ------------------------------------------------------------------

EditorReferenceSpinner::EditorReferenceSpinner(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("加载中"));
}

void EditorReferenceSpinner::showEvent(QShowEvent *)
{
    // The start time is taken anew on each show, so the arc begins at angle 0. The repaint tick
    // runs only between show and hide.
    m_started = core::Clock::instance().monotonicMs();
    m_tick = core::Scheduler::instance().every(32, [this] { update(); }, this);
}

void EditorReferenceSpinner::hideEvent(QHideEvent *)
{
    m_tick.cancel();
}

void EditorReferenceSpinner::paintEvent(QPaintEvent *)
{
    const qint64 t = core::Clock::instance().monotonicMs() - m_started;
    // 0.36 degrees per millisecond is one turn per second: 250 ms gives 90 degrees and 1250 ms
    // gives 90 again. The angle comes from elapsed time, so late ticks make the motion coarser but
    // not slower.
    const double rotation = std::fmod(t * 0.36, 360.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double stroke = m_size >= 20 ? 2.5 : 2;
    QPen pen(accentColor(), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Inset by the full stroke width, because the pen draws half its width outside the arc's
    // rectangle and would be clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // drawArc counts in sixteenths of a degree, counter-clockwise when positive. The negative
    // values make the arc turn clockwise and span three quarters of the circle.
    p.drawArc(r, int(-rotation * 16), int(-270 * 16));
}

EditorReferenceCentredSpinner::EditorReferenceCentredSpinner(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(new EditorReferenceSpinner(24, this), 0, Qt::AlignHCenter);
    column->addStretch(1);
}

EditorReferenceProgressBar::EditorReferenceProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(2);
    setAccessibleName(QStringLiteral("加载中"));
}

// The filled third is fixed and does not measure progress: a bar 300 wide gets 100 pixels of
// accent over a track at 20% opacity. The bar is shown or hidden by its user.
void EditorReferenceProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor track = accentColor();
    track.setAlphaF(0.2);
    p.fillRect(rect(), track);
    p.fillRect(QRect(0, 0, width() / 3, height()), accentColor());
}

// ---- centre state --------------------------------------------------------------------------

EditorReferenceCentreState::EditorReferenceCentreState(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_message = new QLabel(this);
    PlainTextLabel::makePlain(m_message);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setFont(ThemeUtil::uiFont(14, QFont::Medium));
    QPalette title = m_message->palette();
    title.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_message->setPalette(title);
    column->addWidget(m_message);
    m_hint = new QLabel(this);
    PlainTextLabel::makePlain(m_hint);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setFont(ThemeUtil::uiFont(12));
    QPalette muted = m_hint->palette();
    muted.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_hint->setPalette(muted);
    column->addWidget(m_hint);
    // Calls whatever retry is stored at click time, so setState can replace it without touching
    // the connection.
    m_retry = new EditorReferenceOutlineButton(QStringLiteral("重新加载"), [this] {
        if (m_onRetry) m_onRetry();
    }, this);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void EditorReferenceCentreState::setState(const QString &icon, const QString &message, const QString &hint,
                                          std::function<void()> retry)
{
    // Rendered for the screen's pixel ratio, so that the icon stays sharp on high-density
    // displays.
    m_icon->setPixmap(SvgAssetWidget::render(iconPath(icon), 40, ThemeUtil::mutedTextColor(), devicePixelRatioF()));
    m_message->setText(message);
    m_hint->setText(hint);
    // A hidden label takes no room in the layout, so without a hint the message stays centred with
    // no gap below it.
    m_hint->setVisible(!hint.isEmpty());
    m_onRetry = std::move(retry);
    // Tests the member, because the parameter has just been moved from. Without a retry the button
    // disappears, so one instance can serve first as an error page and then as a plain note.
    m_retry->setVisible(bool(m_onRetry));
    // With a retry the state is news the author should hear.
    setAccessibleName(message);
    setAccessibleDescription(hint);
    if (m_onRetry && isVisible()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString EditorReferenceCentreState::message() const
{
    return m_message->text();
}

// isVisibleTo asks whether the label would show if this widget did. The answer is therefore right
// even while the whole state page is hidden, when isVisible would be false.
QString EditorReferenceCentreState::hint() const
{
    return m_hint->isVisibleTo(this) ? m_hint->text() : QString();
}

bool EditorReferenceCentreState::hasRetry() const
{
    return bool(m_onRetry);
}

// ---- row list ------------------------------------------------------------------------------

class EditorReferenceRowList::Model final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Rows have no children, so a valid parent yields 0, as Qt expects of a flat list.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size()) return {};
        const EditorReferenceRow &row = rows.at(index.row());
        if (role == Qt::DisplayRole) return row.title;
        if (role == Qt::AccessibleTextRole) return row.accessibleLabel.isEmpty() ? row.title : row.accessibleLabel;
        if (role == Qt::ToolTipRole)
            return row.kind == EditorReferenceRow::Kind::item ? PlainTextLabel::toolTip(row.title) : QVariant();
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= rows.size()) return Qt::NoItemFlags;
        // Rows that cannot be tapped stay enabled, so the view still reports clicks on them;
        // tapRow is what drops those clicks.
        return rows.at(index.row()).tappable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }
    void reset(QList<EditorReferenceRow> next)
    {
        beginResetModel();
        rows = std::move(next);
        // Needed even if the row count stays the same. With 20 rows replaced by 20 others at an
        // unchanged width, heightOf would see nothing different and return the old heights.
        heights.clear();
        endResetModel();
    }
    // Row heights at `width`, measured once per width (wrapping is the costly part).
    int heightOf(int row, int width) const
    {
        // A new width or a changed row count drops the whole cache. -1 marks a row not measured
        // yet, and rows are then measured one at a time as they are asked for.
        if (width != heightsWidth || heights.size() != rows.size()) {
            heightsWidth = width;
            heights = QList<int>(rows.size(), -1);
        }
        int &height = heights[row];
        if (height < 0) height = EditorReferenceRowList::rowHeight(rows.at(row), width);
        return height;
    }
    QList<EditorReferenceRow> rows;
    // Mutable because heightOf is const and fills the cache on demand.
    mutable QList<int> heights;
    mutable int heightsWidth = -1;
};

namespace {

constexpr int kPadH = 14;

// Used for measuring as well as for drawing, so counted and drawn lines are based on the same
// font.
QFont titleFont(const EditorReferenceRow &row)
{
    return ThemeUtil::uiFont(row.kind == EditorReferenceRow::Kind::item ? 14 : 13,
                             row.bold || row.kind == EditorReferenceRow::Kind::group ? QFont::DemiBold : QFont::Normal);
}

// The left edge of the text, after whatever leads the row. A cover puts it at 14 + 44 + 12 = 70
// and a plain icon at 14 + 18 + 8 = 40, plus the indent. If several are set, the cover counts
// before the tile, and the tile before the icon.
int leftOf(const EditorReferenceRow &row)
{
    int left = kPadH + row.indent;
    if (row.cover) left += 44 + 12;
    else if (row.iconTile) left += 36 + 10;
    else if (!row.icon.isEmpty()) left += 18 + 8;
    return left;
}

// Chevron and loading arc share one slot, so it is subtracted once. A cover row 300 wide with a
// chevron and no indent leaves 300 - 70 - 38 = 192 for text. The floor of 20 keeps the width
// usable in very narrow lists.
int textWidthOf(const EditorReferenceRow &row, int width)
{
    int right = kPadH;
    if (row.chevron || row.loading) right += 16 + 8;
    return std::max(20, width - leftOf(row) - right);
}

// How many lines `text` takes at `width`, at most `maxLines`: measured from its advance
// (rows are measured for the whole list, so no layout is run for it), and drawn with
// exactly that many lines, the last one cut with an ellipsis.
int lineCount(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || maxLines <= 0) return 0;
    if (maxLines == 1) return 1;
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // A division rounded up, plus one line per line feed. An advance of 450 at width 200 gives
    // (450 + 199) / 200 = 3 lines, and a limit of 2 brings that down to 2. Wrapping at words can
    // need more lines than this; wrappedLines then puts the remainder on the last line and cuts
    // it.
    const int lines = (advance + width - 1) / std::max(1, width) + int(text.count(QLatin1Char('\n')));
    return std::clamp(lines, 1, maxLines);
}

struct RowLines {
    int title = 0, subtitle = 0, meta = 0;
};

RowLines linesOf(const EditorReferenceRow &row, int width)
{
    const int textWidth = textWidthOf(row, width);
    RowLines lines;
    lines.title = lineCount(row.title, titleFont(row), textWidth, row.titleLines);
    lines.subtitle = lineCount(row.subtitle, ThemeUtil::uiFont(12), textWidth, row.subtitleLines);
    // A negative metaTimeMs means that there is no time. The meta part takes one line if there is
    // either a text or a time.
    lines.meta = row.meta.isEmpty() && row.metaTimeMs < 0 ? 0 : 1;
    return lines;
}

struct RowTexts {
    QStringList title, subtitle, meta;
};

RowTexts textsOf(const EditorReferenceRow &row, int width)
{
    const int textWidth = textWidthOf(row, width);
    const RowLines lines = linesOf(row, width);
    RowTexts texts;
    // The measured counts are passed on as limits, so the drawn text cannot take more lines than
    // rowHeight made room for. A count of 0 gives an empty list, which paint skips.
    texts.title = wrappedLines(row.title, titleFont(row), textWidth, lines.title);
    texts.subtitle = wrappedLines(row.subtitle, ThemeUtil::uiFont(12), textWidth, lines.subtitle);
    // A time wins over the meta text if both are set, and 0 counts as a time.
    const QString meta = row.metaTimeMs >= 0 ? MemoDateGroupUtil::listTimeLabel(row.metaTimeMs, row.metaNowMs) : row.meta;
    texts.meta = wrappedLines(meta, ThemeUtil::uiFont(11), textWidth, lines.meta);
    return texts;
}

} // namespace

// Must stay in step with the vertical steps in Delegate::paint. One title line, two subtitle lines
// and a meta line give 12 + 20 + (4 + 36) + (4 + 16) + 12 = 104, plus 1 for the divider, so 105.
// Groups and banners are 34 high at any width.
int EditorReferenceRowList::rowHeight(const EditorReferenceRow &row, int width)
{
    if (row.kind != EditorReferenceRow::Kind::item) return 34;
    const RowLines lines = linesOf(row, width);
    int height = 12 + lines.title * 20;
    if (lines.subtitle > 0) height += 4 + lines.subtitle * 18;
    if (lines.meta > 0) height += 4 + 16;
    height += 12;
    // A minimum only: 10 pixels above and below the 58 high cover, matching the offset in
    // coverRect.
    if (row.cover) height = std::max(height, 58 + 20);
    if (row.iconTile) height = std::max(height, 36 + 24);
    return height + 1; // the divider
}

// The delegate keeps this area free of text, through leftOf, but draws no cover in it. The sizes
// here have to match those in leftOf and rowHeight.
QRect EditorReferenceRowList::coverRect(const QRect &rowRect)
{
    return QRect(rowRect.left() + kPadH, rowRect.top() + 10, 44, 58);
}

class EditorReferenceRowList::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(EditorReferenceRowList *list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &rows = m_list->rows();
        if (index.row() >= rows.size()) return {};
        // The viewport's width is preferred because wrapping depends on the width the row really
        // gets; the option's rectangle serves while the viewport has none.
        const int width = m_list->viewport()->width() > 0 ? m_list->viewport()->width() : option.rect.width();
        return {width, m_list->m_model->heightOf(index.row(), width)};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &rows = m_list->rows();
        if (index.row() >= rows.size()) return;
        const EditorReferenceRow &row = rows.at(index.row());
        const QRect r = option.rect;
        // The painter is shared with the following rows, so the early returns for banners and
        // groups restore it too. Otherwise this row's font, pen or opacity would carry over.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor divider = editor_reference::dividerColor();
        if (row.kind == EditorReferenceRow::Kind::banner) {
            p->fillRect(r, hoverColor());
            // QRect::bottom() is the last pixel row inside the rectangle, so the divider lies
            // within the row; the texts stop one pixel short of it.
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), divider);
            p->setFont(ThemeUtil::uiFont(12));
            p->setPen(editor_reference::secondaryTextColor());
            p->drawText(r.adjusted(kPadH, 0, -kPadH, -1), Qt::AlignCenter, row.title);
            p->restore();
            return;
        }
        if (row.kind == EditorReferenceRow::Kind::group) {
            p->fillRect(r, hoverColor());
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), divider);
            int x = r.left() + kPadH;
            if (!row.icon.isEmpty()) {
                SvgAssetWidget::paint(*p, QRectF(x, r.top() + (r.height() - 16) / 2.0, 16, 16), iconPath(row.icon), 16,
                                      row.iconColor.isValid() ? row.iconColor : accentColor());
                x += 16 + 8;
            }
            p->setFont(ThemeUtil::uiFont(12, QFont::Normal));
            // The trailing text is measured first, in its own font, because the title gets only
            // the width that remains, less a gap of 8.
            const int countWidth = row.trailingText.isEmpty() ? 0 : p->fontMetrics().horizontalAdvance(row.trailingText);
            p->setPen(editor_reference::secondaryTextColor());
            p->drawText(QRect(r.right() - kPadH - countWidth, r.top(), countWidth, r.height() - 1), Qt::AlignVCenter,
                        row.trailingText);
            p->setFont(titleFont(row));
            p->setPen(ThemeUtil::titleColor());
            const int titleWidth = std::max(10, r.right() - kPadH - countWidth - 8 - x);
            p->drawText(QRect(x, r.top(), titleWidth, r.height() - 1), Qt::AlignVCenter,
                        p->fontMetrics().elidedText(row.title, Qt::ElideRight, titleWidth));
            p->restore();
            return;
        }

        // An item.
        if (row.loading) p->setOpacity(0.55);
        if (row.tappable && (option.state & QStyle::State_MouseOver)) p->fillRect(r, hoverColor());
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), divider);
        const int left = r.left() + kPadH + row.indent;
        if (row.iconTile) {
            const QRectF tile(left, r.top() + 12, 36, 36);
            QPainterPath path;
            path.addRoundedRect(tile, 8, 8);
            p->fillPath(path, hoverColor());
            SvgAssetWidget::paint(*p, tile, iconPath(row.icon), 18,
                                  row.iconColor.isValid() ? row.iconColor : editor_reference::secondaryTextColor());
        } else if (!row.icon.isEmpty() && !row.cover) {
            SvgAssetWidget::paint(*p, QRectF(left, r.top() + 13, 18, 18), iconPath(row.icon), 18,
                                  row.iconColor.isValid() ? row.iconColor : editor_reference::secondaryTextColor());
        }
        const RowTexts texts = textsOf(row, r.width());
        const int x = r.left() + leftOf(row);
        const int textWidth = textWidthOf(row, r.width());
        // From here y advances by the amounts rowHeight added up: 12 on top, 20 per title line, 4
        // and 18 per subtitle line, 4 and 16 for the meta line. A change here needs the same
        // change there.
        int y = r.top() + 12;
        p->setFont(titleFont(row));
        p->setPen(ThemeUtil::titleColor());
        for (const QString &line : texts.title) {
            p->drawText(QRect(x, y, textWidth, 20), Qt::AlignVCenter | Qt::AlignLeft, line);
            y += 20;
        }
        if (!texts.subtitle.isEmpty()) {
            y += 4;
            p->setFont(ThemeUtil::uiFont(12));
            p->setPen(editor_reference::secondaryTextColor());
            for (const QString &line : texts.subtitle) {
                p->drawText(QRect(x, y, textWidth, 18), Qt::AlignVCenter | Qt::AlignLeft, line);
                y += 18;
            }
        }
        if (!texts.meta.isEmpty()) {
            y += 4;
            p->setFont(ThemeUtil::uiFont(11));
            p->setPen(ThemeUtil::mutedTextColor());
            p->drawText(QRect(x, y, textWidth, 16), Qt::AlignVCenter | Qt::AlignLeft, texts.meta.first());
        }
        // The end slot is as high as the first title line, so the mark stays beside that line in
        // taller rows. A loading row shows the arc in place of its chevron.
        const QRectF end(r.right() - kPadH - 16, r.top() + 12, 16, 20);
        if (row.loading) {
            // Taken straight from the clock, with no start time, so several loading rows turn in
            // step. The repaints come from the tick that setRows starts.
            const double rotation = std::fmod(core::Clock::instance().monotonicMs() * 0.36, 360.0);
            QPen pen(accentColor(), 2);
            pen.setCapStyle(Qt::RoundCap);
            p->setPen(pen);
            p->drawArc(QRectF(end.left() + 1, end.top() + 3, 14, 14), int(-rotation * 16), -270 * 16);
        } else if (row.chevron) {
            SvgAssetWidget::paint(*p, end, iconPath(QStringLiteral("chevron_right")), 16, ThemeUtil::mutedTextColor());
        }
        p->restore();
    }

private:
    EditorReferenceRowList *m_list;
};

// Without a memory the list makes a private map, so the rest of the class can use m_memory
// unchecked.
EditorReferenceRowList::EditorReferenceRowList(ScrollMemory memory, QWidget *parent)
    : QListView(parent), m_memory(memory ? std::move(memory) : std::make_shared<QHash<QString, int>>())
{
    m_model = new Model(this);
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setFrameShape(QFrame::NoFrame);
    // Makes the scroll bar count in pixels, which is therefore the unit of the stored offsets.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Heights differ from row to row, so the view has to ask for each size and not reuse the first
    // one.
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    // Transparent over the pane's surface (a palette, not a style sheet: a style sheet
    // would put every row of the list through the slower style-sheet style).
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    // Mouse clicks go through tapRow, so they meet the same checks as a direct call.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { tapRow(index.row()); });
}

EditorReferenceRowList::~EditorReferenceRowList() = default;

const QList<EditorReferenceRow> &EditorReferenceRowList::rows() const
{
    return m_model->rows;
}

// The index later passed to onTap is a position in this rows list, so a caller that keeps data
// beside it must use the same order. The key names the list for the scroll memory: a known key
// returns to its offset, a new one starts at the top.
void EditorReferenceRowList::setRows(const QString &key, QList<EditorReferenceRow> rows, std::function<void(int)> onTap)
{
    m_onTap = std::move(onTap);
    // A row that is loading shows a turning arc: the list repaints while there is one.
    const bool loading = std::any_of(rows.cbegin(), rows.cend(), [](const EditorReferenceRow &row) { return row.loading; });
    // A tick that is already running is left alone, so frequent refreshes during a load do not
    // restart its interval. It stops with the first set of rows in which nothing is loading.
    if (loading && !m_loadingTick.isActive())
        m_loadingTick = core::Scheduler::instance().every(32, [this] { viewport()->update(); }, this);
    else if (!loading)
        m_loadingTick.cancel();
    // Resetting the model can move the scroll bar, and m_key already names the new list. Without
    // this flag scrollContentsBy would store that passing position over the saved offset.
    m_restoring = true;
    m_key = key;
    m_model->reset(std::move(rows));
    // A hidden list is laid out once it is shown (at its real width); a shown one now,
    // so that its scroll offset can be put back.
    if (isVisible()) doItemsLayout();
    verticalScrollBar()->setValue(m_memory->value(key, 0));
    m_restoring = false;
    // The scroll bar's range may only be known after the layout ran.
    if (verticalScrollBar()->value() != m_memory->value(key, 0) && m_memory->contains(key)) {
        m_restoring = true;
        verticalScrollBar()->setValue(m_memory->value(key, 0));
        m_restoring = false;
    }
    viewport()->update();
}

void EditorReferenceRowList::tapRow(int row)
{
    // The view reports clicks on group headers and other rows that cannot be tapped as well, so
    // they are filtered here, together with indexes outside the list.
    if (row < 0 || row >= m_model->rows.size() || !m_model->rows.at(row).tappable) return;
    if (m_onTap) m_onTap(row);
}

void EditorReferenceRowList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // Runs after the base class for each movement of the scroll bar, which keeps the map current
    // without a separate save on leaving. Movements caused by layout work are left out, and so is
    // a list that has no key yet.
    if (!m_restoring && !m_key.isEmpty()) m_memory->insert(m_key, verticalScrollBar()->value());
}

void EditorReferenceRowList::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    m_restoring = true;
    // setRows skips the layout while the list is hidden, so the bar's range may be out of date.
    // The layout has to come first, or the saved offset would be clamped to the old range.
    doItemsLayout();
    if (m_memory->contains(m_key)) verticalScrollBar()->setValue(m_memory->value(m_key));
    m_restoring = false;
}

void EditorReferenceRowList::resizeEvent(QResizeEvent *event)
{
    // Set before the base class runs, since its resize handling can already move or clamp the bar.
    m_restoring = true;
    QListView::resizeEvent(event);
    // Row heights follow the width (wrapped texts).
    if (isVisible()) {
        // Asks for the sizes again; at a new width heightOf finds its cache out of date and
        // measures afresh. The offset is then put back in pixels, so if rows above changed height,
        // a different row may be at the top.
        doItemsLayout();
        if (m_memory->contains(m_key)) verticalScrollBar()->setValue(m_memory->value(m_key));
    }
    m_restoring = false;
}
