/*
 * Builds the rows of the memo settings out of labels, a switch and self-painted hover boxes.
 * Whether a row reacts is fixed when it is built: isInteractive() only asks if a callback was
 * given, and cursor, colour and enabled state all follow from that. A row therefore does not
 * change its value or state later; the owner replaces it with a new one. A tap ends in the stored
 * callback, for a choice row by way of a drop-down list.
 */
#include "pages/memo/settings/memo_settings_controls.h"

#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

QColor memoSettingsTextColor(bool enabled)
{
    return enabled ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor();
}

// Changes one role in a copy of the label's palette, so its other colours stay. The colour is
// fixed at this moment, while the rows that paint themselves ask ThemeUtil again on each paint.
void memoSettingsSetColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The value box of a choice row: the value cut with an ellipsis and a drop-down arrow.
class MemoSettingsChoiceBox : public MouseHover {
public:
    MemoSettingsChoiceBox(MemoSettingsChoice *row, QString value, bool enabled, Params params, QWidget *parent)
        : MouseHover(std::move(params), parent), m_row(row), m_value(std::move(value)), m_enabled(enabled)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        if (m_enabled && hovering()) {
            QPainterPath path;
            path.addRoundedRect(box, 5, 5);
            p.fillPath(path, ThemeUtil::pageBgColor());
        }
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        // The box is in floating-point coordinates, so its bottom is the full height. With a
        // height of 30 the line runs at y 29.5, and its 1 px pen covers exactly the last pixel
        // row.
        p.drawLine(QPointF(box.left() + 2, box.bottom() - 0.5), QPointF(box.right() - 2, box.bottom() - 0.5));
        const QFont font = ThemeUtil::uiFont(14);
        p.setFont(font);
        p.setPen(memoSettingsTextColor(m_enabled));
        // Leaves 2 px on the left, 18 px for the arrow and 2 px between them. A box 120 wide has
        // 98 px for text; a longer value is cut there and does not run under the arrow.
        const QRectF text(box.left() + 2, box.top(), box.width() - 2 - 18 - 2, box.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(m_value, Qt::ElideRight, text.width()));
        SvgAssetWidget::paint(p, QRectF(box.right() - 18, box.center().y() - 9, 18, 18),
                              QStringLiteral("assets/svgs/arrow_down.svg"), 18,
                              m_enabled ? ThemeUtil::subtitleColor() : ThemeUtil::placeholderColor());
    }

private:
    MemoSettingsChoice *m_row;
    QString m_value;
    bool m_enabled;
};

} // namespace

MemoSettingsSectionHeader::MemoSettingsSectionHeader(const QString &title, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(38);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 7);
    m_label = new QLabel(title, this);
    m_label->setFont(ThemeUtil::uiFont(12, QFont::Medium));
    memoSettingsSetColor(m_label, ThemeUtil::subtitleColor());
    row->addWidget(m_label, 0, Qt::AlignLeft | Qt::AlignBottom);
}

// Keeps the plain text in m_text because QLabel::text() would return the markup built here. The
// rich text exists for the line height, and escaping makes characters such as < show as typed.
MemoSettingsNote::MemoSettingsNote(const QString &text, QWidget *parent) : QLabel(parent), m_text(text)
{
    setTextFormat(Qt::RichText);
    setText(QStringLiteral("<div style=\"line-height:150%\">") + text.toHtmlEscaped() + QStringLiteral("</div>"));
    setWordWrap(true);
    setFont(ThemeUtil::uiFont(12));
    setContentsMargins(20, 10, 20, 6);
    memoSettingsSetColor(this, ThemeUtil::subtitleColor());
    // The plain text is set here so that assistive tools read the note without the div markup.
    setAccessibleName(text);
}

MemoSettingsSwitch::MemoSettingsSwitch(const QString &title, bool value, std::function<void(bool)> onChanged,
                                       QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    setMinimumHeight(55);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    m_title = new QLabel(title, this);
    m_title->setFont(ThemeUtil::uiFont(13, QFont::Medium));
    m_title->setWordWrap(true);
    // isInteractive() can be asked here because m_onChanged was filled in the initialiser list.
    // The switch below gets a copy of the same callback, so title colour and switch state agree.
    memoSettingsSetColor(m_title, memoSettingsTextColor(isInteractive()));
    row->addWidget(m_title, 1);
    CustomSwitch::Params params;
    params.value = value;
    params.onChanged = m_onChanged;
    m_switch = new CustomSwitch(params, this);
    m_switch->setAccessibleName(title);
    m_switch->setEnabled(isInteractive());
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

MemoSettingsChoice::MemoSettingsChoice(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setFixedHeight(55);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(20);
    auto *title = new QLabel(m_params.title, this);
    title->setFont(ThemeUtil::uiFont(13, QFont::Medium));
    memoSettingsSetColor(title, memoSettingsTextColor(isInteractive()));
    row->addWidget(title, 1);
    const bool enabled = isInteractive();
    MouseHover::Params hover;
    hover.cursor = enabled ? Qt::PointingHandCursor : Qt::ArrowCursor;
    // The tap handler reaches the row through a guarded pointer, so a tap delivered after the row
    // is gone does nothing. Without a callback no handler is set at all.
    QPointer<MemoSettingsChoice> self(this);
    if (enabled) {
        hover.onTap = [self](MouseHover *, QPoint) {
            if (self) self->open();
        };
    }
    m_box = new MemoSettingsChoiceBox(this, shownValue(), enabled, hover, this);
    m_box->setObjectName(QStringLiteral("memoSettingsChoiceBox"));
    m_box->setFixedSize(int(m_params.valueWidth), 30);
    m_box->setAccessibleName(m_params.title);
    m_box->setAccessibleDescription(shownValue());
    m_box->setEnabled(enabled);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
}

// An index outside the options gives an empty string, since QStringList::value() does not fail on
// it. A given valueText wins even when it matches none of the options.
QString MemoSettingsChoice::shownValue() const
{
    if (m_params.valueText) return *m_params.valueText;
    return m_params.options.value(m_params.selected);
}

void MemoSettingsChoice::open()
{
    // The box has no tap handler when disabled, but open() is public and can be called directly,
    // so it checks again.
    if (!isInteractive()) return;
    DropdownDialog dropdown;
    dropdown.tag = QString::fromLatin1(kTagPrefix) + m_params.key;
    dropdown.anchorContext = m_box;
    // An index outside the list is left unset, so the drop-down is not told to mark an entry that
    // does not exist.
    if (m_params.selected >= 0 && m_params.selected < m_params.options.size()) dropdown.selectedIndex = m_params.selected;
    dropdown.itemHeight = 40;
    dropdown.width = m_box->width() > 0 ? m_box->width() : m_params.valueWidth;
    dropdown.maxVisibleCount = 6;
    dropdown.items = m_params.options;
    // The handler holds its own copy of the callback and not the row. Choosing an entry can lead
    // to the settings tab being rebuilt, and the row may be gone while the handler is still in
    // use.
    const std::function<void(int)> changed = m_params.onChanged;
    dropdown.onSelected = [changed](int index) {
        if (changed) changed(index);
    };
    dropdown.show();
}

// The cursor is chosen from onTap before it is moved into m_onTap, because the base class is
// constructed before the members. The widget is 58 px high: an 8 px gap on top and the 50 px row.
MemoSettingsReset::MemoSettingsReset(const QString &title, std::function<void()> onTap, QWidget *parent)
    : MouseHover(Params{.cursor = onTap ? Qt::PointingHandCursor : Qt::ArrowCursor}, parent), m_title(title),
      m_onTap(std::move(onTap))
{
    setFixedHeight(50 + 8);
    setAccessibleName(title);
    setEnabled(isInteractive());
    setOnTap([this](MouseHover *, QPoint) { trigger(); });
}

void MemoSettingsReset::trigger()
{
    if (m_onTap) m_onTap();
}

void MemoSettingsReset::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Hover colour and text use only the lower 50 px, so the gap above stays unpainted. The tap
    // handler belongs to the whole widget, gap included.
    const QRectF row(0, 8, width(), height() - 8);
    if (isInteractive() && hovering()) p.fillRect(row, ThemeUtil::pageBgColor());
    p.setFont(ThemeUtil::uiFont(13, QFont::DemiBold));
    p.setPen(memoSettingsTextColor(isInteractive()));
    p.drawText(row, Qt::AlignCenter, m_title);
}

MemoSettingsAction::MemoSettingsAction(const QString &title, const QString &value, std::function<void()> onTap,
                                       QWidget *parent)
    : MouseHover(Params{.cursor = onTap ? Qt::PointingHandCursor : Qt::ArrowCursor}, parent), m_title(title),
      m_value(value), m_onTap(std::move(onTap))
{
    setFixedHeight(55);
    setAccessibleName(title);
    setAccessibleDescription(value);
    setEnabled(isInteractive());
    setOnTap([this](MouseHover *, QPoint) { trigger(); });
}

void MemoSettingsAction::trigger()
{
    if (m_onTap) m_onTap();
}

void MemoSettingsAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isInteractive() && hovering()) p.fillRect(rect(), ThemeUtil::pageBgColor());
    const QRectF inner = QRectF(rect()).adjusted(20, 0, -20, 0);
    const QFont titleFont = ThemeUtil::uiFont(13, QFont::Medium);
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(m_title);
    p.setFont(titleFont);
    p.setPen(memoSettingsTextColor(isInteractive()));
    // The title gets its measured width plus one pixel, so that rounding does not clip its last
    // glyph. The title is not shortened; only the value gives way.
    p.drawText(QRectF(inner.left(), inner.top(), titleWidth + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_title);
    const QRectF arrow(inner.right() - 14, inner.center().y() - 7, 14, 14);
    SvgAssetWidget::paint(p, arrow, QStringLiteral("assets/svgs/arrow_right.svg"), 14, ThemeUtil::subtitleColor());
    const QFont valueFont = ThemeUtil::uiFont(12);
    // The value takes what is left between title and arrow, with gaps of 16 and 12 px. In a row
    // 400 wide with a title of 60, the arrow starts at 366 and the value runs from 96 to 354, so
    // it has 258 px.
    const QRectF value(inner.left() + titleWidth + 16, inner.top(), arrow.left() - 12 - (inner.left() + titleWidth + 16),
                       inner.height());
    p.setFont(valueFont);
    p.setPen(ThemeUtil::subtitleColor());
    // A very long title can make the remaining width negative, so it is raised to 0 before the
    // text is cut.
    p.drawText(value, Qt::AlignVCenter | Qt::AlignRight,
               QFontMetricsF(valueFont).elidedText(m_value, Qt::ElideRight, std::max(0.0, value.width())));
}
