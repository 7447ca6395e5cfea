/*
 * Clickable, keyboard-operable option widgets for settings rows, plus the colour, focus and dialog
 * helpers used with them. The action widget turns a left click, Enter or Space into one stored
 * callback and keeps the hover and focus flags; its subclasses only read those flags when they
 * paint. Selection is fixed at construction, so showing another choice means building new widgets,
 * and the focus helpers carry keyboard focus across such a rebuild by position. Swatches are
 * assembled from the generic option through its parameters, and the wrap row lays out widgets of
 * fixed size.
 */
#include "pages/book/settings/focusable_option_controls.h"

#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/highlights/editor_highlight_colors.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/accessible_info.h"
#include "widget/svg_asset_widget.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// ---- FocusableActionWidget ------------------------------------------------------------

FocusableActionWidget::FocusableActionWidget(std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    // Strong focus means both Tab and a click can focus the widget, which the key handling depends
    // on.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Disabling also takes the widget out of the Tab order, so it no longer counts in the positions
// used by focusedPosition() and restoreFocus().
void FocusableActionWidget::setActionEnabled(bool enabled)
{
    m_enabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Changing the policy does not take away focus already held. Clearing it here runs
    // focusOutEvent(), which resets the painted focus flag.
    if (!enabled && hasFocus()) clearFocus();
    update();
}

void FocusableActionWidget::trigger()
{
    // The action may rebuild the panel this widget lives in: run a copy.
    if (!m_enabled || !m_action) return;
    const auto action = m_action;
    action();
}

// Auto-repeat is refused so that holding Enter or Space runs the action once, not repeatedly.
// Refused keys are ignored rather than swallowed, so a parent can still handle Tab, arrows or
// Escape.
void FocusableActionWidget::keyPressEvent(QKeyEvent *event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!activates || event->isAutoRepeat() || !m_enabled) {
        event->ignore();
        return;
    }
    event->accept();
    // Kept last: the action may destroy this widget, so no member may be used after it.
    trigger();
}

void FocusableActionWidget::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

// Acts on release, so a press can be cancelled by dragging out of the widget before letting go.
// Other buttons never reach the main action, which leaves the right button free for
// FocusableOption's secondary one.
void FocusableActionWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) trigger();
}

void FocusableActionWidget::focusInEvent(QFocusEvent *event)
{
    // The flag is set before the repaint is requested, because the subclasses choose their border
    // from it in paintEvent().
    m_focused = true;
    update();
    QWidget::focusInEvent(event);
}

void FocusableActionWidget::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    update();
    QWidget::focusOutEvent(event);
}

void FocusableActionWidget::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void FocusableActionWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// ---- FocusableSegmentOption -----------------------------------------------------------

FocusableSegmentOption::FocusableSegmentOption(const QString &label, const QString &accessibleLabel, bool selected,
                                               QSizeF previewSize, Preview preview, Look look,
                                               std::function<void()> action, QWidget *parent)
    : FocusableActionWidget(std::move(action), parent), m_label(label), m_selected(selected), m_previewSize(previewSize),
      m_preview(std::move(preview)), m_look(look)
{
    setAccessibleName(accessibleLabel);
    // Selection is otherwise shown only by colour and bold text, so it is also put into words for
    // screen readers.
    setAccessibleDescription(selected ? QStringLiteral("已选中") : QString());
    setMinimumHeight(32);
    // Expanding horizontally lets neighbouring segments share the row; a label that then gets too
    // little room is elided when painted.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FocusableSegmentOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays inside the
    // widget and is not smeared over two pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_selected ? m_look.selectedFill : (isHovered() ? m_look.hoverFill : QColor(Qt::transparent));
    // Focus wins over selection for the border. An unselected, unfocused segment gets an invalid
    // colour, which the next line turns into no outline at all.
    QColor border = isFocused() ? QColor::fromRgba(kFocusBorder) : (m_selected ? m_look.selectedBorder : QColor());
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);

    // The weight must be settled before measuring, since bold text is wider and changes both the
    // elision and the centring.
    const QFont font = ThemeUtil::uiFont(12, m_selected ? QFont::Bold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const qreal gap = m_preview ? 4 : 0;
    const qreal previewWidth = m_preview ? m_previewSize.width() : 0;
    // Preview, gap and label are centred as one group, with 8 pixels held back for the sides. At
    // width 100 with a 20-pixel preview, the label may take 100 - 8 - 20 - 4 = 68. A 30-pixel
    // label makes a group of 54, so the preview starts at 23 and the text at 47. The lower bound
    // of 0 covers a segment narrower than its preview.
    const qreal available = std::max<qreal>(0, width() - 8 - previewWidth - gap);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, available);
    const qreal total = previewWidth + gap + metrics.horizontalAdvance(text);
    qreal x = (width() - total) / 2;
    if (m_preview) {
        m_preview(p, QRectF(x, (height() - m_previewSize.height()) / 2, m_previewSize.width(), m_previewSize.height()));
        x += previewWidth + gap;
    }
    p.setFont(font);
    p.setPen(m_selected ? m_look.selectedText : m_look.text);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- FocusableFooterAction ------------------------------------------------------------

FocusableFooterAction::FocusableFooterAction(const QString &label, const QString &accessibleLabel, bool enabled,
                                             QColor enabledColor, QColor disabledColor, QColor hoverFill,
                                             std::function<void()> action, QWidget *parent)
    : FocusableActionWidget(std::move(action), parent), m_label(label), m_enabledColor(enabledColor),
      m_disabledColor(disabledColor), m_hoverFill(hoverFill)
{
    setAccessibleName(accessibleLabel);
    setActionEnabled(enabled);
    // The width follows the label in the same 12-pixel font that paintEvent() uses, plus 8 pixels
    // on each side. Changing one font without the other would clip or loosen the text.
    setFixedSize(QFontMetrics(ThemeUtil::uiFont(12)).horizontalAdvance(label) + 16, 26);
}

void FocusableFooterAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(isFocused() ? QPen(QColor::fromRgba(kFocusBorder), 1) : QPen(Qt::NoPen));
    p.setBrush(isHovered() && isActionEnabled() ? m_hoverFill : QColor(Qt::transparent));
    p.drawRoundedRect(box, 5, 5);
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(isActionEnabled() ? m_enabledColor : m_disabledColor);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- FocusableOption ------------------------------------------------------------------

FocusableOption::FocusableOption(Params params, QWidget *parent)
    : FocusableActionWidget(params.action, parent), m_params(std::move(params))
{
    // The size is fixed here because OptionWrapRow places options by their current size and never
    // resizes them.
    setFixedSize(m_params.size);
    setAccessibleName(m_params.accessibleLabel);
    AccessibleInfo::setRole(this, QAccessible::Button);
    AccessibleInfo::setLabel(this, m_params.accessibleLabel);
    AccessibleInfo::setSelected(this, m_params.selected);
}

// Selected and focused options share one border colour and width, so the fill and the content have
// to tell the two states apart.
QColor FocusableOption::currentBorderColor() const
{
    if (m_params.selected || isFocused()) return QColor::fromRgba(kFocusBorder);
    return m_params.borderColor;
}

qreal FocusableOption::currentBorderWidth() const
{
    return m_params.selected || isFocused() ? 1.5 : 1.0;
}

void FocusableOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal border = currentBorderWidth();
    // Insetting by half the pen width keeps the whole stroke inside the widget: a 1.5-pixel border
    // moves the shape in by 0.75 on every side.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    if (m_params.shape == Shape::circle) shape.addEllipse(box);
    else shape.addRoundedRect(box, kRectangleRadius, kRectangleRadius);
    if (m_params.fill) p.fillPath(shape, *m_params.fill);
    if (m_params.content) {
        p.save();
        // Content is clipped to the shape, so a painter that fills the whole box cannot spill past
        // the round edge. The clip is dropped before the border is drawn, as it would otherwise
        // cut off the outer half of the stroke.
        p.setClipPath(shape);
        m_params.content(p, box);
        p.restore();
    }
    const QColor color = currentBorderColor();
    // An invalid or fully transparent border colour means no outline is drawn.
    if (color.isValid() && color.alpha() > 0) {
        p.setPen(QPen(color, border));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
}

void FocusableOption::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_params.secondaryAction) {
        event->accept();
        // Copied before the call for the same reason as in trigger(): the callback may rebuild the
        // panel and destroy this option together with its parameters.
        const auto secondary = m_params.secondaryAction;
        secondary(this, event->position().toPoint());
        return;
    }
    FocusableActionWidget::mousePressEvent(event);
}

// ---- colour swatches -------------------------------------------------------------------

namespace option_controls {

// WCAG relative luminance, from 0 for black to 1 for white. Channels are made linear before
// weighting, and alpha is ignored, so a translucent colour has to be blended first.
qreal relativeLuminance(const QColor &color)
{
    const auto linear = [](qreal c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

QColor checkMarkColor(const QColor &fill)
{
    // Pure red has a luminance of about 0.21 and gets a white mark; pure green, at about 0.72,
    // gets the dark one.
    return relativeLuminance(fill) > 0.55 ? QColor::fromRgba(0xFF333333u) : QColor(Qt::white);
}

// Lays a translucent colour over a backdrop and returns an opaque result; the alpha of the bottom
// colour is not used. Black at half alpha over white gives mid grey.
QColor blend(const QColor &top, const QColor &bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

namespace {
// Lists all descendants that can take focus, at any depth but without the root itself. The order
// follows the object tree, so positions match across a rebuild only if the widgets are created in
// the same order.
QList<QWidget *> focusableWidgetsIn(const QWidget *root)
{
    QList<QWidget *> out;
    if (!root) return out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->focusPolicy() != Qt::NoFocus) out << w;
    return out;
}
} // namespace

// Call this before the old widgets are replaced and pass the result to restoreFocus() afterwards.
// It returns -1 when nothing below the root has focus, including when the root is null.
int focusedPosition(const QWidget *root)
{
    const QList<QWidget *> widgets = focusableWidgetsIn(root);
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i]->hasFocus()) return i;
    return -1;
}

void restoreFocus(const QWidget *root, int position, QWidget *fallback)
{
    // With no focus inside beforehand, nothing is focused now, so a rebuild does not steal focus
    // from elsewhere.
    if (position < 0) return;
    const QList<QWidget *> widgets = focusableWidgetsIn(root);
    // When fewer controls remain than before, the old position may no longer exist. With focus at
    // position 5 and four widgets left, the fallback gets it, if there is one.
    if (position < widgets.size()) widgets[position]->setFocus(Qt::OtherFocusReason);
    else if (fallback) fallback->setFocus(Qt::OtherFocusReason);
}

QScrollArea *transparentScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the horizontal bar switched off its rows
    // must be able to shrink or wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Neither the viewport nor the rebuilt content paints; the scroll bar keeps its look.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

// The panel is built when the dialog layer calls the builder, not here, so whatever the callable
// captures must stay valid until then. A click on the mask or a back action also dismisses the
// dialog, so closing cannot be assumed to go through the panel's own buttons.
DialogHandle showSettingsDialog(const QString &tag, std::function<QWidget *()> buildPanel)
{
    return DialogLayer::show({.builder = [buildPanel = std::move(buildPanel)](const DialogHandle &) -> QWidget * {
                                  return buildPanel();
                              },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = tag,
                              .clickMaskDismiss = true,
                              .backDismiss = true});
}

QWidget *dialogHeader(const QString &title, QFont::Weight weight, const QString &closeLabel,
                      std::function<void()> onClose, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title, header);
    label->setFont(ThemeUtil::uiFont(16, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    label->setPalette(palette);
    row->addWidget(label);
    row->addStretch();
    auto *close = new DialogCloseButton(28, std::move(onClose));
    close->setAccessibleName(closeLabel);
    // The button is created without a parent; adding it to the layout makes the header its owner.
    row->addWidget(close);
    return header;
}

namespace {

// The editor background with a painted layer above it.
class BackdropPreview : public QWidget {
public:
    // Created without a parent, so the caller has to place it in a layout or otherwise take
    // ownership.
    BackdropPreview(const std::shared_ptr<EditorConfigLogic> &config, BackdropPaint paint, const QString &label)
    {
        setMinimumHeight(60);
        m_background = EditorBackgroundWidget::currentBgWidget(config, this);
        m_layer = new Layer(std::move(paint), this);
        setAccessibleName(label);
        AccessibleInfo::setRole(this, QAccessible::Graphic);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The background may be null, in which case only the painted layer is shown. Neither child
        // sits in a layout, so this is where they get their size.
        if (m_background) m_background->setGeometry(rect());
        m_layer->setGeometry(rect());
        // Keeps the painted layer above the background, which covers the same rectangle.
        m_layer->raise();
    }

private:
    class Layer : public QWidget {
    public:
        Layer(BackdropPaint paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
        {
            // The layer covers the whole preview, so without this it would take the mouse events
            // meant for what lies below.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing, true);
            m_paint(p, QRectF(rect()), devicePixelRatioF());
        }

    private:
        BackdropPaint m_paint;
    };

    QWidget *m_background = nullptr;
    Layer *m_layer = nullptr;
};

} // namespace

QWidget *createBackdropPreview(const std::shared_ptr<EditorConfigLogic> &config, BackdropPaint paint,
                               const QString &accessibleLabel)
{
    return new BackdropPreview(config, std::move(paint), accessibleLabel);
}

} // namespace option_controls

FocusableOption *createColorSwatch(const QString &value, const QString &label, bool selected,
                                   const ColorSwatchLook &look, std::function<void()> action,
                                   std::function<void(QWidget *, QPoint)> secondaryAction, QWidget *parent)
{
    FocusableOption::Params params;
    params.size = QSize(option_controls::kSwatchSize, option_controls::kSwatchSize);
    params.accessibleLabel = label;
    params.selected = selected;
    params.borderColor = look.border;
    params.action = std::move(action);
    params.shape = FocusableOption::Shape::circle;
    params.secondaryAction = std::move(secondaryAction);
    // The value is either the word "automatic", drawn as a labelled circle, or a colour string.
    // Only the colour case gets a check mark; a selected automatic swatch shows its state through
    // its text colour and border.
    if (value == QLatin1String("automatic")) {
        params.fill = look.automaticFill;
        const QColor text = selected ? look.automaticSelectedText : look.automaticText;
        params.content = [text](QPainter &p, const QRectF &box) {
            // 8.5 in the design; whole pixels here.
            p.setFont(ThemeUtil::uiFont(9, QFont::DemiBold));
            p.setPen(text);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("自动"));
        };
    } else {
        // A string that does not parse becomes 0, which is fully transparent, so the swatch stays
        // usable but shows no fill.
        const QColor color = QColor::fromRgba(EditorHighlightColors::parseColorInt(value).value_or(0u));
        params.fill = color;
        if (selected) {
            // The mark is judged against the colour as seen, not as stored. Black at about 10%
            // alpha over white looks light grey, with a luminance near 0.78, and needs the dark
            // mark; judged unblended it would count as black and get a white one.
            const QColor judged = look.blendOver ? option_controls::blend(color, *look.blendOver) : color;
            const QColor mark = option_controls::checkMarkColor(judged);
            params.content = [mark](QPainter &p, const QRectF &box) {
                SvgAssetWidget::paint(p, box, QStringLiteral("assets/svgs/check.svg"), 12, mark);
            };
        }
    }
    return new FocusableOption(std::move(params), parent);
}

// ---- OptionWrapRow ---------------------------------------------------------------------

OptionWrapRow::OptionWrapRow(int spacing, QWidget *parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout to ask heightForWidth(), since the number of lines depends on the
    // width given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void OptionWrapRow::addOption(QWidget *option)
{
    option->setParent(this);
    m_options << option;
    // Setting a new parent hides a widget, so it has to be shown again explicitly.
    option->show();
    updateGeometry();
}

// One pass serves both measuring and moving, so the reported height cannot drift from the real
// placement. With 24-pixel options, spacing 8 and width 90, three fit at x = 0, 32 and 64; the
// fourth would end at 120, so it wraps to y = 32 and the height is 56. An empty row has height 0.
int OptionWrapRow::place(int width, bool apply) const
{
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget *option : m_options) {
        const QSize size = option->size();
        // The test for x > 0 keeps an option wider than the row on its current line; otherwise a
        // blank line would be added before it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + m_spacing;
            rowHeight = 0;
        }
        if (apply) option->move(x, y);
        x += size.width() + m_spacing;
        // A line is as tall as its tallest option, and the next line starts below that.
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

int OptionWrapRow::heightForWidth(int width) const
{
    return place(width, false);
}

QSize OptionWrapRow::sizeHint() const
{
    // Before the first layout the width may be tiny, so at least one swatch width is assumed.
    const int w = std::max(width(), option_controls::kSwatchSize);
    return {w, heightForWidth(w)};
}

void OptionWrapRow::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}
