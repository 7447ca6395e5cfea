/*
 * Builds the caret settings panel and the focusable option controls it is made of. A click or key
 * press on a control runs its action, which writes to the shared EditorConfigLogic or opens the
 * colour picker. The configuration's changed signal then makes the panel build its whole content
 * again, so controls are replaced and not updated in place. Widgets are found by C++ type, object
 * name and position in the child tree, which makes creation order and row names part of the
 * contract. The preview paints from the same configuration and can take a colour that is not
 * stored yet.
 */
#include "pages/book/settings/editor_cursor_setting_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/appearance/editor_cursor_config.h"
#include "utils/theme_util.h"
#include "widget/dialog/color_picker_dialog.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// ---- FocusableActionWidget ------------------------------------------------------------

FocusableActionWidget::FocusableActionWidget(std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_action(std::move(action))
{
    // These values match what setActionEnabled(true) sets, because m_enabled starts as true.
    // StrongFocus lets both Tab and a click give focus.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Keeps a flag of its own and leaves QWidget::setEnabled alone, so a disabled control still gets
// enter and leave events. Subclasses that paint differently when disabled have to ask
// isActionEnabled().
void FocusableActionWidget::setActionEnabled(bool enabled)
{
    m_enabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Changing the policy to NoFocus does not take away focus the widget already has, so it is
    // dropped here. The resulting focusOutEvent also resets m_focused.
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

// Ignored keys travel on to the parent widget, so Tab, Escape and the like keep their usual
// meaning. Auto-repeat is refused as well: holding Enter runs the action once, not once per
// repeat.
void FocusableActionWidget::keyPressEvent(QKeyEvent *event)
{
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (!activates || event->isAutoRepeat() || !m_enabled) {
        event->ignore();
        return;
    }
    event->accept();
    // This stays the last statement: the action may replace the content this widget sits in, so no
    // member is used after it.
    trigger();
}

// Activation happens on the key press, so the release has no work here and passes to the parent.
void FocusableActionWidget::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

// Acts on release and only inside the widget, so a press can be cancelled by dragging off before
// letting go. Other mouse buttons do nothing.
void FocusableActionWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) trigger();
}

// The flag is what the subclasses' paintEvent reads, through isFocused(), to choose the border.
void FocusableActionWidget::focusInEvent(QFocusEvent *event)
{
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

// Hover is recorded even while the action is disabled. A subclass that should not react then has
// to combine isHovered() with isActionEnabled(), as the footer action does.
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
    // Whether the option is selected is fixed here for the widget's lifetime; there is no setter,
    // and a new choice shows up through new options made by EditorCursorSettingPanel::rebuild().
    setAccessibleName(accessibleLabel);
    // Selection is otherwise visible only as colour and bold type, so assistive tools get it as
    // text.
    setAccessibleDescription(selected ? QStringLiteral("已选中") : QString());
    // A bare QWidget has no size hint, so with the Fixed vertical policy this minimum becomes the
    // actual height of 32.
    setMinimumHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FocusableSegmentOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A 1-pixel pen is centred on its path; the half-pixel inset keeps the whole line inside the
    // widget and on pixel boundaries.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A selected segment keeps its fill under the pointer; the hover fill is for unselected ones
    // only.
    QColor fill = m_selected ? m_look.selectedFill : (isHovered() ? m_look.hoverFill : QColor(Qt::transparent));
    // Focus wins over selection, so the focused segment stays recognisable even when it is also
    // the selected one. The default QColor() is invalid and leads to no pen at all.
    QColor border = isFocused() ? QColor::fromRgba(kFocusBorder) : (m_selected ? m_look.selectedBorder : QColor());
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);

    // The same font is used for measuring and drawing. Bold text is wider, so measuring with the
    // normal weight would put the selected label off centre.
    const QFont font = ThemeUtil::uiFont(12, m_selected ? QFont::Bold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const qreal gap = m_preview ? 4 : 0;
    const qreal previewWidth = m_preview ? m_previewSize.width() : 0;
    // Leaves 4 pixels free at each side. At width 100 with a 9-wide preview, 100 - 8 - 9 - 4 gives
    // 79 for the text; a longer label is elided. The lower bound of 0 covers widgets narrower than
    // their fixed parts.
    const qreal available = std::max<qreal>(0, width() - 8 - previewWidth - gap);
    const QString text = metrics.elidedText(m_label, Qt::ElideRight, available);
    const qreal total = previewWidth + gap + metrics.horizontalAdvance(text);
    // Preview, gap and text are centred as one group. At width 100, a 9-wide preview and a 24-wide
    // label total 37, so the preview starts at 31.5 and the text at 44.5.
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
    // Runs before the first paint so that focus policy and cursor agree with the enabled state
    // from the start.
    setActionEnabled(enabled);
    // The size comes from the label once, with 8 pixels of room on each side; the label has no
    // setter, so it never needs measuring again.
    setFixedSize(QFontMetrics(ThemeUtil::uiFont(12)).horizontalAdvance(label) + 16, 26);
}

void FocusableFooterAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(isFocused() ? QPen(QColor::fromRgba(kFocusBorder), 1) : QPen(Qt::NoPen));
    // The base class tracks hover for disabled actions too, hence the second condition.
    p.setBrush(isHovered() && isActionEnabled() ? m_hoverFill : QColor(Qt::transparent));
    p.drawRoundedRect(box, 5, 5);
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(isActionEnabled() ? m_enabledColor : m_disabledColor);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

// ---- the preview ----------------------------------------------------------------------

namespace {

// Draws the sample text and caret on a transparent widget above the background. It reads the
// configuration at each paint and keeps no copy of the values.
class CursorPreviewOverlay : public QWidget {
public:
    CursorPreviewOverlay(std::shared_ptr<EditorConfigLogic> config, std::optional<QColor> colorOverride, QWidget *parent)
        : QWidget(parent), m_config(std::move(config)), m_override(colorOverride)
    {
        // Purely a picture: pointer events go to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QFont font = ThemeUtil::uiFont(19);
        const QFontMetricsF metrics(font);
        const QString before = QStringLiteral("Tirven");
        const QString after = QStringLiteral("码字");
        const qreal caretWidth = m_config->editorCursorWidth();
        const qreal caretHeight = 27 * editor_cursor::heightFactor(m_config->editorCursorHeightScale());
        const qreal gap = 3;
        // Both words, the caret and a 3-pixel gap on each side of it are centred together, so a
        // thicker caret pushes the words apart instead of overlapping them.
        const qreal total =
            metrics.horizontalAdvance(before) + gap + caretWidth + gap + metrics.horizontalAdvance(after);
        qreal x = (width() - total) / 2;
        // drawText takes a baseline, not a top edge. With height 70, ascent 20 and descent 5 this
        // gives 35 + 7.5 = 42.5, so the text runs from 22.5 to 47.5 and its middle is at 35.
        const qreal baseline = height() / 2 + (metrics.ascent() - metrics.descent()) / 2;
        p.setFont(font);
        p.setPen(m_config->currentFontColor());
        p.drawText(QPointF(x, baseline), before);
        x += metrics.horizontalAdvance(before) + gap;
        const QRectF caret(x, (height() - caretHeight) / 2, caretWidth, caretHeight);
        // The override lets the colour picker show a candidate colour while the stored one stays
        // as it is.
        const QColor color = m_override.value_or(m_config->editorCursorColor());
        // A radius from the configuration comes first, then the system's, then square corners.
        // When drawn it is capped at half the caret width: a radius of 4 on a 2-wide caret becomes
        // 1, which gives fully rounded ends.
        const qreal radius =
            m_config->editorCursorRadius().value_or(editor_cursor::systemCornerRadius().value_or(0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(caret, std::min(radius, caretWidth / 2), std::min(radius, caretWidth / 2));
        x += caretWidth + gap;
        p.setPen(m_config->currentFontColor());
        p.drawText(QPointF(x, baseline), after);
    }

private:
    std::shared_ptr<EditorConfigLogic> m_config;
    std::optional<QColor> m_override;
};

// Stacks the editor background and the caret overlay inside a rounded outline that the frame
// paints itself. Both children are kept 1 pixel in from the edge, as they would otherwise cover
// the outline.
class CursorPreviewFrame : public QWidget {
public:
    CursorPreviewFrame(std::shared_ptr<EditorConfigLogic> config, std::optional<QColor> colorOverride, QWidget *parent)
        : QWidget(parent), m_config(config)
    {
        setFixedHeight(EditorCursorSettingDialog::kPreviewHeight);
        m_background = EditorBackgroundWidget::currentBgWidget(config, this);
        // Created after the background, because later siblings are stacked on top of earlier ones.
        m_overlay = new CursorPreviewOverlay(config, colorOverride, this);
        // The spoken description is put together once from the current settings; it stays current
        // in the panel because each rebuild makes a new frame.
        setAccessibleName(QStringLiteral("光标效果预览，") + config->editorCursorSummary() + QStringLiteral("，")
                          + editor_cursor::label(config->editorCursorCorner()) + QStringLiteral("，")
                          + editor_cursor::label(config->editorCursorBlink()));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Inside the 1-pixel outline.
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        if (m_background) m_background->setGeometry(inner);
        m_overlay->setGeometry(inner);
        QPainterPath path;
        path.addRoundedRect(QRectF(inner), 7, 7);
        if (m_background) m_background->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(m_config->chromeControlOutlineColor(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::shared_ptr<EditorConfigLogic> m_config;
    QWidget *m_background = nullptr;
    QWidget *m_overlay = nullptr;
};

QLabel *cursorSectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(13, QFont::Bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    label->setPalette(palette);
    return label;
}

QLabel *cursorNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(11));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    label->setPalette(palette);
    return label;
}

// Closes by tag, so no handle or panel pointer is needed; the tag has to be the one show()
// registers. The dismissal runs detached and this function returns without waiting for its end.
void dismissCursorSettingDialog()
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorCursorSettingDialog::kTag)),
                        QStringLiteral("EditorCursorSettingDialog.close"));
}

// The option controls carry no meta-object of their own: find them by their C++ type.
template <typename W> QList<W *> cursorWidgetsIn(const QWidget *root)
{
    QList<W *> out;
    // A null root gives an empty list, which covers the first rebuild() and lookups made before
    // any content exists.
    if (!root) return out;
    for (QWidget *child : root->findChildren<QWidget *>())
        if (auto *typed = dynamic_cast<W *>(child)) out << typed;
    return out;
}

template <typename E> QStringList cursorLabels(const QList<E> &values)
{
    QStringList out;
    for (const E value : values) out << editor_cursor::label(value);
    return out;
}

// Gives -1 when the value is not in the list; addSelectorRow then marks no segment as selected.
template <typename E> int cursorIndexOf(const QList<E> &values, E value)
{
    return int(values.indexOf(value));
}

} // namespace

// Static and independent of any panel, since the colour picker builds its preview through it as
// well.
QWidget *EditorCursorSettingPanel::createPreview(std::shared_ptr<EditorConfigLogic> config,
                                                 std::optional<QColor> colorOverride, QWidget *parent)
{
    return new CursorPreviewFrame(std::move(config), colorOverride, parent);
}

// ---- the dialog -----------------------------------------------------------------------

DialogHandle EditorCursorSettingDialog::show() const
{
    // The panel is created inside the builder, so the configuration is looked up when the layer
    // builds the dialog.
    return DialogLayer::show({.builder =
                                  [](const DialogHandle &) -> QWidget * {
                                      return new EditorCursorSettingPanel(Get::find<EditorConfigLogic>());
                                  },
                              .maskColor = QColor(0, 0, 0, 64),
                              .tag = QString::fromLatin1(kTag),
                              .clickMaskDismiss = true,
                              .backDismiss = true});
}

EditorCursorSettingPanel::EditorCursorSettingPanel(std::shared_ptr<EditorConfigLogic> config, QWidget *parent)
    : DialogCard(EditorCursorSettingDialog::kMaxWidth, parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("EditorCursorSettingPanel"));
    // Falls back to a nominal window size when there is no dialog host. The size is read once,
    // here; rebuild() does not compute it again.
    const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(1280, 800);
    const int shadow = shadowMargin();
    // Keeps at least 16 pixels free on each side: a window 400 wide gives a card of 368, one of
    // 1280 gives the full 420. The height limit is a share of the window, so 800 gives 688.
    const int cardWidth = std::min(EditorCursorSettingDialog::kMaxWidth, window.width() - 32);
    const int cardHeight = int(window.height() * EditorCursorSettingDialog::kMaxHeightShare);
    // The widget is larger than the visible card by the shadow on every side, so the margin is
    // added twice here and appears again in the layout's contents margins.
    setFixedWidth(cardWidth + 2 * shadow);
    setMaximumHeight(cardHeight + 2 * shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadow, shadow + 14, shadow, shadow + 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(20, 0, 14, 0);
    auto *title = new QLabel(QStringLiteral("光标设置"), this);
    title->setFont(ThemeUtil::uiFont(16, QFont::Bold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    title->setPalette(titlePalette);
    header->addWidget(title);
    header->addStretch();
    // Made without a parent; column->addLayout(header) below hands it to the panel.
    auto *close = new DialogCloseButton(28, [] { dismissCursorSettingDialog(); });
    close->setAccessibleName(QStringLiteral("关闭光标设置"));
    header->addWidget(close);
    column->addLayout(header);

    // Only the settings scroll. The header sits outside the scroll area and stays in view when the
    // card reaches its maximum height.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The card shows through: neither the viewport nor the rebuilt content paints.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget "
                                           "{ background: transparent; }"));
    column->addWidget(m_scroll, 1);
    // Fills the panel the first time and needs m_scroll in place; later rebuilds come from the
    // changed signal.
    rebuild();

    // The panel as context object ends the connection when it is destroyed, while the shared
    // configuration may live on.
    QObject::connect(m_config.get(), &EditorConfigLogic::changed, this, [this] { rebuild(); });
}

// Builds a complete new content widget from the configuration, swaps it into the scroll area and
// then restores focus. Pointers obtained earlier from segments(), resetAction() or preview()
// belong to the old content and must not be kept across this call.
void EditorCursorSettingPanel::rebuild()
{
    // Keep keyboard focus on the same option across the rebuild.
    int focusedIndex = -1;
    // Focus is remembered as a position because the widgets themselves are replaced. This works as
    // long as every rebuild creates the same controls in the same order. It has to be read before
    // the old content leaves the window.
    const auto before = cursorWidgetsIn<FocusableActionWidget>(m_content);
    for (int i = 0; i < before.size(); ++i)
        if (before[i]->hasFocus()) focusedIndex = i;
    // Has no parent until setWidget() makes the scroll area its owner.
    auto *content = new QWidget();
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 4, 20, 4);
    column->setSpacing(10);
    const EditorConfigLogic &config = *m_config;

    column->addWidget(cursorSectionTitle(QStringLiteral("效果预览"), content));
    column->addWidget(createPreview(m_config, std::nullopt, content));

    column->addWidget(cursorSectionTitle(QStringLiteral("外观"), content));
    // The row actions hold their own share of the configuration. Only the colour row captures the
    // panel too, since it has to open the picker.
    auto config_ = m_config;
    // Copied by value into the painter, which runs long after this function has returned.
    const QColor customDot = config.editorCursorCustomColor();
    // The visible labels are written out by hand and matched to colorModes() by index, so both
    // must stay in the same order. The same goes for the short labels of the "端点" and "闪烁" rows.
    addSelectorRow(
        column, QStringLiteral("颜色"), {QStringLiteral("系统"), QStringLiteral("正文"), QStringLiteral("自定义")},
        cursorLabels(editor_cursor::colorModes()), cursorIndexOf(editor_cursor::colorModes(), config.editorCursorColorMode()),
        [customDot](int i, bool) -> FocusableSegmentOption::Preview {
            // An empty function means no preview, and the segment then reserves no room for one.
            if (editor_cursor::colorModes().value(i) != EditorCursorColorMode::custom) return {};
            return [customDot](QPainter &p, const QRectF &r) {
                p.setPen(Qt::NoPen);
                p.setBrush(customDot);
                p.drawEllipse(r);
            };
        },
        [this](int i) {
            const auto mode = editor_cursor::colorModes().value(i);
            // Choosing the custom mode writes nothing by itself; only confirming in the picker
            // stores something, so closing the picker leaves the current setting alone.
            if (mode == EditorCursorColorMode::custom) openColorPicker();
            else m_config->setEditorCursorColorMode(mode);
        });
    const QColor title = ThemeUtil::titleColor();
    const QColor secondary = config.chromeSecondaryTextColor();
    addSelectorRow(
        column, QStringLiteral("粗细"), cursorLabels(editor_cursor::strokes()), cursorLabels(editor_cursor::strokes()),
        cursorIndexOf(editor_cursor::strokes(), config.editorCursorStroke()),
        [title, secondary](int i, bool selected) -> FocusableSegmentOption::Preview {
            const qreal w = editor_cursor::strokeWidth(editor_cursor::strokes().value(i));
            return [w, selected, title, secondary](QPainter &p, const QRectF &r) {
                p.setPen(Qt::NoPen);
                p.setBrush(selected ? title : secondary);
                // Centres a bar of the real stroke width in the preview box: a 2-wide stroke in a
                // box 4 wide leaves 1 pixel on each side.
                const QRectF bar(r.center().x() - w / 2, r.top(), w, r.height());
                p.drawRoundedRect(bar, w / 2, w / 2);
            };
        },
        [config_](int i) { config_->setEditorCursorStroke(editor_cursor::strokes().value(i)); });
    addSelectorRow(column, QStringLiteral("高度"), cursorLabels(editor_cursor::heightScales()),
                   cursorLabels(editor_cursor::heightScales()),
                   cursorIndexOf(editor_cursor::heightScales(), config.editorCursorHeightScale()), {},
                   [config_](int i) { config_->setEditorCursorHeightScale(editor_cursor::heightScales().value(i)); });
    addSelectorRow(column, QStringLiteral("端点"), {QStringLiteral("系统"), QStringLiteral("直角"), QStringLiteral("圆角")},
                   cursorLabels(editor_cursor::corners()),
                   cursorIndexOf(editor_cursor::corners(), config.editorCursorCorner()), {},
                   [config_](int i) { config_->setEditorCursorCorner(editor_cursor::corners().value(i)); });

    column->addWidget(cursorSectionTitle(QStringLiteral("动态"), content));
    addSelectorRow(column, QStringLiteral("闪烁"),
                   {QStringLiteral("系统"), QStringLiteral("渐隐"), QStringLiteral("直接显隐")},
                   cursorLabels(editor_cursor::blinks()), cursorIndexOf(editor_cursor::blinks(), config.editorCursorBlink()),
                   {}, [config_](int i) { config_->setEditorCursorBlink(editor_cursor::blinks().value(i)); });
    column->addWidget(cursorNote(QStringLiteral("系统开启“减少动态效果”时，将自动停用渐隐动画"), content));

    auto *footer = new QHBoxLayout();
    footer->addWidget(cursorNote(QStringLiteral("设置自动保存"), content));
    footer->addStretch();
    // Enabled only while something differs from the defaults. It is the last action control
    // created, so its position stays behind all the segments.
    auto *reset = new FocusableFooterAction(
        QStringLiteral("恢复默认"), QStringLiteral("恢复光标默认设置"), !config.isEditorCursorConfigDefault(),
        config.editorThemePalette().brandTextColor(), ThemeUtil::disabledTextColor(), config.chromeHoverColor(),
        [config_] { config_->resetEditorCursorConfig(); }, content);
    reset->setObjectName(QStringLiteral("cursorReset"));
    footer->addWidget(reset);
    column->addLayout(footer);
    column->addStretch();

    // setWidget() deletes a widget the scroll area still holds, at once. Taking the old content
    // out first and using deleteLater() keeps it alive until control is back in the event loop,
    // because this rebuild can run from inside the action of one of its own options.
    QWidget *old = m_scroll->takeWidget();
    m_content = content;
    m_scroll->setWidget(content);
    if (old) old->deleteLater();
    if (focusedIndex >= 0) {
        const auto options = cursorWidgetsIn<FocusableActionWidget>(content);
        // The control at that position may no longer accept focus. Pressing Enter on the reset
        // action is such a case: the settings are then the defaults and the new action is
        // disabled, so the panel itself takes the focus.
        if (focusedIndex < options.size() && options[focusedIndex]->focusPolicy() != Qt::NoFocus)
            options[focusedIndex]->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
}

// Adds a row with a fixed-width title and one equally wide segment per label. An index i refers to
// the same choice in labels, accessibleLabels, preview and choose.
void EditorCursorSettingPanel::addSelectorRow(QVBoxLayout *column, const QString &title, const QStringList &labels,
                                              const QStringList &accessibleLabels, int selected,
                                              const std::function<FocusableSegmentOption::Preview(int, bool)> &preview,
                                              const std::function<void(int)> &choose)
{
    auto *row = new QWidget(column->parentWidget());
    // segments() finds the row by this exact name. The options are named with an index appended,
    // such as "颜色0", so they cannot be mistaken for the row.
    row->setObjectName(title);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *name = new QLabel(title, row);
    name->setFont(ThemeUtil::uiFont(13));
    name->setFixedWidth(44);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    name->setPalette(palette);
    layout->addWidget(name);
    auto *strip = new QWidget(row);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(4);
    const FocusableSegmentOption::Look look{m_config->chromeSelectedColor(), m_config->chromeHoverColor(),
                                           m_config->editorThemePalette().brandTextColor(), ThemeUtil::titleColor(),
                                           m_config->chromeSecondaryTextColor()};
    for (int i = 0; i < labels.size(); ++i) {
        const bool isSelected = i == selected;
        // The factory is called once per segment now; the function it returns paints later. Rows
        // without previews pass an empty factory.
        FocusableSegmentOption::Preview paint = preview ? preview(i, isSelected) : FocusableSegmentOption::Preview();
        // The stroke bars stand 13 high; the colour dot is 9 across.
        const QSizeF size = title == QLatin1String("颜色") ? QSizeF(9, 9) : QSizeF(4, 13);
        // If there are fewer accessible labels than visible ones, the visible label is used
        // instead. The lambda copies choose, as the caller's function object is gone by the time
        // of a click.
        auto *option = new FocusableSegmentOption(labels[i], accessibleLabels.value(i, labels[i]), isSelected, size,
                                                  std::move(paint), look, [choose, i, isSelected, title] {
                                                      // Choosing the selected value writes nothing, except
                                                      // that "自定义" opens the picker again.
                                                      if (isSelected && title != QLatin1String("颜色")) return;
                                                      choose(i);
                                                  },
                                                  strip);
        option->setObjectName(title + QString::number(i));
        // Equal stretch gives equal widths. On a 420-wide card without a scroll bar, 380 remain
        // inside the margins and 328 beside the title, so three segments with two 4-pixel gaps get
        // about 106 each.
        stripLayout->addWidget(option, 1);
    }
    layout->addWidget(strip, 1);
    column->addWidget(row);
}

// An unknown row name gives an empty list.
QList<FocusableSegmentOption *> EditorCursorSettingPanel::segments(const QString &row) const
{
    QList<FocusableSegmentOption *> out;
    if (!m_content) return out;
    if (auto *rowWidget = m_content->findChild<QWidget *>(row)) out = cursorWidgetsIn<FocusableSegmentOption>(rowWidget);
    return out;
}

// Null before the content exists. The content holds a single footer action, so the first match is
// the reset.
FocusableFooterAction *EditorCursorSettingPanel::resetAction() const
{
    const auto actions = cursorWidgetsIn<FocusableFooterAction>(m_content);
    return actions.isEmpty() ? nullptr : actions.first();
}

QWidget *EditorCursorSettingPanel::preview() const
{
    const auto frames = cursorWidgetsIn<CursorPreviewFrame>(m_content);
    return frames.isEmpty() ? nullptr : frames.first();
}

// Starts from the stored custom colour, whichever colour mode is active. The callbacks capture the
// configuration and not the panel, so they do not depend on the panel still being there.
void EditorCursorSettingPanel::openColorPicker()
{
    auto config = m_config;
    ColorPickerDialog picker;
    picker.initialColor = config->editorCursorCustomColor();
    picker.title = QStringLiteral("选择光标颜色");
    picker.tag = QString::fromLatin1(EditorCursorSettingDialog::kPickerTag);
    // Passes the candidate colour as the override, so trying out colours in the picker changes no
    // setting.
    picker.previewBuilder = [config](const QColor &color) { return createPreview(config, color, nullptr); };
    picker.onConfirm = [config](const QColor &color) { config->setEditorCursorCustomColor(color); };
    picker.show();
}
