#pragma once

// What the editor settings panel does besides drawing: the option texts of its rows and
// the operations that need more than one setter (custom font colours, the fee, chapter
// split, the keyboard sound). It keeps no state: everything is read from and written
// to EditorConfigLogic, which notifies the panel to rebuild.

#include "entity/book/chapter_entity.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class EditorConfigLogic;
enum class FeaturePanelType;

class EditorSettingLogic {
public:
    static constexpr int kMaxDiyFontColors = 6;
    static constexpr double kMaxFee = 1000.0;

    static QString limitText() { return QStringLiteral("自定义字体颜色达到上限"); }
    static QString feeFormatText() { return QStringLiteral("请输入合法小数或整数"); }
    static QString feeRangeText() { return QStringLiteral("请输入正确范围，0.00~1000"); }
    static QString noChapterText() { return QStringLiteral("请先打开需要拆分的章节"); }

    // "字体", "排版", "主题", "更多"; empty for any other panel.
    static QString title(FeaturePanelType panel);
    static bool isSettingPanel(FeaturePanelType panel);

    // ---- the dropdowns' option texts --------------------------------------------------
    static QStringList fontSizeOptions();          // "1" .. "30"
    static QStringList spacingOptions();           // "1.0" .. "4.0"
    static QStringList emptyRowCountOptions();     // "不限", "0" .. "3"
    static QStringList horizontalMarginOptions();  // "0" .. "49"
    static QStringList bottomMarginOptions();      // "编辑器底部", "1%" .. "编辑器中间" .. "80%"
    // The names of the editor fonts ("默认字体" alone while the list is not built).
    static QStringList fontOptions();
    // "当前字体不可用", or "导入 " + the number of imported fonts.
    static QString fontDetailText();
    // The fee with two decimals, or "未设置" when it is not above 0.
    static QString feeText(double fee);
    // The position of `name` among the sound sets; an unknown name shows the first set.
    static int soundSetPosition(const QStringList &names, const QString &name);
    static QString cloudTitle(int limit);

    // ---- operations --------------------------------------------------------------------
    // Adds a picked colour and selects it; false (nothing changed) at the limit.
    static bool addDiyFontColor(EditorConfigLogic &config, const QColor &color);
    // Removes custom colour `index`, keeping the same colour selected (or the first
    // preset when it was the one in use).
    static void removeDiyFontColor(EditorConfigLogic &config, int index);
    // The fee dialog's confirmed text: stored, or the reason it is refused.
    static std::optional<QString> applyFee(EditorConfigLogic &config, const QString &text);
    // The sound switch, set or volume/rate changed: hand the values to the player and,
    // except after the switch, play a sample at the new values.
    static void applySound(EditorConfigLogic &config, bool playSample);

    // Chapter split of the active pane's chapter: the split screens plug in here at
    // start-up (RootApp); without them nothing opens.
    using ChapterSplitOpener = std::function<void(ChapterEntity chapter, std::function<bool()> isCurrent)>;
    static void setChapterSplitOpener(ChapterSplitOpener opener);
    // Opens chapter split, or returns the message to show.
    static std::optional<QString> openChapterSplit();
};
