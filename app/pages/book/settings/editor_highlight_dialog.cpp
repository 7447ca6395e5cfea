/*
 * Shows the highlight settings as a scrolling column of mode rows and colour swatches whose
 * callbacks write to the shared EditorConfigLogic. Control runs in a circle: a choice calls a
 * setter, the configuration's changed signal reaches the panel, and rebuild() makes fresh content
 * from the current values. Since rows are replaced on that path, their callbacks hold the
 * configuration, copied values or the panel, not the rows themselves. The add buttons take a
 * detour through a colour picker, whose confirmation ends in the configuration as well.
 */
#include "pages/book/settings/editor_highlight_dialog.h"
#include "widget/separator_line.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/settings/settings_selector_controls.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Written as ARGB with a full alpha byte, because the uses below go through QColor::fromRgba(),
// which keeps alpha; with 00 in front the colour would paint nothing.
constexpr QRgb kHighlightBrand = 0xFF0099FFu;
// The two captions are visible titles and also the object names colorOptions() searches for. They
// have to differ from each other and from the mode-row labels, which become object names in the
// same content widget.
const QString kHighlightLineCaption = QStringLiteral("高亮颜色");
const QString kHighlightDialogueCaption = QStringLiteral("对白颜色");

void highlightToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorHighlightDialog.toast"));
}

// Finds the dialog by its tag, so the close button needs neither the panel nor the handle returned
// by show(). The tag has to be the one show() opens the dialog with.
void dismissHighlightDialog()
{
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditorHighlightDialog::kTag)),
                        QStringLiteral("EditorHighlightDialog.close"));
}

// Copies the label's palette and replaces only WindowText, the role a QLabel draws its text with,
// so the other roles stay as they were.
void highlightTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// ---- the dialog -----------------------------------------------------------------------

int EditorHighlightDialog::panelHeight(int windowHeight)
{
    // The 60 comes off first and the bounds apply after it: a window 800 high gives 740 and so
    // 520, 500 gives 440, and 360 gives 300 and so 320.
    return std::clamp(windowHeight - 60, 320, 520);
}

// The factory lambda captures nothing and looks the configuration up itself, so the
// EditorHighlightDialog object may be a temporary. EditorConfigLogic has to be registered with the
// locator when the lambda runs.
DialogHandle EditorHighlightDialog::show() const
{
    return option_controls::showSettingsDialog(QString::fromLatin1(kTag), [] {
        return new EditorHighlightPanel(Get::find<EditorConfigLogic>());
    });
}

// ---- HighlightModeSelector ------------------------------------------------------------

class HighlightModeSelector::Field : public QWidget {
public:
    // Keeps no copy of the options or the selection: painting reads the owner's private members,
    // which a nested class may do. The owner is also the Qt parent and deletes the field, so the
    // plain pointer needs no guard.
    explicit Field(HighlightModeSelector *owner) : QWidget(owner), m_owner(owner)
    {
        setFixedSize(150, 30);
        // StrongFocus takes focus by Tab and by click. A plain QWidget takes none by default, and
        // keyPressEvent() would then not be reached.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const bool focused = hasFocus();
        // The underline grows from 1 to 2 pixels with focus. The arrow and text boxes end above
        // it, so in the 30-pixel field their height goes from 29 to 28.
        const int line = focused ? 2 : 1;
        p.fillRect(QRect(0, height() - line, width(), line),
                   focused ? QColor::fromRgba(kHighlightBrand) : ThemeUtil::containerSeparatorColor());
        const QRectF arrow(width() - 14, 0, 10, height() - line);
        SvgAssetWidget::paint(p, arrow, QStringLiteral("assets/svgs/arrow_down.svg"), 10, ThemeUtil::mutedTextColor());
        const QFont font = ThemeUtil::uiFont(13);
        p.setFont(font);
        p.setPen(ThemeUtil::titleColor());
        // At the fixed width of 150 the text gets 130 pixels and the arrow begins at 136, so a
        // long option is elided before it can touch the arrow.
        const QRectF textBox(0, 0, width() - 20, height() - line);
        // value() gives an empty string for an index outside the list, so a mode number without a
        // matching text draws nothing instead of reading past the end.
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_owner->m_options.value(m_owner->m_selected), Qt::ElideRight,
                                                  textBox.width()));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // Auto-repeat is left out so that holding a key down asks for the list once and not again
        // with each repeated press.
        if (!event->isAutoRepeat()
            && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down)) {
            event->accept();
            m_owner->openList();
            return;
        }
        // An ignored key event goes on to the parent widget, so keys the field has no use for can
        // still be handled further up.
        event->ignore();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Opens on release and not on press, so a press can be called off by dragging away. Qt
        // keeps sending mouse events to the pressed widget while the button is down, which is why
        // the position has to be tested here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_owner->openList();
    }
    void focusInEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        update();
        QWidget::focusOutEvent(event);
    }

private:
    HighlightModeSelector *m_owner;
};

// The label has stretch 1 and takes the spare width, which pushes the fixed-size field to the
// right edge. The selection is set once here: openList() does not change it, and a new choice
// appears when the panel builds a new selector from the configuration.
HighlightModeSelector::HighlightModeSelector(const QString &label, const QStringList &options, int selected,
                                             const QString &dropdownTag, std::function<void(int)> onSelected,
                                             QWidget *parent)
    : QWidget(parent), m_label(label), m_options(options), m_selected(selected), m_dropdownTag(dropdownTag),
      m_onSelected(std::move(onSelected))
{
    setFixedHeight(58);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    auto *name = new QLabel(label, this);
    QFont font = ThemeUtil::uiFont(13, QFont::Medium);
    name->setFont(font);
    highlightTextColor(name, ThemeUtil::titleColor());
    row->addWidget(name, 1);
    m_field = new Field(this);
    // The field paints its text by hand, so there is no child label for assistive tools to read.
    // The label is given as the name and the current option as the description.
    m_field->setAccessibleName(label);
    m_field->setAccessibleDescription(QStringLiteral("当前") + options.value(selected));
    AccessibleInfo::setRole(m_field, QAccessible::Button);
    AccessibleInfo::setLabel(m_field, label);
    row->addWidget(m_field);
}

// Gives the list the caller's callback itself and not a closure on this selector, so a choice that
// arrives after a rebuild does not touch a deleted widget.
void HighlightModeSelector::openList()
{
    DropdownDialog dropdown;
    dropdown.tag = m_dropdownTag;
    dropdown.anchorContext = m_field;
    dropdown.selectedIndex = m_selected;
    dropdown.itemHeight = 40;
    // The same 150 as the field the list is anchored to; the two widths are separate constants and
    // have to be changed together.
    dropdown.width = 150;
    dropdown.maxVisibleCount = 6;
    dropdown.items = m_options;
    // The list reports after it closed; the panel may have been rebuilt by then.
    dropdown.onSelected = m_onSelected;
    dropdown.show();
}

// ---- the panel ------------------------------------------------------------------------

EditorHighlightPanel::EditorHighlightPanel(std::shared_ptr<EditorConfigLogic> config, QWidget *parent)
    : DialogCard(EditorHighlightDialog::kWidth, parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("EditorHighlightPanel"));
    // Without a dialog host 1280 x 800 stands in for the window, which gives the card its full
    // width of 420 and its full height of 520.
    const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(1280, 800);
    const int shadow = shadowMargin();
    // Leaves at least 32 pixels of the window's width uncovered: a window 400 wide gives a card of
    // 368, and from 452 up the card has its full 420.
    const int cardWidth = std::min(EditorHighlightDialog::kWidth, window.width() - 32);
    // The widget is larger than the visible card by the shadow margin on each side. The column's
    // margins below take the same amount off again, so both have to use the same value.
    setFixedSize(cardWidth + 2 * shadow, EditorHighlightDialog::panelHeight(window.height()) + 2 * shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadow, shadow, shadow, shadow + 8);
    column->setSpacing(0);
    QWidget *header = option_controls::dialogHeader(QStringLiteral("正文高亮"), QFont::Medium,
                                                    QStringLiteral("关闭正文高亮设置"), [] { dismissHighlightDialog(); }, this);
    header->setFixedHeight(56);
    // dialogHeader() has to return a widget that already has a layout, since its margins are
    // replaced here.
    header->layout()->setContentsMargins(24, 0, 14, 0);
    column->addWidget(header);
    column->addWidget(separatorLine(this));

    m_scroll = option_controls::transparentScrollArea(this);
    column->addWidget(m_scroll, 1);
    // Needs m_scroll, which rebuild() fills, so the first build comes after the scroll area has
    // been made.
    rebuild();

    // Passing this as the context ends the connection when the panel is destroyed, while the
    // shared configuration may live on.
    QObject::connect(m_config.get(), &EditorConfigLogic::changed, this, [this] { rebuild(); });
}

// Builds a complete new column first and then swaps it into the scroll area, carrying the focus
// position and the scroll offset across. Selectors and colour options fetched before the call
// belong to the old content and must not be kept.
void EditorHighlightPanel::rebuild()
{
    // Keyboard focus stays on the control at the same place across the rebuild.
    const int focused = option_controls::focusedPosition(m_content);

    // Made without a parent; setWidget() below takes ownership.
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    m_content = content;
    const EditorConfigLogic &config = *m_config;
    // The setter callbacks hold this shared pointer by value, so a list that reports after the
    // panel has gone still has a configuration to write to.
    auto cfg = m_config;

    // The texts stand in the order of the enum values, because the index is cast both ways:
    // int(mode) picks the text and EditorFocusMode(i) stores the choice. A new mode needs its text
    // at the matching place and a higher upper bound in the clamp.
    addModeRow(column, QStringLiteral("码字聚焦"),
               {QStringLiteral("关闭"), QStringLiteral("段落聚焦"), QStringLiteral("单行聚焦"), QStringLiteral("句子聚焦")},
               int(config.editorFocusMode()), "editor-highlight-focus-mode",
               [cfg](int i) { cfg->setEditorFocusMode(EditorFocusMode(std::clamp(i, 0, 3))); });
    addSeparator(column);
    addModeRow(column, QStringLiteral("编辑行高亮"),
               {QStringLiteral("关闭"), QStringLiteral("编辑区域"), QStringLiteral("仅文字行")},
               int(config.editorLineHighlightMode()), "editor-highlight-line-mode",
               [cfg](int i) { cfg->setEditorLineHighlightMode(EditorLineHighlightMode(std::clamp(i, 0, 2))); });
    // The swatches are left out while the mode is off, so choosing 关闭 removes them at the next
    // rebuild and the rows below move up. Nothing here clears the stored colour.
    if (config.editorLineHighlightMode() != EditorLineHighlightMode::off)
        addColorChoice(
            column, kHighlightLineCaption, config.editorLineHighlightColorValue(),
            config.diyEditorLineHighlightColorList(), [cfg](QString v) { cfg->setEditorLineHighlightColorValue(v); },
            [cfg](int i) { cfg->removeDiyEditorLineHighlightColor(i); }, [this] { addLineColor(); });
    addSeparator(column);
    addModeRow(column, QStringLiteral("人物对白高亮"),
               {QStringLiteral("关闭"), QStringLiteral("仅内容高亮"), QStringLiteral("符号与内容高亮")},
               int(config.editorDialogueHighlightMode()), "editor-highlight-dialogue-mode", [cfg](int i) {
                   cfg->setEditorDialogueHighlightMode(EditorDialogueHighlightMode(std::clamp(i, 0, 2)));
               });
    if (config.editorDialogueHighlightMode() != EditorDialogueHighlightMode::off)
        addColorChoice(
            column, kHighlightDialogueCaption, config.editorDialogueHighlightColorValue(),
            config.diyEditorDialogueHighlightColorList(),
            [cfg](QString v) { cfg->setEditorDialogueHighlightColorValue(v); },
            [cfg](int i) { cfg->removeDiyEditorDialogueHighlightColor(i); }, [this] { addDialogueColor(); });
    addSeparator(column);
    // This setting is exchanged as an index in both directions, so there is no cast, but the order
    // of the four texts still gives each index its meaning.
    addModeRow(column, QStringLiteral("角色名字高亮"),
               {QStringLiteral("关闭"), QStringLiteral("文字颜色"), QStringLiteral("浅色背景"), QStringLiteral("下划线")},
               config.characterHighlightModeIndex(), "editor-highlight-character-mode",
               [cfg](int i) { cfg->setCharacterHighlightModeIndex(i); });
    column->addStretch();

    // Read before the swap, because setWidget() puts the scroll bars back to 0.
    const int scrollY = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // Taking the old content out first keeps setWidget() from deleting it on the spot. The rebuild
    // may have been started by a click on one of its swatches, whose handler is still running;
    // deleteLater() waits until control is back in the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    if (old) old->deleteLater();
    // The bar limits the value to its new range: an offset of 200 becomes 120 when the new column
    // scrolls by 120 at most.
    m_scroll->verticalScrollBar()->setValue(scrollY);
    // Comes after setWidget(), since the new controls belong to the panel's window only from then
    // on.
    option_controls::restoreFocus(content, focused, this);
}

// The column has to be installed on a widget already, because parentWidget() supplies the row's
// parent.
void EditorHighlightPanel::addModeRow(QVBoxLayout *column, const QString &label, const QStringList &options,
                                      int selected, const char *dropdownTag, std::function<void(int)> onSelected)
{
    auto *row = new HighlightModeSelector(label, options, selected, QString::fromLatin1(dropdownTag),
                                          std::move(onSelected), column->parentWidget());
    row->setObjectName(label);
    column->addWidget(row);
}

// A child widget does not fill its own background by default, so the palette colour would stay
// invisible without setAutoFillBackground().
void EditorHighlightPanel::addSeparator(QVBoxLayout *column)
{
    auto *line = new QWidget(column->parentWidget());
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, m_config->chromeDividerColor());
    line->setPalette(palette);
    // Supplies the side margins of 24 that line the separator up with the rows; the line widget
    // itself has none.
    auto *inset = new QHBoxLayout();
    inset->setContentsMargins(24, 0, 24, 0);
    inset->addWidget(line);
    column->addLayout(inset);
}

// Options come in a fixed order: automatic, presets, custom colours, add button. The mark goes to
// the option whose string equals `current`, so no swatch is marked when nothing matches exactly.
void EditorHighlightPanel::addColorChoice(QVBoxLayout *column, const QString &caption, const QString &current,
                                          const QStringList &custom, std::function<void(QString)> choose,
                                          std::function<void(int)> remove, std::function<void()> add)
{
    auto *box = new QWidget(column->parentWidget());
    box->setObjectName(caption);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(24, 0, 24, 14);
    layout->setSpacing(8);
    auto *title = new QLabel(caption, box);
    title->setFont(ThemeUtil::uiFont(11, QFont::Medium));
    highlightTextColor(title, m_config->chromeSecondaryTextColor());
    layout->addWidget(title);
    auto *options = new OptionWrapRow(option_controls::kWrapSpacing, box);
    const ColorSwatchLook look{ThemeUtil::containerColor(), ThemeUtil::mutedTextColor(),
                               QColor::fromRgba(kHighlightBrand), ThemeUtil::containerSeparatorColor(),
                               ThemeUtil::containerColor()};
    // Captures by reference because it runs only inside this function. The swatch's own action
    // outlives the call, so that closure copies `choose` and `value`.
    const auto option = [&](const QString &value, const QString &label,
                            std::function<void(QWidget *, QPoint)> secondary) {
        options->addOption(createColorSwatch(value, label, value == current, look, [choose, value] { choose(value); },
                                             std::move(secondary), options));
    };
    option(QString::fromLatin1(EditorHighlightColors::kAutomatic), QStringLiteral("自动颜色"), {});
    const QStringList &presets = EditorHighlightColors::presets();
    // Names are looked up with value(), so a preset without a name gets an empty label and not an
    // out-of-range read. The empty last argument leaves presets without a delete menu.
    for (int i = 0; i < presets.size(); ++i) option(presets[i], EditorHighlightColors::presetNames().value(i), {});
    // Labels count from 1 and removal from 0: 自定义颜色1 removes index 0. The index is fixed when the
    // swatch is made and stays right because a change to the configuration builds new swatches.
    for (int i = 0; i < custom.size(); ++i)
        option(custom[i], QStringLiteral("自定义颜色") + QString::number(i + 1), [remove, i](QWidget *self, QPoint at) {
            settings_controls::showDeleteMenu(self, at, QStringLiteral("删除颜色"), [remove, i] { remove(i); });
        });
    FocusableOption::Params addParams;
    addParams.size = QSize(option_controls::kSwatchSize, option_controls::kSwatchSize);
    addParams.accessibleLabel = QStringLiteral("添加自定义颜色");
    addParams.shape = FocusableOption::Shape::circle;
    addParams.action = std::move(add);
    addParams.content = [](QPainter &p, const QRectF &r) {
        SvgAssetWidget::paint(p, r, QStringLiteral("assets/svgs/add_circle_stroke.svg"), 26,
                              QColor::fromRgba(kHighlightBrand));
    };
    options->addOption(new FocusableOption(std::move(addParams), options));
    layout->addWidget(options);
    column->addWidget(box);
}

// Searches the current content, so the pointer is good until the next rebuild; an unknown label
// gives null.
HighlightModeSelector *EditorHighlightPanel::modeSelector(const QString &label) const
{
    for (HighlightModeSelector *selector : option_controls::widgetsIn<HighlightModeSelector>(m_content))
        if (selector->label() == label) return selector;
    return nullptr;
}

QList<FocusableOption *> EditorHighlightPanel::colorOptions(const QString &caption) const
{
    // While the choice is hidden findChild() finds nothing, and widgetsIn() is handed a null box.
    QWidget *box = m_content ? m_content->findChild<QWidget *>(caption) : nullptr;
    return option_controls::widgetsIn<FocusableOption>(box);
}

namespace {

// Holds what differs between the two pickers. Both callers fill it by position, so the order of
// the fields matters. The texts are UTF-8 and the tag is Latin-1, as their conversions below
// expect.
struct HighlightColorKind {
    QStringList custom;
    const char *limitText;
    const char *title;
    const char *tag;
    QColor initial;
    std::function<QWidget *(const QColor &)> preview;
    std::function<void(const QColor &)> add;
};

void openHighlightColorPicker(const HighlightColorKind &kind)
{
    // Checked before the picker opens, so nobody picks a colour that cannot be added. A list
    // already at or above the limit gets the toast.
    if (kind.custom.size() >= EditorConfigLogic::kMaxDiyHighlightColors) {
        highlightToast(QString::fromUtf8(kind.limitText));
        return;
    }
    ColorPickerDialog picker;
    picker.title = QString::fromUtf8(kind.title);
    picker.tag = QString::fromLatin1(kind.tag);
    picker.initialColor = kind.initial;
    picker.previewBuilder = kind.preview;
    picker.onConfirm = kind.add;
    picker.show();
}

} // namespace

// The functions given to the picker hold the configuration and not this, so a preview or a
// confirmation does not depend on the panel still being there.
void EditorHighlightPanel::addLineColor()
{
    auto config = m_config;
    openHighlightColorPicker({config->diyEditorLineHighlightColorList(), "自定义编辑行颜色达到上限", "选择编辑行颜色",
                              EditorHighlightDialog::kLinePickerTag, config->currentEditorLineHighlightColor(),
                              [config](const QColor &c) { return createLinePreview(config, c); },
                              [config](const QColor &c) { config->addDiyEditorLineHighlightColor(c); }});
}

// Takes the same path as addLineColor() with the dialogue values; a change to the flow itself
// belongs in openHighlightColorPicker().
void EditorHighlightPanel::addDialogueColor()
{
    auto config = m_config;
    openHighlightColorPicker({config->diyEditorDialogueHighlightColorList(), "自定义对白颜色达到上限", "选择对白颜色",
                              EditorHighlightDialog::kDialoguePickerTag, config->currentEditorDialogueHighlightColor(),
                              [config](const QColor &c) { return createDialoguePreview(config, c); },
                              [config](const QColor &c) { config->addDiyEditorDialogueHighlightColor(c); }});
}

QWidget *EditorHighlightPanel::createLinePreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color)
{
    // Both colours are copied into the painter, so one preview keeps showing one colour and a new
    // colour needs a new preview.
    const QColor text = config->currentFontColor();
    return option_controls::createBackdropPreview(
        config,
        [color, text](QPainter &p, const QRectF &r, qreal) {
            const QRectF band = r.adjusted(18, 35, -18, -35);
            // An area 100 high leaves a band of 30, which is used as it is. An area 80 high leaves
            // 10, too low for the text, so a band of 24 around the centre replaces it.
            const QRectF shown = band.height() >= 20 ? band : QRectF(band.left(), r.center().y() - 12, band.width(), 24);
            p.fillRect(shown, color);
            p.setFont(ThemeUtil::uiFont(14));
            p.setPen(text);
            p.drawText(shown.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("这一行正在编辑"));
        },
        QStringLiteral("编辑行颜色预览"));
}

QWidget *EditorHighlightPanel::createDialoguePreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color)
{
    const QColor text = config->currentFontColor();
    return option_controls::createBackdropPreview(
        config,
        [color, text](QPainter &p, const QRectF &r, qreal) {
            const QFont font = ThemeUtil::uiFont(14);
            const QFontMetricsF metrics(font);
            const QString before = QStringLiteral("她说：“");
            const QString middle = QStringLiteral("今天也要Tirven写作");
            const QString after = QStringLiteral("。”");
            // The three parts are measured together first, because the start that centres the line
            // depends on their total width.
            const qreal total =
                metrics.horizontalAdvance(before) + metrics.horizontalAdvance(middle) + metrics.horizontalAdvance(after);
            qreal x = r.center().x() - total / 2;
            // Text drawn at a point sits with its baseline there. With an ascent of 12 and a
            // descent of 4 the baseline goes 4 below the centre, and the text reaches 8 above and
            // 8 below it.
            const qreal baseline = r.center().y() + (metrics.ascent() - metrics.descent()) / 2;
            p.setFont(font);
            // The painter draws with one pen at a time, so the line is split where the colour
            // changes and each part starts where the last one ended. The pointers refer to locals
            // of this same call.
            const std::pair<const QString *, QColor> parts[] = {{&before, text}, {&middle, color}, {&after, text}};
            for (const auto &[part, partColor] : parts) {
                p.setPen(partColor);
                p.drawText(QPointF(x, baseline), *part);
                x += metrics.horizontalAdvance(*part);
            }
        },
        QStringLiteral("对白颜色预览"));
}
