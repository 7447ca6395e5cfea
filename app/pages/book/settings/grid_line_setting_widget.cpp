/*
 * Builds the grid line section of the settings panel from EditorConfigLogic and replaces its whole
 * content when a displayed value changes. Controls write straight to the configuration; its
 * `changed` signal leads back to a comparison of shownState() with the text saved at the last
 * build, and only a difference calls rebuild(). The pattern tiles sit outside any layout and are
 * placed by hand after each rebuild and resize. Custom colours come from a picker whose preview
 * draws with the same painter type as the tiles.
 */
#include "pages/book/settings/grid_line_setting_widget.h"

#include "core/async.h"
#include "pages/book/appearance/editor_background_widget.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/settings/settings_selector_controls.h"
#include "pages/book/settings/settings_row_controls.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/hud_util.h"
#include "widget/svg_asset_widget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr QRgb kGridSettingBrand = 0xFF0099FFu;

// The position is the GridLinePattern value: rebuild() reads entry i for GridLinePattern(i), with
// i from 0 to 3, so order and length must match.
const QStringList &gridPatternLabels()
{
    static const QStringList labels = {QStringLiteral("实线"), QStringLiteral("长虚线"), QStringLiteral("短虚线"),
                                       QStringLiteral("点线")};
    return labels;
}

void gridSettingToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("GridLineSettingWidget.toast"));
}

} // namespace

// ---- GridLinePatternPreview -------------------------------------------------------------

GridLineRows GridLinePatternPreview::previewRows(GridLinePattern pattern, const QColor &color, qreal strokeWidth,
                                                 qreal dpr)
{
    return GridLineRows{true, 7, 3.5, color, strokeWidth, pattern, dpr};
}

GridLinePatternPreview::GridLinePatternPreview(GridLinePattern pattern, const QColor &color, qreal strokeWidth,
                                               QWidget *parent)
    : QWidget(parent), m_rows(previewRows(pattern, color, strokeWidth, 1.0))
{
    // Clicks fall through to the FocusableOption underneath, so pressing the sample line chooses
    // the pattern like the rest of the tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GridLinePatternPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Read at each paint, not once in the constructor, because the window can move to a screen
    // with another scale.
    m_rows.devicePixelRatio = devicePixelRatioF();
    m_painter.paint(p, QRectF(rect()), m_rows);
}

// ---- GridLineSettingWidget ----------------------------------------------------------------

GridLineSettingWidget::GridLineSettingWidget(std::shared_ptr<EditorConfigLogic> config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // Most changes of the configuration concern other rows of the panel: rebuild only
    // when something shown here changed.
    QObject::connect(m_config.get(), &EditorConfigLogic::changed, this, [this] {
        // If only the bold setting flips, the third field goes from "0" to "1" and the section is
        // rebuilt; a change elsewhere gives equal texts and leaves the controls and their focus
        // alone.
        if (shownState() != m_shownState) rebuild();
    });
}

// A fingerprint of the values rebuild() displays, theme colours included because they are copied
// into palettes and paint callbacks. A value newly shown in rebuild() has to be added here too, or
// the section would go on showing the old one.
QString GridLineSettingWidget::shownState() const
{
    const EditorConfigLogic &c = *m_config;
    return QStringList{QString::number(c.gridLineEnabled()),
                       QString::number(int(c.gridLineAlignment())),
                       QString::number(c.gridLineBold()),
                       QString::number(int(c.gridLinePattern())),
                       c.gridLineColorValue(),
                       c.diyGridLineColorList().join(QLatin1Char(',')),
                       QString::number(c.chromeControlOutlineColor().rgba()),
                       QString::number(c.chromeControlSurfaceColor().rgba()),
                       QString::number(c.chromeSecondaryTextColor().rgba()),
                       QString::number(c.chromeBrandTextColor().rgba()),
                       QString::number(ThemeUtil::titleColor().rgba())}
        .join(QLatin1Char('|'));
}

void GridLineSettingWidget::rebuild()
{
    // Taken from the old content while it is still in place; the last step gives the focus to the
    // same position in the new content.
    const int focused = option_controls::focusedPosition(m_content);
    m_shownState = shownState();
    // The setter callbacks capture this shared pointer rather than `this`, so each keeps the
    // configuration alive for as long as it exists.
    auto config = m_config;
    const EditorConfigLogic &c = *m_config;

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addSwitch = [&](const QString &title, bool value, std::function<void(bool)> onChanged) {
        auto *row = new SwitchItem(title, value, std::move(onChanged), content);
        row->setFixedHeight(kSwitchRowHeight);
        row->setObjectName(title);
        column->addWidget(row);
    };
    addSwitch(QStringLiteral("显示网格线"), c.gridLineEnabled(), [config](bool v) { config->setGridLineEnabled(v); });
    // The old row goes away with the old content. When the grid is off no new one is made, and
    // null tells placePatternOptions() and patternOptions() that there are no tiles.
    m_patternRow = nullptr;
    if (c.gridLineEnabled()) {
        addSwitch(QStringLiteral("靠近文字底部"), c.gridLineAlignment() == GridLineAlignment::textBottom, [config](bool v) {
            config->setGridLineAlignment(v ? GridLineAlignment::textBottom : GridLineAlignment::rowBottom);
        });
        addSwitch(QStringLiteral("线条加粗"), c.gridLineBold(), [config](bool v) { config->setGridLineBold(v); });

        addCaption(column, QStringLiteral("线条类型"));
        m_patternRow = new QWidget(content);
        m_patternRow->setObjectName(QStringLiteral("gridPatterns"));
        m_patternRow->setFixedHeight(kPatternRowHeight);
        QColor previewColor = ThemeUtil::titleColor();
        previewColor.setAlphaF(0.58f);
        const qreal stroke = c.gridLineBold() ? 1.75 : 1.0;
        const QColor brandText = c.chromeBrandTextColor();
        const QColor title = ThemeUtil::titleColor();
        for (int i = 0; i < 4; ++i) {
            const auto pattern = GridLinePattern(i);
            const bool selected = c.gridLinePattern() == pattern;
            const QString name = gridPatternLabels().at(i);
            FocusableOption::Params params;
            // 218 is only a starting width; placePatternOptions() sets the real one from the
            // widget's width at the end of the rebuild.
            params.size = QSize(patternOptionWidth(218), kPatternRowHeight);
            params.accessibleLabel = name;
            params.selected = selected;
            params.borderColor = c.chromeControlOutlineColor();
            params.action = [config, pattern] { config->setGridLinePattern(pattern); };
            // Captures finished values, since it runs at later paints. A new theme colour or
            // selection arrives through a rebuild, not through this callback.
            params.content = [name, selected, brandText, title](QPainter &p, const QRectF &box) {
                QFont font = ThemeUtil::uiFont(10, selected ? QFont::DemiBold : QFont::Medium);
                p.setFont(font);
                p.setPen(selected ? brandText : title);
                // The label uses the bottom 18 of the box. placePatternOptions() ends the sample
                // line at row height - 21 (6 from the top plus a height of row height - 27), which
                // leaves a gap of 3, so the two sets of numbers belong together.
                p.drawText(QRectF(box.left(), box.bottom() - 18, box.width(), 14), Qt::AlignCenter, name);
            };
            auto *option = new FocusableOption(std::move(params), m_patternRow);
            auto *preview = new GridLinePatternPreview(pattern, previewColor, stroke, option);
            preview->setObjectName(QStringLiteral("patternPreview"));
            Q_UNUSED(preview);
        }
        column->addWidget(m_patternRow);

        addCaption(column, QStringLiteral("线条颜色（右键删除自定义颜色）"));
        auto *options = new OptionWrapRow(option_controls::kWrapSpacing, content);
        options->setObjectName(QStringLiteral("gridColors"));
        const ColorSwatchLook look{c.chromeControlSurfaceColor(), c.chromeSecondaryTextColor(), brandText,
                                   c.chromeControlOutlineColor(), std::nullopt};
        const QString current = c.gridLineColorValue();
        const auto option = [&](const QString &value, const QString &label,
                                std::function<void(QWidget *, QPoint)> secondary) {
            // The selected swatch is found by comparing the stored text, so the same colour
            // written differently would not be marked.
            options->addOption(createColorSwatch(value, label, value == current, look,
                                                 [config, value] { config->setGridLineColorValue(value); },
                                                 std::move(secondary), options));
        };
        // The automatic colour and the presets pass an empty secondary action; only custom colours
        // can be deleted.
        option(QString::fromLatin1(EditorHighlightColors::kAutomatic), QStringLiteral("自动颜色"), {});
        const QStringList &presets = EditorConfigLogic::gridLinePresets();
        for (int i = 0; i < presets.size(); ++i) option(presets[i], EditorConfigLogic::gridLinePresetNames().value(i), {});
        const QStringList custom = c.diyGridLineColorList();
        // Labels count from 1 while the delete action keeps the index from 0: "自定义颜色2" removes
        // entry 1. The index fits the list as built, and a removal alters shownState(), so the
        // next rebuild renumbers the rest.
        for (int i = 0; i < custom.size(); ++i)
            option(custom[i], QStringLiteral("自定义颜色") + QString::number(i + 1), [config, i](QWidget *self, QPoint at) {
                settings_controls::showDeleteMenu(self, at, QStringLiteral("删除颜色"),
                                                  [config, i] { config->removeDiyGridLineColor(i); });
            });
        FocusableOption::Params add;
        add.size = QSize(option_controls::kSwatchSize, option_controls::kSwatchSize);
        add.accessibleLabel = QStringLiteral("添加自定义网格线颜色");
        add.borderColor = c.chromeControlOutlineColor();
        add.fill = QColor(Qt::transparent);
        // May capture `this`, unlike the setters, because the button is a descendant of this
        // widget and is destroyed with it.
        add.action = [this] { addColor(); };
        add.content = [](QPainter &p, const QRectF &r) {
            SvgAssetWidget::paint(p, r, QStringLiteral("assets/svgs/add_circle_stroke.svg"), 26,
                                  QColor::fromRgba(kGridSettingBrand));
        };
        options->addOption(new FocusableOption(std::move(add), options));
        auto *colorBox = new QWidget(content);
        auto *colorLayout = new QVBoxLayout(colorBox);
        colorLayout->setContentsMargins(0, 0, 0, 10);
        colorLayout->addWidget(options);
        column->addWidget(colorBox);
    }

    // The cast holds because the constructor installs a QVBoxLayout and nothing here replaces it.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    QWidget *old = m_content;
    m_content = content;
    layout->addWidget(content);
    if (old) {
        layout->removeWidget(old);
        old->hide();
        // rebuild() can be running inside a click on one of the old controls, so deleting them at
        // once would destroy an object whose handler is still on the stack. The old content is
        // hidden and freed later by the event loop.
        old->deleteLater();
    }
    // Called directly because a rebuild at an unchanged width brings no resize event, and the new
    // tiles would keep their starting places.
    placePatternOptions();
    option_controls::restoreFocus(content, focused, nullptr);
}

void GridLineSettingWidget::addCaption(QVBoxLayout *column, const QString &text)
{
    // The label's parent comes from the layout, so `column` must already be installed on a widget.
    auto *caption = new QLabel(text, column->parentWidget());
    caption->setFont(ThemeUtil::uiFont(11, QFont::Medium));
    caption->setContentsMargins(0, 8, 0, 8);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, m_config->chromeSecondaryTextColor());
    caption->setPalette(palette);
    column->addWidget(caption);
}

void GridLineSettingWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePatternOptions();
}

void GridLineSettingWidget::placePatternOptions()
{
    if (!m_patternRow) return;
    // Uses this widget's own width, since a freshly built row may not have been laid out yet; the
    // margins around it are zero, so the two widths agree.
    const int available = width();
    const int tile = std::max(1, patternOptionWidth(available));
    int x = 0;
    for (FocusableOption *option : option_controls::widgetsIn<FocusableOption>(m_patternRow)) {
        // Skips options nested deeper than the row itself, which would otherwise take up a tile
        // position.
        if (option->parentWidget() != m_patternRow) continue;
        option->setFixedSize(tile, kPatternRowHeight);
        option->move(x, 0);
        x += tile + kPatternGap;
        // Insets the sample by 6 on each side: a tile 50 wide gives 38, and one of 12 or less
        // gives 0 instead of a negative width.
        for (GridLinePatternPreview *preview : option_controls::widgetsIn<GridLinePatternPreview>(option))
            preview->setGeometry(6, 6, std::max(0, tile - 12), kPatternRowHeight - 6 - 3 - 18);
    }
}

// Matches the displayed title exactly. Null is a normal answer: while the grid is off, only
// "显示网格线" has a row.
SwitchItem *GridLineSettingWidget::switchRow(const QString &title) const
{
    for (SwitchItem *row : switchRows())
        if (row->title() == title) return row;
    return nullptr;
}

QList<SwitchItem *> GridLineSettingWidget::switchRows() const
{
    // The rows carry no meta-object of their own: found by their C++ type.
    return option_controls::widgetsIn<SwitchItem>(m_content);
}

QList<FocusableOption *> GridLineSettingWidget::patternOptions() const
{
    // These pointers last only until the next rebuild, which replaces the row and its tiles.
    return m_patternRow ? option_controls::widgetsIn<FocusableOption>(m_patternRow) : QList<FocusableOption *>();
}

QList<FocusableOption *> GridLineSettingWidget::colorOptions() const
{
    return m_content ? option_controls::widgetsIn<FocusableOption>(
                           m_content->findChild<QWidget *>(QStringLiteral("gridColors")))
                     : QList<FocusableOption *>();
}

void GridLineSettingWidget::addColor()
{
    auto config = m_config;
    // Checked before the picker opens, so the author does not choose a colour that cannot be
    // added.
    if (config->diyGridLineColorList().size() >= kMaxDiyColors) {
        gridSettingToast(QStringLiteral("自定义网格线颜色达到上限"));
        return;
    }
    ColorPickerDialog picker;
    picker.title = QStringLiteral("选择网格线颜色");
    picker.initialColor = config->currentGridLineColor();
    // Both callbacks hold the configuration and not `this`, so they do not depend on this widget
    // still existing when the picker calls them.
    picker.previewBuilder = [config](const QColor &color) { return createColorPreview(config, color); };
    picker.onConfirm = [config](const QColor &color) { config->addDiyGridLineColor(color); };
    picker.show();
}

QWidget *GridLineSettingWidget::createColorPreview(std::shared_ptr<EditorConfigLogic> config, const QColor &color)
{
    // Rows 24 apart in the current pattern and weight, inset 10 at the sides and 6 above
    // and below.
    auto painter = std::make_shared<GridLinePainter>();
    // Width and pattern are read once, when the preview is created; only the colour under trial
    // differs from the current setting. The painter is shared, so copies of the paint callback use
    // the same one.
    const qreal width = config->gridLineWidth();
    const GridLinePattern pattern = config->gridLinePattern();
    return option_controls::createBackdropPreview(
        config,
        [painter, width, pattern, color](QPainter &p, const QRectF &r, qreal dpr) {
            painter->paint(p, r.adjusted(10, 6, -10, -6), GridLineRows{true, 24, 18, color, width, pattern, dpr});
        },
        QStringLiteral("网格线颜色预览"));
}
