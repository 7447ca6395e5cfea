#pragma once

// A keyboard shortcut as the application stores, registers and compares it: a physical
// key (USB HID usage of the keyboard page, page × 65536 + usage), an ordered list of
// modifier names and a scope ("system": delivered whatever window has focus; "inapp":
// only among the application's own key events).

#include <QString>
#include <QStringList>

#include <optional>

struct HotKeyRecord {
    static constexpr quint32 kKeyboardPage = 7;
    static constexpr quint32 kPageBase = kKeyboardPage * 65536;

    QString identifier;
    // The physical key, or the toolkit's logical key (a Qt::Key) when read from a
    // stored record that names one.
    std::optional<quint32> usageCode;
    std::optional<int> keyId;
    // Absent counts as empty.
    std::optional<QStringList> modifiers;
    QString scope = QStringLiteral("system");

    // A record with a fresh identifier.
    static HotKeyRecord make(quint32 usageCode, QStringList modifiers, QString scope = QStringLiteral("system"));

    // The physical key, converting a logical key; none when neither is known.
    std::optional<quint32> physicalKey() const;
    QStringList modifierList() const { return modifiers.value_or(QStringList()); }

    // The stored JSON text ("identifier", "key", "modifiers", "scope").
    QString toJsonText() const;
    // None when `text` is not a JSON object or names no known key.
    static std::optional<HotKeyRecord> fromJsonText(const QString &text);
};

// The modifier names in their fixed order, and what is shown for each.
namespace hot_key_names {
inline const QString kAlt = QStringLiteral("alt");
inline const QString kCapsLock = QStringLiteral("capsLock");
inline const QString kControl = QStringLiteral("control");
inline const QString kFn = QStringLiteral("fn");
inline const QString kMeta = QStringLiteral("meta");
inline const QString kShift = QStringLiteral("shift");
inline const QString kSystemScope = QStringLiteral("system");
inline const QString kInAppScope = QStringLiteral("inapp");
} // namespace hot_key_names

class HotKeyKeys {
public:
    // Stored modifier names in display order.
    static const QStringList &modifierOrder();
    static bool isModifierName(const QString &name);
    // "Ctrl", "Shift", "Alt", "Super", "CapsLock", "Fn".
    static QString modifierLabel(const QString &name);
    // `names` sorted into the fixed order (unknown names dropped, duplicates once).
    static QStringList ordered(const QStringList &names);

    // The key's label ("A", "F5", "⇥", …, "Unknown").
    static QString keyLabel(quint32 usageCode);
    // Usage codes of the letters, digits 1…9 then 0, and named keys.
    static quint32 letter(QChar upperCaseLetter);
    static quint32 digit(int value);
    static constexpr quint32 kTab = HotKeyRecord::kPageBase + 0x2B;

    // The toolkit's key for a physical key and back; 0 / none when there is none.
    static int qtKey(quint32 usageCode);
    static std::optional<quint32> fromQtKey(int qtKey);
    // The X keysym of a physical key (unshifted); 0 when there is none.
    static quint32 keysym(quint32 usageCode);
    static std::optional<quint32> fromKeysym(quint32 keysym);
};

// Whether `a` and `b` are the same shortcut: equal physical keys, equal scopes and the
// same set of modifiers.
bool isSameHotKey(const HotKeyRecord &a, const HotKeyRecord &b);
// "Ctrl + Shift + Z": each modifier's label and " + ", then the key's label.
QString hotKeyDesc(const HotKeyRecord &record);
