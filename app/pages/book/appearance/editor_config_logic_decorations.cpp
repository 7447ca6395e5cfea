// The writing aids of the editor configuration: focus mode, current-line band, dialogue
// highlight and grid lines (members declared in editor_config_logic.h).

#include "pages/book/appearance/editor_config_logic.h"

#include "utils/color_util.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Loads, checks and saves two independent groups of members: the grid lines, and the focus mode
// with the line and dialogue highlights. Reads go through the decorationStored helpers, which turn
// an absent or wrongly typed value into a fallback, and selected colours are checked before they
// reach a member. Changing one member saves its whole group and emits changed(). The grid group
// carries a version key; when that is absent, its state is taken from the older underlineType
// number, which each later save still writes. Colours stay texts in the members and become a
// QColor only when a current colour is asked for.
const char *const kGridLineConfigVersionKey = "gridLineConfigVersion";
const char *const kGridLineEnabledKey = "gridLineEnabled";
const char *const kGridLinePatternKey = "gridLinePattern";
const char *const kGridLineAlignmentKey = "gridLineAlignment";
const char *const kGridLineBoldKey = "gridLineBold";
const char *const kGridLineColorValueKey = "gridLineColorValue";
const char *const kDiyGridLineColorListKey = "diyGridLineColorList";
const char *const kUnderlineTypeKey = "underlineType";
const char *const kEditorFocusModeKey = "editorFocusMode";
const char *const kEditorLineHighlightModeKey = "editorLineHighlightMode";
const char *const kEditorDialogueHighlightModeKey = "editorDialogueHighlightMode";
const char *const kEditorLineHighlightColorValueKey = "editorLineHighlightColorValue";
const char *const kEditorDialogueHighlightColorValueKey = "editorDialogueHighlightColorValue";
const char *const kDiyEditorLineHighlightColorListKey = "diyEditorLineHighlightColorList";
const char *const kDiyEditorDialogueHighlightColorListKey = "diyEditorDialogueHighlightColorList";
// Both texts also appear in gridLinePresets(), and legacyUnderlineType() compares by text, not by
// colour. The spelling, including upper case, has to stay the same in both places.
const char *const kGridLightColor = "0x80CCCCCC";
const char *const kGridDarkColor = "0x80333333";

// The position in each array is the numeric value of the enumerator, used in both directions.
// Reordering the array or the enum alone would give stored names another meaning.
const std::array<const char *, 4> kGridLinePatternNames = {"solid", "longDash", "shortDash", "dotted"};
const std::array<const char *, 2> kGridLineAlignmentNames = {"rowBottom", "textBottom"};

QString decorationKey(const char *key)
{
    return QString::fromLatin1(key);
}

// The stored value of the expected kind; another kind reads as absent (with a warning),
// so one odd value never keeps the editor from opening.
std::optional<HiveValue> decorationStored(const char *key, HiveValue::Type type)
{
    std::optional<HiveValue> value = HiveUtil().value(decorationKey(key));
    if (!value) return std::nullopt;
    // A value returned from here has the requested type, which is why the helpers below call
    // std::get without a test of their own.
    if (value->type() == type) return value;
    LogUtil::w(QStringLiteral("编辑器设置类型不符，使用默认值：key=%1").arg(decorationKey(key)));
    return std::nullopt;
}

// The fallback stands in only for an absent or wrongly typed value; a stored false stays false.
bool decorationStoredBool(const char *key, bool fallback)
{
    const auto value = decorationStored(key, HiveValue::Type::Bool);
    return value ? std::get<bool>(value->storage()) : fallback;
}

// An absent value reads as an empty text, which matches none of the pattern or alignment names, so
// the enum lookup ends in its fallback.
QString decorationStoredText(const char *key)
{
    const auto value = decorationStored(key, HiveValue::Type::String);
    return value ? std::get<QString>(value->storage()) : QString();
}

QStringList decorationStoredList(const char *key)
{
    const auto value = decorationStored(key, HiveValue::Type::StringList);
    return value ? std::get<QStringList>(value->storage()) : QStringList();
}

// Stays optional because 0 has a meaning of its own: an underlineType of 0 switches the lines off,
// while an absent one leaves the members alone.
std::optional<qint64> decorationStoredInt(const char *key)
{
    const auto value = decorationStored(key, HiveValue::Type::Int);
    if (!value) return std::nullopt;
    return std::get<qint64>(value->storage());
}

// Compares the exact text, case included, and turns the position into the enumerator: "longDash"
// is found at index 1 and gives E(1).
template<typename E, size_t N>
E decorationEnumFromName(const std::array<const char *, N> &names, const QString &name, E fallback)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) return E(i);
    return fallback;
}

// "automatic" or a readable colour stays; anything else becomes "automatic".
QString decorationReadableColor(const QString &value)
{
    if (EditorHighlightColors::isAutomatic(value) || EditorHighlightColors::parseColorInt(value)) return value;
    return QString::fromLatin1(EditorHighlightColors::kAutomatic);
}

// The same, with every spelling of a preset stored in the preset's own form.
QString decorationHighlightColor(const QString &value)
{
    // The preset test has to come first, since decorationReadableColor() would accept another
    // spelling of a preset and return it unchanged.
    if (auto preset = EditorHighlightColors::matchingPreset(value)) return *preset;
    return decorationReadableColor(value);
}

} // namespace

// ---- grid lines ----------------------------------------------------------------------------

const QStringList &EditorConfigLogic::gridLinePresets()
{
    // Built once on the first call, so the returned reference stays valid. The order is shared
    // with gridLinePresetNames().
    static const QStringList list = {QStringLiteral("0x80333333"), QStringLiteral("0x80CCCCCC"),
                                     QStringLiteral("0x66A99584"), QStringLiteral("0x66D6A3A5")};
    return list;
}

const QStringList &EditorConfigLogic::gridLinePresetNames()
{
    // Entry i names entry i of gridLinePresets(): index 2, for example, pairs "暖棕" with
    // 0x66A99584. Additions and moves have to be made in both lists.
    static const QStringList list = {QStringLiteral("深灰"), QStringLiteral("浅灰"), QStringLiteral("暖棕"),
                                     QStringLiteral("柔粉")};
    return list;
}

QString EditorConfigLogic::gridLinePatternName(GridLinePattern pattern)
{
    // at() throws for a value beyond the array, where plain indexing would read past its end.
    return QLatin1String(kGridLinePatternNames.at(size_t(pattern)));
}

QString EditorConfigLogic::gridLineAlignmentName(GridLineAlignment alignment)
{
    return QLatin1String(kGridLineAlignmentNames.at(size_t(alignment)));
}

void EditorConfigLogic::loadGridLineConfig()
{
    HiveUtil hive;
    // Only the presence of the key counts here, not its number. Once it exists, underlineType is
    // no longer read.
    if (hive.containsKey(decorationKey(kGridLineConfigVersionKey))) {
        m_gridLineEnabled = decorationStoredBool(kGridLineEnabledKey, false);
        m_gridLinePattern = decorationEnumFromName(kGridLinePatternNames, decorationStoredText(kGridLinePatternKey),
                                                   GridLinePattern::shortDash);
        m_gridLineAlignment = decorationEnumFromName(
            kGridLineAlignmentNames, decorationStoredText(kGridLineAlignmentKey), GridLineAlignment::rowBottom);
        m_gridLineBold = decorationStoredBool(kGridLineBoldKey, false);
        m_gridLineColorValue = decorationReadableColor(decorationStoredText(kGridLineColorValueKey));
        // A custom colour that cannot be read would show as some other colour in the
        // settings and could be picked as the line colour: drop it.
        m_diyGridLineColorList.clear();
        for (const QString &value : decorationStoredList(kDiyGridLineColorListKey))
            if (EditorHighlightColors::parseColorInt(value)) m_diyGridLineColorList << value;
        return;
    }
    // Type 0 turns the lines off and leaves pattern and colour untouched. Types 1 and 2 are solid,
    // others are short dashes; 2 and 4 take the light colour, others the dark one. So 1 gives
    // solid dark and 4 gives short dashes in the light colour. With no stored number, the members
    // keep their present values.
    if (const auto type = decorationStoredInt(kUnderlineTypeKey)) {
        const qint64 t = *type;
        m_gridLineEnabled = t != 0;
        if (t != 0) {
            m_gridLinePattern = (t == 1 || t == 2) ? GridLinePattern::solid : GridLinePattern::shortDash;
            m_gridLineColorValue = QString::fromLatin1((t == 2 || t == 4) ? kGridLightColor : kGridDarkColor);
        }
    }
    // Writes the version key, so the conversion is not repeated on the next load. It is silent, as
    // part of loading.
    saveGridLineConfig(false);
}

// The reverse of the conversion in loadGridLineConfig(), with less detail: longDash and dotted
// count as short dashes, and every colour text other than the light one counts as dark. A dotted
// line in 0x66D6A3A5 gives 3, while solid with 0x80CCCCCC gives 2.
int EditorConfigLogic::legacyUnderlineType() const
{
    if (!m_gridLineEnabled) return 0;
    const bool light = m_gridLineColorValue == QLatin1String(kGridLightColor);
    if (m_gridLinePattern == GridLinePattern::solid) return light ? 2 : 1;
    return light ? 4 : 3;
}

void EditorConfigLogic::saveGridLineConfig(bool notify)
{
    write(decorationKey(kGridLineConfigVersionKey), HiveValue(1));
    write(decorationKey(kGridLineEnabledKey), HiveValue(m_gridLineEnabled));
    write(decorationKey(kGridLinePatternKey), HiveValue(gridLinePatternName(m_gridLinePattern)));
    write(decorationKey(kGridLineAlignmentKey), HiveValue(gridLineAlignmentName(m_gridLineAlignment)));
    write(decorationKey(kGridLineBoldKey), HiveValue(m_gridLineBold));
    write(decorationKey(kGridLineColorValueKey), HiveValue(m_gridLineColorValue));
    write(decorationKey(kDiyGridLineColorListKey), HiveValue(m_diyGridLineColorList));
    // Derived from the members at each save, so the older number follows changes to the switch,
    // the pattern and the colour.
    write(decorationKey(kUnderlineTypeKey), HiveValue(legacyUnderlineType()));
    if (notify) emit changed();
}

void EditorConfigLogic::setGridLineEnabled(bool value)
{
    m_gridLineEnabled = value;
    saveGridLineConfig(true);
}

void EditorConfigLogic::setGridLinePattern(GridLinePattern value)
{
    m_gridLinePattern = value;
    saveGridLineConfig(true);
}

void EditorConfigLogic::setGridLineAlignment(GridLineAlignment value)
{
    m_gridLineAlignment = value;
    saveGridLineConfig(true);
}

void EditorConfigLogic::setGridLineBold(bool value)
{
    m_gridLineBold = value;
    saveGridLineConfig(true);
}

void EditorConfigLogic::setGridLineColorValue(const QString &value)
{
    // An unreadable text is not refused: it selects "automatic", and that is saved.
    m_gridLineColorValue = decorationReadableColor(value);
    saveGridLineConfig(true);
}

void EditorConfigLogic::addDiyGridLineColor(const QColor &color)
{
    // The list is compared by text, so a colour already in the toHex() form is not added twice. It
    // is still selected and saved.
    const QString hex = ColorUtil::toHex(color);
    if (!m_diyGridLineColorList.contains(hex)) m_diyGridLineColorList << hex;
    m_gridLineColorValue = hex;
    saveGridLineConfig(true);
}

void EditorConfigLogic::removeDiyGridLineColor(int index)
{
    // takeAt() needs an index inside the list. An invalid one leaves before anything is changed,
    // saved or signalled.
    if (index < 0 || index >= m_diyGridLineColorList.size()) return;
    const QString removed = m_diyGridLineColorList.takeAt(index);
    // Without this the lines would go on using a colour that has left the list.
    if (m_gridLineColorValue == removed) m_gridLineColorValue = QString::fromLatin1(EditorHighlightColors::kAutomatic);
    saveGridLineConfig(true);
}

QColor EditorConfigLogic::currentGridLineColor() const
{
    QColor automatic = currentFontColor();
    // Replaces the font colour's own alpha: about 61 of 255 for normal lines and 97 for bold ones.
    // The bold choice affects only this automatic colour; a chosen colour is not altered by it
    // here.
    automatic.setAlphaF(m_gridLineBold ? 0.38f : 0.24f);
    return EditorHighlightColors::parse(m_gridLineColorValue, automatic);
}

// ---- highlights ----------------------------------------------------------------------------

void EditorConfigLogic::loadEditorHighlightConfig()
{
    // This group has no version key. An absent or unknown name leaves the feature off, and loading
    // writes nothing back.
    m_editorFocusMode =
        editorFocusModeFromName(decorationStoredText(kEditorFocusModeKey)).value_or(EditorFocusMode::off);
    m_editorLineHighlightMode = editorLineHighlightModeFromName(decorationStoredText(kEditorLineHighlightModeKey))
                                    .value_or(EditorLineHighlightMode::off);
    m_editorDialogueHighlightMode =
        editorDialogueHighlightModeFromName(decorationStoredText(kEditorDialogueHighlightModeKey))
            .value_or(EditorDialogueHighlightMode::off);
    // The member gets the preset's own spelling at once, while the store keeps the old spelling
    // until the next save.
    m_editorLineHighlightColorValue = decorationHighlightColor(decorationStoredText(kEditorLineHighlightColorValueKey));
    m_editorDialogueHighlightColorValue =
        decorationHighlightColor(decorationStoredText(kEditorDialogueHighlightColorValueKey));
    m_diyEditorLineHighlightColorList =
        EditorHighlightColors::sanitizeCustomValues(decorationStoredList(kDiyEditorLineHighlightColorListKey));
    m_diyEditorDialogueHighlightColorList =
        EditorHighlightColors::sanitizeCustomValues(decorationStoredList(kDiyEditorDialogueHighlightColorListKey));
}

// Has no silent form, unlike saveGridLineConfig(): every call runs both notifications, so it is
// meant for changes made after loading.
void EditorConfigLogic::saveEditorHighlightConfig()
{
    write(decorationKey(kEditorFocusModeKey), HiveValue(editorFocusModeName(m_editorFocusMode)));
    write(decorationKey(kEditorLineHighlightModeKey), HiveValue(editorLineHighlightModeName(m_editorLineHighlightMode)));
    write(decorationKey(kEditorDialogueHighlightModeKey),
          HiveValue(editorDialogueHighlightModeName(m_editorDialogueHighlightMode)));
    write(decorationKey(kEditorLineHighlightColorValueKey), HiveValue(m_editorLineHighlightColorValue));
    write(decorationKey(kEditorDialogueHighlightColorValueKey), HiveValue(m_editorDialogueHighlightColorValue));
    write(decorationKey(kDiyEditorLineHighlightColorListKey), HiveValue(m_diyEditorLineHighlightColorList));
    write(decorationKey(kDiyEditorDialogueHighlightColorListKey), HiveValue(m_diyEditorDialogueHighlightColorList));
    // Runs after all seven values have been handed to write() and before changed() reaches its
    // listeners.
    notifyHighlightConfigurationSaved();
    emit changed();
}

void EditorConfigLogic::setEditorFocusMode(EditorFocusMode mode)
{
    if (mode == m_editorFocusMode) return;
    m_editorFocusMode = mode;
    saveEditorHighlightConfig();
}

void EditorConfigLogic::setEditorLineHighlightMode(EditorLineHighlightMode mode)
{
    if (mode == m_editorLineHighlightMode) return;
    m_editorLineHighlightMode = mode;
    saveEditorHighlightConfig();
}

void EditorConfigLogic::setEditorDialogueHighlightMode(EditorDialogueHighlightMode mode)
{
    if (mode == m_editorDialogueHighlightMode) return;
    m_editorDialogueHighlightMode = mode;
    saveEditorHighlightConfig();
}

void EditorConfigLogic::setEditorLineHighlightColorValue(const QString &value)
{
    // Normalised before the comparison, so another spelling of the selected preset counts as no
    // change and causes neither a save nor a signal.
    const QString valid = decorationHighlightColor(value);
    if (valid == m_editorLineHighlightColorValue) return;
    m_editorLineHighlightColorValue = valid;
    saveEditorHighlightConfig();
}

void EditorConfigLogic::setEditorDialogueHighlightColorValue(const QString &value)
{
    // The same order as for the line colour: the checked form is compared and stored, never the
    // raw argument.
    const QString valid = decorationHighlightColor(value);
    if (valid == m_editorDialogueHighlightColorValue) return;
    m_editorDialogueHighlightColorValue = valid;
    saveEditorHighlightConfig();
}

// The alpha follows the theme and the base follows the font colour at the time of the call. A
// theme change therefore shows without a new save, but a colour kept by the caller goes stale.
QColor EditorConfigLogic::currentEditorLineHighlightColor() const
{
    return EditorHighlightColors::lineDisplayColor(m_editorLineHighlightColorValue, currentFontColor(),
                                                   isDarkTheme() ? EditorHighlightColors::kDarkLineAlpha
                                                                 : EditorHighlightColors::kLightLineAlpha);
}

// The theme supplies the colour handed to parse() as the alternative, not the font colour as for
// the grid lines.
QColor EditorConfigLogic::currentEditorDialogueHighlightColor() const
{
    return EditorHighlightColors::parse(m_editorDialogueHighlightColorValue, ThemeUtil::editorDialogueHighlightColor());
}

namespace {

// Adds `color` to a custom highlight list and returns the colour value to select.
QString decorationAddHighlightColor(QStringList &list, const QColor &color)
{
    const QString hex = ColorUtil::toHex(color);
    // A colour that equals a preset selects that preset and stays out of the custom list, so it is
    // not offered twice.
    if (auto preset = EditorHighlightColors::matchingPreset(hex)) return *preset;
    if (!list.contains(hex)) list << hex;
    return hex;
}

// Removes entry `index`; false when there is none. The selected value falls back to
// "automatic" when it was the removed colour.
bool decorationRemoveHighlightColor(QStringList &list, QString &selected, int index)
{
    // Covers a negative index and one equal to the size. The false result tells the callers that
    // there is nothing to save.
    if (index < 0 || index >= list.size()) return false;
    const QString removed = list.takeAt(index);
    if (selected == removed) selected = QString::fromLatin1(EditorHighlightColors::kAutomatic);
    return true;
}

} // namespace

void EditorConfigLogic::addDiyEditorLineHighlightColor(const QColor &color)
{
    // The helper extends the list in place and returns the value to select, so one save stores
    // both. It also runs when the colour was already listed and selected.
    m_editorLineHighlightColorValue = decorationAddHighlightColor(m_diyEditorLineHighlightColorList, color);
    saveEditorHighlightConfig();
}

void EditorConfigLogic::addDiyEditorDialogueHighlightColor(const QColor &color)
{
    m_editorDialogueHighlightColorValue = decorationAddHighlightColor(m_diyEditorDialogueHighlightColorList, color);
    saveEditorHighlightConfig();
}

void EditorConfigLogic::removeDiyEditorLineHighlightColor(int index)
{
    // List and selection are changed together by reference before the save. An index outside the
    // list causes no write and no signal.
    if (decorationRemoveHighlightColor(m_diyEditorLineHighlightColorList, m_editorLineHighlightColorValue, index))
        saveEditorHighlightConfig();
}

void EditorConfigLogic::removeDiyEditorDialogueHighlightColor(int index)
{
    if (decorationRemoveHighlightColor(m_diyEditorDialogueHighlightColorList, m_editorDialogueHighlightColorValue,
                                       index))
        saveEditorHighlightConfig();
}

QString EditorConfigLogic::editorHighlightSummary() const
{
    // Each comparison adds 1 or 0, so the count runs from 0 to 4. With only focus mode and the
    // dialogue highlight on, the text is "2 项已开启". The character highlight counts as off at index
    // 0; it is included here although saveEditorHighlightConfig() does not write it itself.
    const int on = int(m_editorFocusMode != EditorFocusMode::off)
                   + int(m_editorLineHighlightMode != EditorLineHighlightMode::off)
                   + int(m_editorDialogueHighlightMode != EditorDialogueHighlightMode::off)
                   + int(m_characterHighlightModeIndex != 0);
    if (on == 0) return QStringLiteral("全部关闭");
    return QString::number(on) + QStringLiteral(" 项已开启");
}
