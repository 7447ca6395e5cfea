// The caret choices of the editor configuration (members declared in
// editor_config_logic.h). The six values are stored together under a versioned group of
// keys; a group of another version is replaced by the defaults.

#include "pages/book/appearance/editor_config_logic.h"

#include "pages/book/editor/editor_text_settings.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

namespace {

// Holds the caret choices as enum members plus one colour text and keeps them in step with the
// key-value store. Loading checks the version first, then either takes over the stored texts or
// writes out the members as they stand. A setter changes its members and saves the whole group,
// which also emits changed(). The colour mode and the colour text belong together: both loading
// and the setters see to it that custom mode goes with a readable colour. The const getters work
// out colour, radius and summary from the members on each call and store nothing.
const char *const kEditorCursorConfigVersionKey = "editorCursorConfigVersion";
const char *const kEditorCursorColorModeKey = "editorCursorColorMode";
const char *const kEditorCursorColorValueKey = "editorCursorColorValue";
const char *const kEditorCursorStrokeKey = "editorCursorStroke";
const char *const kEditorCursorHeightScaleKey = "editorCursorHeightScale";
const char *const kEditorCursorCornerKey = "editorCursorCorner";
const char *const kEditorCursorBlinkKey = "editorCursorBlink";
constexpr qint64 kEditorCursorConfigVersion = 1;

// The stored text of a key; absent or of another kind reads as empty.
QString cursorStoredText(const char *key)
{
    const std::optional<HiveValue> value = HiveUtil().value(QString::fromLatin1(key));
    if (!value) return {};
    // std::get throws when the variant holds another alternative, so the type is tested first. A
    // mismatch then costs this one setting and not the whole load.
    if (value->type() != HiveValue::Type::String) {
        LogUtil::w(QStringLiteral("编辑器设置类型不符，使用默认值：key=%1").arg(QString::fromLatin1(key)));
        return {};
    }
    return std::get<QString>(value->storage());
}

} // namespace

void EditorConfigLogic::loadEditorCursorConfig()
{
    // An absent version, one that is not an integer and a different number such as 2 all count as
    // not current.
    const std::optional<HiveValue> version = HiveUtil().value(QString::fromLatin1(kEditorCursorConfigVersionKey));
    const bool current = version && version->type() == HiveValue::Type::Int
                         && std::get<qint64>(version->storage()) == kEditorCursorConfigVersion;
    if (!current) {
        // This stores the members as they are, so they must still hold their defaults when loading
        // starts. No signal is sent, because the members have not changed.
        saveEditorCursorConfig(false);
        return;
    }
    m_editorCursorColorMode = editor_cursor::fromStorage<EditorCursorColorMode>(cursorStoredText(kEditorCursorColorModeKey));
    m_editorCursorColorValue = cursorStoredText(kEditorCursorColorValueKey);
    m_editorCursorStroke = editor_cursor::fromStorage<EditorCursorStroke>(cursorStoredText(kEditorCursorStrokeKey));
    m_editorCursorHeightScale =
        editor_cursor::fromStorage<EditorCursorHeightScale>(cursorStoredText(kEditorCursorHeightScaleKey));
    m_editorCursorCorner = editor_cursor::fromStorage<EditorCursorCorner>(cursorStoredText(kEditorCursorCornerKey));
    m_editorCursorBlink = editor_cursor::fromStorage<EditorCursorBlink>(cursorStoredText(kEditorCursorBlinkKey));
    // A custom mode without a readable colour has nothing to draw with; the store keeps
    // its text until the next save.
    if (m_editorCursorColorMode == EditorCursorColorMode::custom
        && !editor_cursor::parseCustomColor(m_editorCursorColorValue))
        m_editorCursorColorMode = EditorCursorColorMode::system;
}

// Writes the whole group even when a single choice changed, so the version key always goes with a
// full set of values. The enums are stored by name, which keeps stored values independent of the
// enumerators' numbers.
void EditorConfigLogic::saveEditorCursorConfig(bool notify)
{
    write(QString::fromLatin1(kEditorCursorConfigVersionKey), HiveValue(kEditorCursorConfigVersion));
    write(QString::fromLatin1(kEditorCursorColorModeKey), HiveValue(editor_cursor::storageName(m_editorCursorColorMode)));
    write(QString::fromLatin1(kEditorCursorColorValueKey), HiveValue(m_editorCursorColorValue));
    write(QString::fromLatin1(kEditorCursorStrokeKey), HiveValue(editor_cursor::storageName(m_editorCursorStroke)));
    write(QString::fromLatin1(kEditorCursorHeightScaleKey),
          HiveValue(editor_cursor::storageName(m_editorCursorHeightScale)));
    write(QString::fromLatin1(kEditorCursorCornerKey), HiveValue(editor_cursor::storageName(m_editorCursorCorner)));
    write(QString::fromLatin1(kEditorCursorBlinkKey), HiveValue(editor_cursor::storageName(m_editorCursorBlink)));
    // Emitted last, when the members are updated and every key has been handed to write().
    if (notify) emit changed();
}

void EditorConfigLogic::setEditorCursorColorMode(EditorCursorColorMode value)
{
    if (value == m_editorCursorColorMode) return;
    // Custom mode needs a colour before it is switched on, so the first switch starts from the
    // text colour. A readable earlier choice is kept: going from custom to system and back to
    // custom shows the same colour again.
    if (value == EditorCursorColorMode::custom && !editor_cursor::parseCustomColor(m_editorCursorColorValue))
        m_editorCursorColorValue = editor_cursor::customColorText(currentFontColor());
    m_editorCursorColorMode = value;
    saveEditorCursorConfig(true);
}

void EditorConfigLogic::setEditorCursorStroke(EditorCursorStroke value)
{
    if (value == m_editorCursorStroke) return;
    m_editorCursorStroke = value;
    saveEditorCursorConfig(true);
}

void EditorConfigLogic::setEditorCursorHeightScale(EditorCursorHeightScale value)
{
    if (value == m_editorCursorHeightScale) return;
    m_editorCursorHeightScale = value;
    saveEditorCursorConfig(true);
}

void EditorConfigLogic::setEditorCursorCorner(EditorCursorCorner value)
{
    if (value == m_editorCursorCorner) return;
    m_editorCursorCorner = value;
    saveEditorCursorConfig(true);
}

void EditorConfigLogic::setEditorCursorBlink(EditorCursorBlink value)
{
    if (value == m_editorCursorBlink) return;
    m_editorCursorBlink = value;
    saveEditorCursorConfig(true);
}

// Picking a colour also selects custom mode, whatever mode was active. There is no comparison with
// the old value, so each call saves and emits changed().
void EditorConfigLogic::setEditorCursorCustomColor(const QColor &color)
{
    m_editorCursorColorValue = editor_cursor::customColorText(color);
    m_editorCursorColorMode = EditorCursorColorMode::custom;
    saveEditorCursorConfig(true);
}

void EditorConfigLogic::resetEditorCursorConfig()
{
    m_editorCursorColorMode = EditorCursorColorMode::system;
    // Without the old text, a later switch to custom mode starts again from the current font
    // colour.
    m_editorCursorColorValue.clear();
    m_editorCursorStroke = EditorCursorStroke::standard;
    m_editorCursorHeightScale = EditorCursorHeightScale::full;
    m_editorCursorCorner = EditorCursorCorner::system;
    m_editorCursorBlink = EditorCursorBlink::system;
    saveEditorCursorConfig(true);
}

// The colour text is left out because system mode does not use it: a custom colour remembered from
// earlier still counts as default.
bool EditorConfigLogic::isEditorCursorConfigDefault() const
{
    return m_editorCursorColorMode == EditorCursorColorMode::system && m_editorCursorStroke == EditorCursorStroke::standard
           && m_editorCursorHeightScale == EditorCursorHeightScale::full
           && m_editorCursorCorner == EditorCursorCorner::system && m_editorCursorBlink == EditorCursorBlink::system;
}

// Names stroke, height and colour mode only; a change of corner or blink leaves this text as it
// was.
QString EditorConfigLogic::editorCursorSummary() const
{
    return editor_cursor::label(m_editorCursorStroke) + QStringLiteral(" · ") + editor_cursor::label(m_editorCursorHeightScale)
           + QStringLiteral(" · ") + editor_cursor::label(m_editorCursorColorMode);
}

// The corner choice is resolved against the current caret width, so the result has to be asked for
// again after the width changes.
std::optional<qreal> EditorConfigLogic::editorCursorRadius() const
{
    return editor_cursor::resolveCornerRadius(m_editorCursorCorner, editorCursorWidth());
}

// Does not look at the mode, so it also gives the remembered colour while system or followText is
// selected.
QColor EditorConfigLogic::editorCursorCustomColor() const
{
    return editor_cursor::parseCustomColor(m_editorCursorColorValue).value_or(currentFontColor());
}

QColor EditorConfigLogic::editorCursorColor() const
{
    // Without a default branch, compilers can warn when a new enumerator is not handled. The
    // return after the switch covers a value outside the enumerators.
    switch (m_editorCursorColorMode) {
    case EditorCursorColorMode::system: return EditorCaretSettings().color;
    case EditorCursorColorMode::followText: return currentFontColor();
    case EditorCursorColorMode::custom: return editorCursorCustomColor();
    }
    return EditorCaretSettings().color;
}
