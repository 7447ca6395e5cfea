/*
 * Shows one of four settings panels in the side bar and writes each change straight to
 * EditorConfigLogic. Signals for the configuration, the font list and the account lead to
 * rebuild(), which asks the section for its rows from top to bottom; Rows compares them with those
 * on screen, updates matching ones in place and replaces the rest from the first difference on.
 * Controls therefore survive ordinary changes, and a row's key and update function decide what a
 * rebuild can refresh. Longer work, such as fonts and cloud pictures, runs as detached tasks.
 */
#include "pages/book/settings/editor_setting_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "entity/font/dynamic_font_entity.h"
#include "pages/book/appearance/editor_background_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/settings/editor_cursor_setting_dialog.h"
#include "pages/book/settings/editor_highlight_dialog.h"
#include "pages/book/settings/editor_setting_logic.h"
#include "pages/book/settings/font_manage_dialog.h"
#include "pages/book/settings/grid_line_setting_widget.h"
#include "pages/pet/pet_dialog.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/book/settings/settings_row_controls.h"
#include "pages/book/settings/settings_selector_controls.h"
#include "utils/theme_util.h"
#include "widget/account/account_state_watcher.h"
#include "widget/dialog/color_picker_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

void settingToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorSettingWidget.toast"));
}

// Takes its arguments by value because the task is spawned detached and can outlast the click that
// started it. The layout notice comes after the await, so the editors lay out again with the font
// change finished.
QCoro::Task<> settingChangeFont(DynamicFontEntity entry, std::shared_ptr<EditorConfigLogic> config)
{
    auto change = ThemeUtil::changeFont(std::move(entry));
    co_await std::move(change);
    config->notifyEditorTextLayoutChanged();
}

// A thin line between groups of rows.
class SettingsDivider final : public QWidget {
public:
    // The 17 pixels put the 1-pixel line at y = 8, with 8 pixels free above and below.
    explicit SettingsDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(17); }
    QString title() const { return {}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() / 2, width(), 1), settings_controls::dividerColor());
    }
};

// Rounds because the product can land just under the whole number: 0.29 * 100 is 28.999..., which
// a plain cast would turn into 28.
int percentOf(double value)
{
    return int(std::lround(value * 100));
}

} // namespace

// Matches the rows a build asks for with the rows already shown: a row with the same key
// at the same place is updated in place; from the first difference on, the old rows go
// and new ones are made.
class EditorSettingWidget::Rows {
public:
    // Serves a single rebuild: the position starts at the top and moves down by one with each row,
    // so a second pass needs a new object.
    explicit Rows(EditorSettingWidget *owner) : m_owner(owner) {}

    // Call it in display order, once for each row. `update` has to bring over whatever may differ
    // between builds, because a kept widget sees nothing else. The same key must go with the same
    // T, since the cast below is unchecked; the prefixes such as "arrow:" and "switch:" see to
    // that.
    template<typename T, typename Make, typename Update>
    T *row(const QString &key, Make make, Update update)
    {
        auto &shown = m_owner->m_slots;
        // A slot whose widget is gone counts as a difference, just like another key.
        if (m_next < shown.size() && shown[m_next].key == key && shown[m_next].widget) {
            auto *existing = static_cast<T *>(shown[m_next].widget.data());
            update(existing);
            ++m_next;
            return existing;
        }
        // With A, B, C on screen and A, X, C asked for, A is updated, B and C are dropped, and X
        // and C are made anew. After the drop the slot list ends exactly at m_next, so the
        // push_back() below puts the new row at the right position.
        dropFrom(m_next);
        T *created = make(m_owner->m_content);
        // The column ends with a stretch, so inserting at the row's position keeps the new row in
        // front of it.
        m_owner->m_column->insertWidget(int(m_next), created);
        created->show();
        shown.push_back({key, created});
        ++m_next;
        return created;
    }
    void divider()
    {
        // Dividers have no title, so a running number tells them apart. It counts the dividers of
        // this build from 0, which gives the same keys as long as the same dividers are asked for.
        row<SettingsDivider>(
            QStringLiteral("divider:%1").arg(m_dividers++), [](QWidget *parent) { return new SettingsDivider(parent); },
            [](SettingsDivider *) {});
    }
    // Removes what a longer earlier build left behind; without it, rows no longer asked for would
    // stay at the bottom.
    void finish() { dropFrom(m_next); }

private:
    // Works from the back so that the slots before `index` keep their positions.
    void dropFrom(size_t index)
    {
        auto &shown = m_owner->m_slots;
        while (shown.size() > index) {
            if (QWidget *w = shown.back().widget) {
                m_owner->m_column->removeWidget(w);
                // Hidden at once because deletion is put off, and the widget would otherwise stay
                // on screen outside the layout. It is put off because the rebuild may have been
                // started by a signal from this very row.
                w->hide();
                w->deleteLater();
            }
            shown.pop_back();
        }
    }

    EditorSettingWidget *m_owner;
    size_t m_next = 0;
    int m_dividers = 0;
};

namespace {

// The row helpers of the sections: each makes its control once and updates it after.
template<typename Rows>
ArrowItem *arrowRow(Rows &rows, const QString &title, const QString &value, std::function<void()> onTap)
{
    // The lambdas may capture by reference, since row() calls them before it returns. An arrow row
    // gets both its value and its tap handler again on an update.
    return rows.template row<ArrowItem>(
        QStringLiteral("arrow:") + title,
        [&](QWidget *parent) { return new ArrowItem(title, value, onTap, parent); },
        [&](ArrowItem *w) {
            w->setValue(value);
            w->setOnTap(onTap);
        });
}

template<typename Rows>
SwitchItem *switchRow(Rows &rows, const QString &title, bool value, std::function<void(bool)> onChanged)
{
    // An update refreshes just the value; the callback stays the one from the build that made the
    // row. It should therefore go through the configuration and not depend on values of one
    // particular build.
    return rows.template row<SwitchItem>(
        QStringLiteral("switch:") + title,
        [&](QWidget *parent) { return new SwitchItem(title, value, onChanged, parent); },
        [&](SwitchItem *w) { w->setValue(value); });
}

template<typename Rows>
DropdownSelectorItem *dropdownRow(Rows &rows, const QString &title, const QStringList &options, int selected,
                                  int listWidth, std::function<void(int)> onSelected)
{
    // Options and selection are refreshed; the title, list width and callback remain those the row
    // was made with.
    return rows.template row<DropdownSelectorItem>(
        QStringLiteral("dropdown:") + title,
        [&](QWidget *parent) {
            return new DropdownSelectorItem({title, options, selected, listWidth, onSelected}, parent);
        },
        [&](DropdownSelectorItem *w) { w->setOptions(options, selected); });
}

template<typename Rows>
DelayedSliderItem *delayedSliderRow(Rows &rows, const QString &title, int value, std::function<void(int)> onChanged)
{
    return rows.template row<DelayedSliderItem>(
        QStringLiteral("delayed:") + title,
        [&](QWidget *parent) { return new DelayedSliderItem(title, value, onChanged, parent); },
        [&](DelayedSliderItem *w) { w->setCreatorValue(value); });
}

} // namespace

// Sets up the header and an empty scrolling column, connects the sources of change, and fills the
// column last. The panel type is fixed for the widget's lifetime and decides which section
// rebuild() runs.
EditorSettingWidget::EditorSettingWidget(FeaturePanelType type, std::shared_ptr<EditorConfigLogic> config,
                                         QWidget *parent)
    : QWidget(parent), m_type(type), m_config(std::move(config)), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("EditorSettingWidget"));
    m_backgrounds = std::make_shared<EditorBackgroundLogic>(m_config);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 10, 0);
    m_title = new QLabel(EditorSettingLogic::title(type), header);
    m_title->setObjectName(QStringLiteral("EditorSettingTitle"));
    m_title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(titlePalette);
    headerRow->addWidget(m_title, 1);
    // A copy lets the closure do without this. The button asks the side bar to toggle this panel
    // type and does not close the widget itself; with no RightSidebarLogic registered, a click
    // does nothing.
    const FeaturePanelType own = type;
    auto *close = new DialogCloseButton(28, [own] {
        if (Get::isRegistered<RightSidebarLogic>()) Get::find<RightSidebarLogic>()->togglePanel(own);
    });
    close->setParent(header);
    close->setCursor(Qt::PointingHandCursor);
    m_close = close;
    headerRow->addWidget(close);
    column->addWidget(header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The side bar paints the chrome surface behind the whole panel.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new QWidget();
    m_content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 0, 16, 16);
    m_column->setSpacing(4);
    // Takes up the free height below the rows, so a short section stays packed at the top. It has
    // to remain the last item.
    m_column->addStretch(1);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    // Connected after m_content and m_column exist, because these sources lead to rebuild(), which
    // inserts into them. A null configuration is accepted and leaves the panel with its header
    // alone.
    if (m_config) connect(m_config.get(), &EditorConfigLogic::changed, this, [this] { rebuild(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::fontListRevisionChanged, this, [this] { rebuild(); });
    // A change of account matters twice: the cloud row appears or goes with the login, and its
    // list has to be loaded for the account.
    new AccountStateWatcher(this, [this] { rebuild(); }, [this] { loadCloudBgList(); });
    rebuild();
}

EditorSettingWidget::~EditorSettingWidget()
{
    *m_alive = false;
}

// Top to bottom as shown, with the dividers included and slots without a widget left out.
QList<QWidget *> EditorSettingWidget::rows() const
{
    QList<QWidget *> list;
    for (const auto &slot : m_slots)
        if (slot.widget) list << slot.widget.data();
    return list;
}

bool EditorSettingWidget::stillShown() const
{
    // isVisible() is also false while a parent is hidden, so a hidden side bar counts as not shown
    // even though this widget still exists.
    return isVisible();
}

// The closing finish() also runs when a section returns early. That is how the cloud row
// disappears after a logout: buildBackground() stops before asking for it, and finish() drops what
// is left.
void EditorSettingWidget::rebuild()
{
    if (!m_config) return;
    Rows rows(this);
    switch (m_type) {
    case FeaturePanelType::settingFont: buildFont(rows); break;
    case FeaturePanelType::settingFormat: buildFormat(rows); break;
    case FeaturePanelType::settingBackground: buildBackground(rows); break;
    case FeaturePanelType::settingMore: buildMore(rows); break;
    default: break;
    }
    rows.finish();
}

void EditorSettingWidget::loadCloudBgList()
{
    // Just the background panel shows cloud pictures, and they need a login, so the other panels
    // start no request.
    if (m_type != FeaturePanelType::settingBackground || !m_config || !m_config->neighbours().isLogin()) return;
    core::spawnDetached(m_backgrounds->loadCloudBgList(), QStringLiteral("EditorSettingWidget.loadCloudBgList"));
}

// ---- sections -------------------------------------------------------------------------

void EditorSettingWidget::buildFont(Rows &rows)
{
    // The setter callbacks hold the shared configuration and not the widget, so they stay valid
    // without regard to when the panel is destroyed.
    auto config = m_config;
    switchRow(rows, QStringLiteral("字体加粗"), config->isChapterFontBold(),
              [config](bool v) { config->setIsChapterFontBold(v); });
    dropdownRow(rows, QStringLiteral("字体设置"), EditorSettingLogic::fontOptions(), ThemeUtil::customFontIndex(), 150,
                [config](int i) {
                    // The list is read again at the moment of the choice, since it may have
                    // changed after the row was built. The check also covers the 默认字体 entry, which
                    // stands in the drop-down while the list is empty and has no font behind it.
                    const auto &fonts = ThemeUtil::allFontList();
                    if (i < 0 || i >= fonts.size()) return;
                    core::spawnDetached(settingChangeFont(fonts[i], config), QStringLiteral("EditorSettingWidget.font"));
                });
    arrowRow(rows, QStringLiteral("字体管理"), EditorSettingLogic::fontDetailText(), [this] { openFontManager(); });
    dropdownRow(rows, QStringLiteral("字体大小"), EditorSettingLogic::fontSizeOptions(), config->fontSizeIndex(), 100,
                [config](int i) { config->setFontSizeIndex(i); });
    arrowRow(rows, QStringLiteral("光标设置"), config->editorCursorSummary(), [] { EditorCursorSettingDialog().show(); });
    dropdownRow(rows, QStringLiteral("行间距设置"), EditorSettingLogic::spacingOptions(), config->rowSpacingIndex(), 100,
                [config](int i) { config->setRowSpacingIndex(i); });
    // Shares its option texts with the line spacing row above, but each keeps an index of its own.
    dropdownRow(rows, QStringLiteral("字间距设置"), EditorSettingLogic::spacingOptions(), config->wordSpacingIndex(), 100,
                [config](int i) { config->setWordSpacingIndex(i); });
}

void EditorSettingWidget::buildFormat(Rows &rows)
{
    // The drop-downs below pass list positions and not values: for the empty lines between
    // paragraphs, position 0 is 不限 and position 1 is the value 0. The setters take that position
    // as it is.
    auto config = m_config;
    switchRow(rows, QStringLiteral("段落缩进"), config->isFormatIntent(), [config](bool v) { config->setIsFormatIntent(v); });
    switchRow(rows, QStringLiteral("去除多余空格"), config->isFormatRemoveSpace(),
              [config](bool v) { config->setIsFormatRemoveSpace(v); });
    switchRow(rows, QStringLiteral("标点符号补全"), config->isCompletePunctuation(),
              [config](bool v) { config->setIsCompletePunctuation(v); });
    switchRow(rows, QStringLiteral("正文自动滚动"), config->isAdaptiveEditorScroll(),
              [config](bool v) { config->setIsAdaptiveEditorScroll(v); });
    dropdownRow(rows, QStringLiteral("段落间隔行数"), EditorSettingLogic::emptyRowCountOptions(),
                config->emptyRowCountIndex(), 100, [config](int i) { config->setEmptyRowCountIndex(i); });
    dropdownRow(rows, QStringLiteral("正文左右边距"), EditorSettingLogic::horizontalMarginOptions(),
                config->horizontalMarginIndex(), 100, [config](int i) { config->setHorizontalMarginIndex(i); });
    dropdownRow(rows, QStringLiteral("正文底部间距"), EditorSettingLogic::bottomMarginOptions(),
                config->bottomMarginIndex(), 155, [config](int i) { config->setBottomMarginIndex(i); });
}

void EditorSettingWidget::buildBackground(Rows &rows)
{
    auto config = m_config;
    const EditorChromeMode mode = config->editorChromeMode();
    rows.template row<EditorChromeModeSelectorItem>(
        QStringLiteral("chrome"),
        [&](QWidget *parent) {
            return new EditorChromeModeSelectorItem(mode, [config](EditorChromeMode m) { config->setEditorChromeMode(m); },
                                                    parent);
        },
        [&](EditorChromeModeSelectorItem *w) { w->setMode(mode); });

    // The mode decides what the one slider controls: interface clarity when adaptive, the
    // background's show-through otherwise.
    const bool adaptive = mode == EditorChromeMode::adaptive;
    const QString sliderTitle = adaptive ? QStringLiteral("界面清晰度") : QStringLiteral("背景透出程度");
    const int sliderValue = percentOf(adaptive ? config->editorChromeClarity() : config->editorBackgroundReveal());
    // The title is part of the key, so a change of mode makes a new slider. It has to, because the
    // callback captured `adaptive` when it was made and setValue() would not replace it. The rows
    // below are made anew with it.
    rows.template row<SliderItem>(
        QStringLiteral("slider:") + sliderTitle,
        [&](QWidget *parent) {
            // The slider works in whole percent and the configuration in fractions: 0.85 shows as
            // 85, and 85 is stored as 0.85.
            return new SliderItem(sliderTitle, sliderValue, [config, adaptive](int v) {
                if (adaptive) config->setEditorChromeClarity(v / 100.0);
                else config->setEditorBackgroundReveal(v / 100.0);
            }, parent);
        },
        [&](SliderItem *w) { w->setValue(sliderValue); });

    ColorSelectorItem::Params fontColors;
    fontColors.title = QStringLiteral("字体颜色（自定义颜色最多6个，可右键删除）");
    fontColors.colors = EditorConfigLogic::fontColorList();
    // One index serves both palettes and the flag says which one it belongs to; the other palette
    // gets -1, meaning no mark. With the flag set and index 2, the third custom colour is marked
    // and no preset is.
    fontColors.selected = config->isFontUseDIYColor() ? -1 : config->fontColorIndex();
    // A choice takes two setters, because the index alone does not say which palette it counts in.
    fontColors.onSelected = [config](int i) {
        config->setIsFontUseDIYColor(false);
        config->setFontColorIndex(i);
    };
    fontColors.hasCustom = true;
    fontColors.customColors = config->diyFontColorList();
    fontColors.customSelected = config->isFontUseDIYColor() ? config->fontColorIndex() : -1;
    fontColors.onCustomSelected = [config](int i) {
        config->setIsFontUseDIYColor(true);
        config->setFontColorIndex(i);
    };
    fontColors.onAdd = [this] { selectDiyFontColor(); };
    fontColors.onRemove = [this](int i) { removeDiyFontColor(i); };
    // setParams() hands over the whole set again, closures included, so this row may take new
    // callbacks with each build.
    rows.template row<ColorSelectorItem>(
        QStringLiteral("colors:font"), [&](QWidget *parent) { return new ColorSelectorItem(fontColors, parent); },
        [&](ColorSelectorItem *w) { w->setParams(fontColors); });

    // The type says which row the index counts in: 0 plain colours, 1 built-in pictures, 2 own
    // pictures, 3 cloud pictures. Type 2 with index 1 marks the second own picture, and the other
    // rows get -1.
    const int bgType = config->bgType();
    const int bgIndex = config->bgIndex();
    ColorSelectorItem::Params bgColors;
    bgColors.title = QStringLiteral("纯色背景");
    bgColors.colors = EditorConfigLogic::bgColorList();
    bgColors.selected = bgType == 0 ? bgIndex : -1;
    bgColors.onSelected = [config](int i) {
        config->setBgType(0);
        config->setBgIndex(i);
    };
    rows.template row<ColorSelectorItem>(
        QStringLiteral("colors:bg"), [&](QWidget *parent) { return new ColorSelectorItem(bgColors, parent); },
        [&](ColorSelectorItem *w) { w->setParams(bgColors); });

    ImageSelectorItem::Params builtIn;
    builtIn.title = QStringLiteral("官方默认背景");
    builtIn.images = EditorConfigLogic::bgImageList();
    builtIn.selected = bgType == 1 ? bgIndex : -1;
    builtIn.onSelected = [config](int i) {
        config->setBgType(1);
        config->setBgIndex(i);
    };
    rows.template row<ImageSelectorItem>(
        QStringLiteral("images:builtIn"), [&](QWidget *parent) { return new ImageSelectorItem(builtIn, parent); },
        [&](ImageSelectorItem *w) { w->setParams(builtIn); });

    // The closures copy this shared pointer, so they reach the background logic without going
    // through the widget.
    auto backgrounds = m_backgrounds;
    ImageSelectorItem::Params own;
    own.title = QStringLiteral("本地背景（最多3个，右键删除）");
    own.ownImages = true;
    own.images = config->diyBgImageNameList();
    own.selected = bgType == 2 ? bgIndex : -1;
    own.onSelected = [config](int i) {
        config->setBgType(2);
        config->setBgIndex(i);
    };
    own.onAdd = [backgrounds] {
        core::spawnDetached(backgrounds->selectDiyBgImage(), QStringLiteral("EditorSettingWidget.addOwnPicture"));
    };
    own.onRemove = [config](int i) { config->removeDiyBgImage(i); };
    rows.template row<ImageSelectorItem>(
        QStringLiteral("images:own"), [&](QWidget *parent) { return new ImageSelectorItem(own, parent); },
        [&](ImageSelectorItem *w) { w->setParams(own); });

    // Without a login the section ends here, which is why the cloud row has to be the last one.
    if (!config->neighbours().isLogin()) return;
    // Held weakly on purpose: a shared copy in the closure would keep the flag alive and expired()
    // would not become true after the widget is gone.
    std::weak_ptr<bool> alive = m_alive;
    QPointer<EditorSettingWidget> self(this);
    // Handed to the cloud operations, which run as tasks, so they can ask whether the panel is
    // still on screen. The tests run from left to right, and stillShown() is called only on a
    // widget that exists.
    EditorBackgroundLogic::StillShown shown = [alive, self] { return !alive.expired() && self && self->stillShown(); };
    CloudImageSelectorItem::Params cloud;
    cloud.title = EditorSettingLogic::cloudTitle(config->cloudBgDisplayLimit());
    cloud.items = config->cloudBgList();
    cloud.selected = bgType == 3 ? bgIndex : -1;
    cloud.onSelected = [backgrounds, shown](int i) {
        core::spawnDetached(backgrounds->selectCloudBgImage(shown, i), QStringLiteral("EditorSettingWidget.cloudSelect"));
    };
    cloud.onAdd = [backgrounds, shown] {
        core::spawnDetached(backgrounds->selectNewCloudBgImage(shown), QStringLiteral("EditorSettingWidget.cloudAdd"));
    };
    cloud.onRemove = [backgrounds](int i) {
        core::spawnDetached(backgrounds->removeCloudBgImage(i), QStringLiteral("EditorSettingWidget.cloudRemove"));
    };
    rows.template row<CloudImageSelectorItem>(
        QStringLiteral("images:cloud"), [&](QWidget *parent) { return new CloudImageSelectorItem(cloud, parent); },
        [&](CloudImageSelectorItem *w) {
            // The title carries the limit, which can change with the list.
            w->setParams(cloud);
        });
}

void EditorSettingWidget::buildMore(Rows &rows)
{
    // The section has a variable middle part: the sound rows come and go with their switch, while
    // the rows before them keep their keys and are updated in place.
    auto config = m_config;
    // The focus snapshot is taken before the row's click moves anything.
    arrowRow(rows, QStringLiteral("宠物小院"), QStringLiteral("奎洛陪你码字"),
             [] { PetDialog::open(std::make_shared<PetEditorFocus>()); });
    arrowRow(rows, QStringLiteral("章节拆分"), QString(), [this] { openChapterSplit(); });
    rows.divider();
    arrowRow(rows, QStringLiteral("预估稿费"), EditorSettingLogic::feeText(config->feePer1kWords()), [this] { editFee(); });
    dropdownRow(rows, QStringLiteral("章节内容定位"), EditorConfigLogic::enterChapterLocationList(),
                config->enterChapterLocationIndex(), 120, [config](int i) { config->setEnterChapterLocationIndex(i); });
    rows.divider();
    dropdownRow(rows, QStringLiteral("码字特效"), EditorConfigLogic::typingEffectNameList(), config->typingEffectIndex(), 120,
                [config](int i) { config->setTypingEffectIndex(i); });
    switchRow(rows, QStringLiteral("屏幕常亮"), config->isScreenAlwaysOn(), [config](bool v) { config->setIsScreenAlwaysOn(v); });
    // Storing the switch and putting it into effect are two steps, and the value is set first so
    // that applyFishingReminder() finds the new one.
    switchRow(rows, QStringLiteral("摸鱼提醒"), config->isEnableFishingReminder(), [config](bool v) {
        config->setIsEnableFishingReminder(v);
        config->applyFishingReminder();
    });
    switchRow(rows, QStringLiteral("实时码字速度"), config->isShowRealTimeWriteSpeed(),
              [config](bool v) { config->setIsShowRealTimeWriteSpeed(v); });
    switchRow(rows, QStringLiteral("今日码字计划"), config->isShowTodayCodeWordPlan(),
              [config](bool v) { config->setIsShowTodayCodeWordPlan(v); });
    switchRow(rows, QStringLiteral("章节字数、稿费"), config->isShowWordCount(),
              [config](bool v) { config->setIsShowWordCount(v); });
    switchRow(rows, QStringLiteral("显示系统时间"), config->isShowSystemTime(),
              [config](bool v) { config->setIsShowSystemTime(v); });
    switchRow(rows, QStringLiteral("隐藏底部信息栏"), config->isHideBottomToolBar(),
              [config](bool v) { config->setIsHideBottomToolBar(v); });
    switchRow(rows, QStringLiteral("书籍目录自动定位"), config->isJumpToRecentChapter(),
              [config](bool v) { config->setIsJumpToRecentChapter(v); });
    // The value is stored before applySound() hands the configuration's sound settings on; the
    // other way round the old state would be applied.
    switchRow(rows, QStringLiteral("码字音效"), config->isEnableKeyboardSound(), [config](bool v) {
        config->setIsEnableKeyboardSound(v);
        EditorSettingLogic::applySound(*config, false);
    });
    // Switching the sound off leaves the rows above alone and keeps the next divider, whose key is
    // the same in both layouts. The key after it differs, so the sound rows and those below are
    // dropped and the remaining rows made anew.
    if (config->isEnableKeyboardSound()) {
        rows.divider();
        // The chosen set is stored by name, so its position is looked up in the current list at
        // each build.
        const QStringList names = config->neighbours().keyboardSoundSetNames();
        dropdownRow(rows, QStringLiteral("音效选择"), names,
                    EditorSettingLogic::soundSetPosition(names, config->keyboardSoundSetName()), 165,
                    [config, names](int i) {
                        if (i < 0 || i >= names.size()) return;
                        config->setKeyboardSoundSetName(names[i]);
                        EditorSettingLogic::applySound(*config, true);
                    });
        // Each new volume is stored first and then played as a sample, so the user hears the value
        // just set.
        delayedSliderRow(rows, QStringLiteral("音量大小"), percentOf(config->keyboardSoundVolume()), [config](int v) {
            config->setKeyboardSoundVolume(v / 100.0);
            EditorSettingLogic::applySound(*config, true);
        });
        // The scale is 50 steps to a rate of 1.0: normal speed sits at 50, 1.5 at 75 and 2.0 at
        // 100. The factor here and the divisor in the callback have to stay the same.
        delayedSliderRow(rows, QStringLiteral("播放速度"), int(std::lround(config->keyboardSoundPlaybackRate() * 50)),
                         [config](int v) {
                             config->setKeyboardSoundPlaybackRate(v / 50.0);
                             EditorSettingLogic::applySound(*config, true);
                         });
    }
    rows.divider();
    arrowRow(rows, QStringLiteral("正文高亮"), config->editorHighlightSummary(), [] { EditorHighlightDialog().show(); });
    rows.divider();
    // The grid-line block rebuilds itself from the configuration.
    rows.row<GridLineSettingWidget>(
        QStringLiteral("block:gridLines"), [&](QWidget *parent) { return new GridLineSettingWidget(config, parent); },
        [](GridLineSettingWidget *) {});
}

// ---- operations -----------------------------------------------------------------------

void EditorSettingWidget::selectDiyFontColor()
{
    auto config = m_config;
    // The limit is tested here so that no picker opens in vain, and again by addDiyFontColor() on
    // confirmation, because the list may have grown while the picker was open.
    if (int(config->diyFontColorList().size()) >= EditorSettingLogic::kMaxDiyFontColors) {
        settingToast(EditorSettingLogic::limitText());
        return;
    }
    ColorPickerDialog picker;
    picker.title = QStringLiteral("选择字体颜色");
    picker.tag = QStringLiteral("editor-font-color-picker");
    picker.initialColor = config->currentFontColor();
    // Read once when the picker opens, so the preview keeps this background even if the setting
    // changes meanwhile.
    const QColor behind = config->currentBackgroundBaseColor();
    picker.previewBackground = [behind](QPainter &p, const QRectF &rect) { p.fillRect(rect, behind); };
    picker.onConfirm = [config](const QColor &color) {
        if (!EditorSettingLogic::addDiyFontColor(*config, color)) settingToast(EditorSettingLogic::limitText());
    };
    picker.show();
}

void EditorSettingWidget::removeDiyFontColor(int index)
{
    // Goes through the shared operation and not straight to the configuration, because a removal
    // may also have to move the selected index.
    EditorSettingLogic::removeDiyFontColor(*m_config, index);
}

void EditorSettingWidget::editFee()
{
    auto config = m_config;
    const double fee = config->feePer1kWords();
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("预估稿费");
    // Starts with the same two decimals the row shows; a fee that is not set gives an empty field,
    // so the hint can be seen.
    dialog.initialText = fee > 0 ? QString::number(fee, 'f', 2) : QString();
    dialog.hintText = QStringLiteral("请输入预估稿费（元/千字，范围0.00~1000）");
    dialog.confirmText = QStringLiteral("确定");
    dialog.keyboardType = TextInputType::Decimal;
    dialog.maxLength = -1;
    // The dialog passes the text on unchecked, and applyFee() tests both format and range. A
    // refusal shows its reason and leaves the stored fee as it was.
    dialog.onConfirm = [config](const QString &text) {
        if (auto refusal = EditorSettingLogic::applyFee(*config, text)) settingToast(*refusal);
    };
    dialog.show();
}

void EditorSettingWidget::openChapterSplit()
{
    // Having no message does not prove that a screen opened, since a missing opener is passed over
    // silently.
    if (auto message = EditorSettingLogic::openChapterSplit()) settingToast(*message);
}

void EditorSettingWidget::openFontManager()
{
    auto config = m_config;
    // The callback tells the open editors to lay out their text again after the manager reports a
    // change. It holds the configuration and not this, so it does not need the panel to stay open.
    FontManageDialog dialog([config] { config->notifyEditorTextLayoutChanged(); });
    dialog.show();
}
