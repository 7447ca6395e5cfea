/*
 * Draws and lays out the small widgets that statistics cards are made of. Widgets derived from
 * StatisticArrangedWidget supply a list of children and an arrange() that works out rectangles for
 * a width; the base uses that one calculation both to answer a layout's height question and to
 * place the children on resize. Values and options paint their own text and measure it through the
 * same font helper. Clicks leave through the std::function given at construction, and a switch
 * does not change its own selection. The factories return widgets without a parent, so the caller
 * has to place them.
 */
#include "pages/statistic/sections/statistic_pieces.h"

#include "pages/statistic/utils/statistic_display.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace statistic_ui {

QColor accent()
{
    // The top byte is alpha, so this is opaque: red 0, green 153, blue 255.
    return QColor::fromRgba(0xFF0099FF);
}

// Size hints and paint code both take their fonts from here. A hint covers the painted text only
// while it is measured with the px and weight used for painting, or a wider weight.
QFont font(int px, bool bold)
{
    return ThemeUtil::uiFont(px, bold ? QFont::Bold : QFont::Normal);
}

QLabel *label(const QString &text, int px, const QColor &color, bool bold, bool wrap)
{
    auto *l = new QLabel;
    PlainTextLabel::makePlain(l);
    l->setText(text);
    l->setFont(font(px, bold));
    // Only the WindowText role, which QLabel draws its text with, is replaced; the other roles
    // stay as they were.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    l->setWordWrap(wrap);
    return l;
}

namespace {
// A one-pixel line. Only its thickness is fixed, so the surrounding layout decides its length.
class Divider : public QWidget {
public:
    explicit Divider(bool vertical) : m_vertical(vertical)
    {
        if (vertical) setFixedWidth(1);
        else setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The temporary painter ends with this statement, so nothing else can be drawn through it.
        QPainter(this).fillRect(rect(), ThemeUtil::containerSeparatorColor());
    }

private:
    bool m_vertical;
};
} // namespace

QWidget *divider(bool vertical)
{
    return new Divider(vertical);
}

} // namespace statistic_ui

// ---- arranged widgets -----------------------------------------------------------------------

int StatisticArrangedWidget::heightOf(const QWidget *child, int width)
{
    // A child that can wrap is asked for its height at the width it will really get; its size hint
    // could describe another width.
    if (child->hasHeightForWidth()) return child->heightForWidth(width);
    return child->sizeHint().height();
}

int StatisticArrangedWidget::heightForWidth(int width) const
{
    // The rectangles are thrown away. Running the same arrange() as resizeEvent() keeps the
    // reported height equal to the space the children take.
    QList<QRect> rects;
    return arrange(width, &rects);
}

QSize StatisticArrangedWidget::sizeHint() const
{
    // The height belongs to the current width, but never to one below 200, so a widget that is
    // still very narrow does not report the tall height of a fully wrapped arrangement.
    const int width = std::max(this->width(), 200);
    return {200, heightForWidth(width)};
}

QSize StatisticArrangedWidget::minimumSizeHint() const
{
    // No minimum of its own, so a layout may make the widget narrower than its one-line width and
    // the children can wrap.
    return {0, 0};
}

void StatisticArrangedWidget::resizeEvent(QResizeEvent *event)
{
    // Uses the new width from the event. Rectangles and children are matched by index, so
    // arrange() must append its rectangles in the order of arrangedChildren(); if one list is
    // shorter, the surplus of the other is ignored.
    QList<QRect> rects;
    arrange(event->size().width(), &rects);
    const QList<QWidget *> children = arrangedChildren();
    for (int i = 0; i < children.size() && i < rects.size(); ++i) children[i]->setGeometry(rects[i]);
}

// ---- values ---------------------------------------------------------------------------------

StatisticMetricValue::StatisticMetricValue(QString value, bool muted, QString unit, Style style, QWidget *parent)
    : QWidget(parent), m_value(std::move(value)), m_muted(muted), m_unit(std::move(unit)), m_style(style)
{
    // The text is painted and not held by a child label, so a screen reader needs it as a name. It
    // is read from the members because the parameters have already been moved from.
    setAccessibleName(m_unit.isEmpty() ? m_value : m_value + QLatin1Char(' ') + m_unit);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor StatisticMetricValue::valueColor() const
{
    // Muted wins over a colour set in the style: a muted value ignores style.color.
    if (m_muted) return ThemeUtil::mutedTextColor();
    return m_style.color.value_or(ThemeUtil::titleColor());
}

QSize StatisticMetricValue::sizeHint() const
{
    // Asked many times by each layout pass; value, unit and style never change.
    if (m_sizeHint) return *m_sizeHint;
    const QFontMetrics value(statistic_ui::font(m_style.valuePx, m_style.bold));
    int width = value.horizontalAdvance(m_value);
    if (!m_unit.isEmpty()) {
        const QFontMetrics unit(statistic_ui::font(m_style.unitPx));
        // The unit is measured with its leading space, just as paintEvent() draws it; the two
        // strings must stay alike or the unit is cut off.
        width += unit.horizontalAdvance(QLatin1Char(' ') + m_unit);
    }
    m_sizeHint = QSize(width + 2, value.height());
    return *m_sizeHint;
}

void StatisticMetricValue::changeEvent(QEvent *event)
{
    // Drops the cached size, so the next sizeHint() measures again with the changed font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_sizeHint.reset();
    QWidget::changeEvent(event);
}

void StatisticMetricValue::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont valueFont = statistic_ui::font(m_style.valuePx, m_style.bold);
    const QFontMetrics value(valueFont);
    p.setFont(valueFont);
    p.setPen(valueColor());
    // Value and unit share the baseline of the larger value font, so the smaller unit stands on
    // the same line and is not aligned by its top.
    const int baseline = value.ascent();
    p.drawText(0, baseline, m_value);
    if (m_unit.isEmpty()) return;
    const QFont unitFont = statistic_ui::font(m_style.unitPx);
    p.setFont(unitFont);
    p.setPen(ThemeUtil::mutedTextColor());
    // Starts where the value's advance ends; the gap between them is the space in front of the
    // unit.
    p.drawText(value.horizontalAdvance(m_value), baseline, QLatin1Char(' ') + m_unit);
}

StatisticMetricValue *writingWordCountValue(WritingWordCountMetric metric, const StatisticEntity &record,
                                            StatisticMetricValue::Style style)
{
    const qint64 count = StatisticDisplay::wordCount(metric, record);
    return new StatisticMetricValue(QString::number(count), count == 0, QStringLiteral("字"), style);
}

// ---- timing details -------------------------------------------------------------------------

WritingTimingDetails::WritingTimingDetails(const StatisticEntity &record, int fontPx, int maxColumns, QWidget *parent)
    : StatisticArrangedWidget(parent), m_fontPx(fontPx), m_maxColumns(maxColumns)
{
    // Cells and values are appended together, so index i in both lists belongs to the i-th metric
    // of the display order.
    for (WritingTimeMetric metric : kWritingTimeMetricDisplayOrder) {
        auto *cell = new QWidget(this);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(statistic_ui::label(writingTimeMetricLabel(metric), 12, ThemeUtil::mutedTextColor()));
        const std::optional<qint64> seconds = WritingTimeMetricValue::seconds(metric, &record);
        // A missing duration counts as 0 for the muting, so missing, zero and negative durations
        // are all muted.
        auto *value = new StatisticMetricValue(StatisticDisplay::duration(seconds), seconds.value_or(0) <= 0, {},
                                               {.valuePx = fontPx});
        column->addWidget(value);
        m_cells << cell;
        m_values << value;
    }
}

int WritingTimingDetails::columnsAt(int width) const
{
    // The font size takes part in the choice, so the same width can give different column counts
    // for different fontPx.
    return StatisticLayoutRules::timingColumns(width, m_fontPx, m_maxColumns);
}

int WritingTimingDetails::arrange(int width, QList<QRect> *rects) const
{
    const int columns = columnsAt(width);
    const int gap = StatisticLayoutRules::kTimingColumnGap;
    // There is one gap fewer than columns: with 3 columns, 2 gaps come off the width before it is
    // divided. The column count must be at least 1, and a width smaller than the gaps gives cells
    // of width 0, not a negative width.
    const int cellWidth = std::max(0, (width - (columns - 1) * gap) / columns);
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int column = i % columns;
        // A new row starts below the tallest cell of the row before. With 2 columns, cell 2 is the
        // first to get column 0 again; cell 0 is excluded so that no gap precedes the first row.
        if (column == 0 && i > 0) {
            y += rowHeight + StatisticLayoutRules::kTimingRowGap;
            rowHeight = 0;
        }
        const int h = m_cells[i]->sizeHint().height();
        rowHeight = std::max(rowHeight, h);
        rects->append(QRect(column * (cellWidth + gap), y, cellWidth, h));
    }
    return y + rowHeight;
}

// ---- icon action ----------------------------------------------------------------------------

StatisticIconAction::StatisticIconAction(const QString &label, const QString &asset, std::function<void()> action,
                                         std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent), m_asset(asset), m_color(color)
{
    setAccessibleName(label);
    setToolTip(label);
    // An empty function makes the button disabled, and iconColor() then picks the disabled colour.
    // The cursor follows the same test.
    setEnabled(bool(action));
    setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(24, 24);
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

QColor StatisticIconAction::iconColor() const
{
    // The disabled colour takes precedence over a colour passed to the constructor.
    if (!isEnabled()) return ThemeUtil::disabledTextColor();
    return m_color.value_or(ThemeUtil::titleColor());
}

void StatisticIconAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Taking 5 off each side of the fixed 24 pixel square leaves 14, the number passed along with
    // the asset.
    SvgAssetWidget::paint(p, QRectF(rect()).adjusted(5, 5, -5, -5), m_asset, 14, iconColor());
}

// ---- titles and sections --------------------------------------------------------------------

StatisticSectionTitle::StatisticSectionTitle(const QString &title, std::function<void()> help, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QLabel *text = statistic_ui::label(title, 16, ThemeUtil::titleColor(), true);
    text->setAccessibleName(title);
    text->setAccessibleDescription(QStringLiteral("标题"));
    row->addWidget(text);
    // The button has no visible text, so this label serves as its tooltip and accessible name. An
    // empty help function leaves the icon visible but disabled.
    m_help = new StatisticIconAction(title + QStringLiteral("说明"), QStringLiteral("assets/svgs/question_mark.svg"),
                                     std::move(help), ThemeUtil::mutedTextColor());
    row->addWidget(m_help);
    // Takes up the spare width, so the icon stays next to the title when the row is wider than
    // both.
    row->addStretch(1);
}

StatisticPushApart::StatisticPushApart(QWidget *leading, QWidget *trailing, QWidget *parent)
    : StatisticArrangedWidget(parent), m_leading(leading), m_trailing(trailing)
{
    // Both pieces become children of this widget and are deleted with it. The leading piece is
    // required; the trailing one may be null.
    leading->setParent(this);
    if (trailing) trailing->setParent(this);
}

QList<QWidget *> StatisticPushApart::arrangedChildren() const
{
    QList<QWidget *> children{m_leading};
    if (m_trailing) children << m_trailing;
    return children;
}

bool StatisticPushApart::isWrapped(int width) const
{
    if (!m_trailing) return false;
    // Compares the preferred widths plus a gap of at least 12 with the line. Pieces of 100 and 60
    // need 172: they share the line at width 172 and wrap at 171.
    return m_leading->sizeHint().width() + 12 + m_trailing->sizeHint().width() > width;
}

int StatisticPushApart::arrange(int width, QList<QRect> *rects) const
{
    const QSize lead = m_leading->sizeHint();
    if (!m_trailing) {
        const int h = heightOf(m_leading, width);
        // Without a trailing piece the leading one gets the whole width, not just its preferred
        // width.
        rects->append(QRect(0, 0, width, h));
        return h;
    }
    const int trailWidth = std::min(width, m_trailing->sizeHint().width());
    const int trailHeight = heightOf(m_trailing, trailWidth);
    if (!isWrapped(width)) {
        const int h = std::max(lead.height(), trailHeight);
        // The lower piece is centred against the taller one: a 20 high title beside a 30 high
        // switch starts at y 5.
        rects->append(QRect(0, (h - lead.height()) / 2, std::min(lead.width(), width), lead.height()));
        rects->append(QRect(width - trailWidth, (h - trailHeight) / 2, trailWidth, trailHeight));
        return h;
    }
    const int leadWidth = std::min(lead.width(), width);
    const int leadHeight = heightOf(m_leading, leadWidth);
    rects->append(QRect(0, 0, leadWidth, leadHeight));
    const int y = leadHeight + 6;
    // A trailing piece that can wrap gets the full width to spread its own rows. Another piece
    // keeps its preferred width, cut to the line, and sits at the right edge.
    const int wrappedWidth = m_trailing->hasHeightForWidth() ? width : trailWidth;
    const int wrappedHeight = heightOf(m_trailing, wrappedWidth);
    rects->append(QRect(width - wrappedWidth, y, wrappedWidth, wrappedHeight));
    return y + wrappedHeight;
}

// ---- option switches ------------------------------------------------------------------------

namespace {
// One option drawn as plain text. Its look comes from the selection given at construction and does
// not react to a click.
class OptionButton : public QAbstractButton {
public:
    OptionButton(const QString &text, bool selected) : m_selected(selected)
    {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // Exposes the selection as the button's checked state, in step with the bold and
        // underlined painting.
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override
    {
        // Asked many times by each layout pass; its text never changes.
        if (!m_sizeHint) {
            // Measured in bold even when not selected, so an option keeps its width whichever one
            // is selected and the row does not shift.
            const QFontMetrics metrics(statistic_ui::font(13, true));
            m_sizeHint = QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 6);
        }
        return *m_sizeHint;
    }

protected:
    // QAbstractButton would toggle the checked state here on a click. With an empty body the state
    // stays, while clicked() is still emitted.
    void nextCheckState() override {} // the page decides what is selected
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) m_sizeHint.reset();
        QAbstractButton::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = statistic_ui::font(13, m_selected);
        f.setUnderline(m_selected);
        p.setFont(f);
        p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
    mutable std::optional<QSize> m_sizeHint;
};
} // namespace

StatisticOptionSwitch::StatisticOptionSwitch(QStringList options, int selected, std::function<void(int)> onPick,
                                             QWidget *parent)
    : StatisticArrangedWidget(parent)
{
    for (int i = 0; i < options.size(); ++i) {
        auto *button = new OptionButton(options[i], i == selected);
        button->setParent(this);
        // Reports the index of the option. Nothing compares it with the selection, so picking the
        // option already selected calls onPick too.
        connect(button, &QAbstractButton::clicked, this, [onPick, i] {
            if (onPick) onPick(i);
        });
        m_buttons << button;
    }
}

QList<QWidget *> StatisticOptionSwitch::arrangedChildren() const
{
    QList<QWidget *> children;
    for (QAbstractButton *button : m_buttons) children << button;
    return children;
}

int StatisticOptionSwitch::arrange(int width, QList<QRect> *rects) const
{
    const int gap = 12;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QAbstractButton *button : m_buttons) {
        const QSize size = button->sizeHint();
        // The x > 0 test keeps a button wider than the whole line at the start of its row;
        // otherwise an empty row would come first. With two buttons of 50 at width 100, the second
        // would end at 112 and wraps.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + 4;
            rowHeight = 0;
        }
        rects->append(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

namespace {
// The switches' preferred size is their one-line width.
class OneLineSwitch : public StatisticOptionSwitch {
public:
    using StatisticOptionSwitch::StatisticOptionSwitch;
    QSize sizeHint() const override
    {
        int width = 0;
        // The 12 must equal the gap in arrange(). Two buttons of 30 add up to 84, less the last
        // gap 72, and at 72 the second one ends exactly on the edge and stays on the line. The
        // outer max covers a switch without buttons.
        for (QAbstractButton *button : buttons()) width += button->sizeHint().width() + 12;
        return {std::max(0, width - 12), heightForWidth(std::max(0, width - 12))};
    }
};
} // namespace

QWidget *statisticPeriodSelector(bool isWeek, std::function<void(bool week)> onPick)
{
    // The order of the labels fixes the meaning of the index: 0 is the week, 1 the month. The same
    // order is used for the initial selection and for the callback, so all three change together.
    return new OneLineSwitch({QStringLiteral("本周"), QStringLiteral("本月")}, isWeek ? 0 : 1,
                             [onPick](int i) { onPick(i == 0); });
}

QWidget *writingTimeMetricSelector(WritingTimeMetric metric, std::function<void(WritingTimeMetric)> onPick)
{
    QStringList options;
    // The first option is shown as selected if the metric is not in the display order.
    int selected = 0;
    for (int i = 0; i < int(kWritingTimeMetricDisplayOrder.size()); ++i) {
        options << writingTimeMetricLabel(kWritingTimeMetricDisplayOrder[i]);
        if (kWritingTimeMetricDisplayOrder[i] == metric) selected = i;
    }
    // The index is turned back into a metric through the same array the labels came from, so
    // reordering that array keeps labels and results matched.
    return new OneLineSwitch(options, selected, [onPick](int i) { onPick(kWritingTimeMetricDisplayOrder[i]); });
}

QWidget *writingWordCountMetricSelector(WritingWordCountMetric metric, std::function<void(WritingWordCountMetric)> onPick)
{
    return new OneLineSwitch({writingWordCountMetricLabel(WritingWordCountMetric::writing),
                              writingWordCountMetricLabel(WritingWordCountMetric::total)},
                             metric == WritingWordCountMetric::writing ? 0 : 1, [onPick](int i) {
                                 onPick(i == 0 ? WritingWordCountMetric::writing : WritingWordCountMetric::total);
                             });
}

StatisticSection::StatisticSection(const QString &title, QWidget *content, std::function<void()> help,
                                   QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_titleText(title)
{
    setAccessibleName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(14);
    m_title = new StatisticSectionTitle(title, std::move(help));
    // The title bar is item 0 of this layout and the content item 1. Derived sections fetch their
    // content by that index, so nothing may be inserted before it.
    column->addWidget(new StatisticPushApart(m_title, trailing));
    if (content) column->addWidget(content);
}

void StatisticSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    // Only the rounded shape is filled; outside the corners the parent's background remains
    // visible.
    p.fillPath(path, ThemeUtil::containerColor());
}

StatisticHeader::StatisticHeader(WritingWordCountMetric metric, std::function<void(WritingWordCountMetric)> onPick,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 14, 24, 14);
    QLabel *title = statistic_ui::label(QStringLiteral("数据统计"), 22, ThemeUtil::titleColor(), true);
    title->setAccessibleName(QStringLiteral("数据统计"));
    title->setAccessibleDescription(QStringLiteral("标题"));
    column->addWidget(new StatisticPushApart(title, writingWordCountMetricSelector(metric, std::move(onPick))));
}

void StatisticHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    // Drawn after the background, on the last pixel row inside the widget, so it takes no extra
    // height.
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}
