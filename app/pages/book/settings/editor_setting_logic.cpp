/*
 * Turns the configuration's value lists into option texts and carries out the settings changes
 * that need checks or several setters in a fixed order. The texts keep the order of their lists,
 * since the drop-downs hand back a position and not a value. Operations that can be refused return
 * a message or false and leave showing it to the caller. The one thing held here is the
 * chapter-split opener, which is set from outside.
 */
#include "pages/book/settings/editor_setting_logic.h"

#include "core/locator.h"
#include "core/singletons.h"
#include "entity/font/dynamic_font_entity.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <cmath>

namespace {

QStringList numberTexts(const QList<int> &values)
{
    QStringList texts;
    for (int v : values) texts << QString::number(v);
    return texts;
}

// Made on first use, and that same first call registers a reset that empties it again. The reset
// calls back into this function, so it must run later and not during the registration, which would
// re-enter the initialisation of `registered`.
EditorSettingLogic::ChapterSplitOpener &chapterSplitOpener()
{
    static EditorSettingLogic::ChapterSplitOpener opener;
    static const bool registered = core::registerSingletonReset([] { chapterSplitOpener() = {}; });
    Q_UNUSED(registered);
    return opener;
}

} // namespace

QString EditorSettingLogic::title(FeaturePanelType panel)
{
    switch (panel) {
    case FeaturePanelType::settingFont: return QStringLiteral("字体");
    case FeaturePanelType::settingFormat: return QStringLiteral("排版");
    case FeaturePanelType::settingBackground: return QStringLiteral("主题");
    case FeaturePanelType::settingMore: return QStringLiteral("更多");
    default: return QString();
    }
}

bool EditorSettingLogic::isSettingPanel(FeaturePanelType panel)
{
    // Having a title is what makes a type a settings panel, so a new one needs just a case in
    // title().
    return !title(panel).isEmpty();
}

QStringList EditorSettingLogic::fontSizeOptions()
{
    return numberTexts(EditorConfigLogic::fontSizeList());
}

QStringList EditorSettingLogic::spacingOptions()
{
    QStringList texts;
    for (double v : EditorConfigLogic::rowSpacingList()) texts << QString::number(v, 'f', 1);
    return texts;
}

QStringList EditorSettingLogic::emptyRowCountOptions()
{
    QStringList texts;
    // A negative count stands for no limit and gets a word instead of a number.
    for (int v : EditorConfigLogic::emptyRowCountList()) texts << (v < 0 ? QStringLiteral("不限") : QString::number(v));
    return texts;
}

QStringList EditorSettingLogic::horizontalMarginOptions()
{
    return numberTexts(EditorConfigLogic::horizontalMarginList());
}

QStringList EditorSettingLogic::bottomMarginOptions()
{
    QStringList texts;
    for (int v : EditorConfigLogic::bottomMarginList()) {
        if (v == 0) texts << QStringLiteral("编辑器底部");
        else if (v == 50) texts << QStringLiteral("编辑器中间");
        else texts << QString::number(v) + QStringLiteral("%");
    }
    return texts;
}

QStringList EditorSettingLogic::fontOptions()
{
    QStringList names;
    // A font without a name keeps its place as an empty text; skipping it would shift the
    // positions after it away from allFontList().
    for (const auto &font : ThemeUtil::allFontList()) names << font.fontName.optional().value_or(QString());
    if (names.isEmpty()) names << QStringLiteral("默认字体");
    return names;
}

QString EditorSettingLogic::fontDetailText()
{
    if (!ThemeUtil::isCustomFontAvailable()) return QStringLiteral("当前字体不可用");
    return QStringLiteral("导入 ") + QString::number(ThemeUtil::importFontList().size());
}

QString EditorSettingLogic::feeText(double fee)
{
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // counts as not set.
    if (!(fee > 0)) return QStringLiteral("未设置");
    return QString::number(fee, 'f', 2);
}

int EditorSettingLogic::soundSetPosition(const QStringList &names, const QString &name)
{
    const int at = int(names.indexOf(name));
    return at < 0 ? 0 : at;
}

QString EditorSettingLogic::cloudTitle(int limit)
{
    return QStringLiteral("云端背景（最多%1个，右键删除）").arg(limit);
}

bool EditorSettingLogic::addDiyFontColor(EditorConfigLogic &config, const QColor &color)
{
    if (config.diyFontColorList().size() >= kMaxDiyFontColors) return false;
    config.addDiyFontColor(color);
    config.setIsFontUseDIYColor(true);
    // Reads the size after the addition and relies on the new colour being at the end: with three
    // colours before, it gets index 3.
    config.setFontColorIndex(int(config.diyFontColorList().size()) - 1);
    return true;
}

// Moves the selection before the list shrinks, so the index fits the list at each step. With
// colour 3 of four in use, removing colour 1 first makes the selection 2 and then leaves three
// colours. An index outside the list changes nothing.
void EditorSettingLogic::removeDiyFontColor(EditorConfigLogic &config, int index)
{
    LogUtil::d(QStringLiteral("颜色移除 删除%1, 当前%2").arg(index).arg(config.fontColorIndex()));
    if (index < 0 || index >= config.diyFontColorList().size()) return;
    if (config.isFontUseDIYColor()) {
        if (index < config.fontColorIndex()) {
            config.setFontColorIndex(config.fontColorIndex() - 1);
        } else if (index == config.fontColorIndex()) {
            config.setIsFontUseDIYColor(false);
            config.setFontColorIndex(0);
        }
    }
    config.removeDiyFontColor(index);
}

std::optional<QString> EditorSettingLogic::applyFee(EditorConfigLogic &config, const QString &text)
{
    bool ok = false;
    const double fee = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(fee)) return feeFormatText();
    if (fee < 0 || fee > kMaxFee) return feeRangeText();
    config.setFeePer1kWords(fee);
    return std::nullopt;
}

void EditorSettingLogic::applySound(EditorConfigLogic &config, bool playSample)
{
    config.applyKeyboardSoundConfig();
    if (playSample) config.playKeyboardSoundSample();
}

void EditorSettingLogic::setChapterSplitOpener(ChapterSplitOpener opener)
{
    chapterSplitOpener() = std::move(opener);
}

// A message comes back only when there is no open chapter; an empty result means the opener was
// called or none is set.
std::optional<QString> EditorSettingLogic::openChapterSplit()
{
    std::shared_ptr<EditorBodyTabLogic> pane;
    if (Get::isRegistered<EditorBodyTabManagerLogic>()) pane = Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic();
    if (!pane || pane->isClosed() || !pane->currentChapter()) return noChapterText();
    const auto &opener = chapterSplitOpener();
    if (!opener) return std::nullopt;
    const ChapterEntity chapter = *pane->currentChapter();
    const QString id = chapter.id.value();
    // The check given to the opener holds the pane weakly, so a split screen does not keep a
    // closed tab alive. It turns false once the tab is gone, closed or on another chapter.
    std::weak_ptr<EditorBodyTabLogic> weak = pane;
    opener(chapter, [weak, id] {
        auto tab = weak.lock();
        return tab && !tab->isClosed() && tab->currentChapterId() == id;
    });
    return std::nullopt;
}
