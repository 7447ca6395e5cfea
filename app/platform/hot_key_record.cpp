/*
 * Translates keys between HID usages, Qt keys, X keysyms and labels, and stores hot keys as JSON
 * text. One fixed table feeds the lookups in both directions, so a key without a row cannot be
 * loaded as a shortcut or given a label. Usage codes outside the table carry
 * HotKeyRecord::kPageBase on top of the row's usage; the lookups subtract or add it. Comparing and
 * describing records goes through physicalKey(), which brings both ways of naming a key to one
 * usage code.
 */
#include "platform/hot_key_record.h"

#include "core/json/json.h"

#include <QUuid>

#include <array>

namespace {

// The label points to a string literal, so rows can be copied freely and their text never expires.
// A qtKey of 0 marks a row that has no Qt key of its own.
struct HotKeyKeyRow {
    quint32 usage; // within the keyboard page
    int qtKey;
    quint32 keysym;
    const char16_t *label;
};

// One row per key the shortcuts can name: the HID usage, the toolkit's key, the X keysym
// (unshifted) and the label the hot key text shows.
const std::vector<HotKeyKeyRow> &hotKeyKeyRows()
{
    // Built on first use and constant afterwards, so pointers to rows stay valid. Lookups scan
    // from the front and take the first match.
    static const std::vector<HotKeyKeyRow> rows = [] {
        std::vector<HotKeyKeyRow> out;
        static const char16_t *letters[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I",
                                            u"J", u"K", u"L", u"M", u"N", u"O", u"P", u"Q", u"R",
                                            u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z"};
        // The three numberings all run from A to Z without gaps: for i = 2 the row is usage 0x06,
        // Qt::Key_C, 'c' and "C".
        for (int i = 0; i < 26; ++i) out.push_back({quint32(0x04 + i), Qt::Key_A + i, quint32('a' + i), letters[i]});
        static const char16_t *digits[] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
        for (int i = 0; i < 9; ++i) out.push_back({quint32(0x1E + i), Qt::Key_1 + i, quint32('1' + i), digits[i]});
        // Zero needs its own row: HID places it after 9, while Qt and the keysyms place it before
        // 1.
        out.push_back({0x27, Qt::Key_0, '0', digits[9]});
        out.push_back({0x28, Qt::Key_Return, 0xff0d, u"\u21A9\uFE0E"});
        out.push_back({0x29, Qt::Key_Escape, 0xff1b, u"⎋"});
        out.push_back({0x2A, Qt::Key_Backspace, 0xff08, u"←"});
        out.push_back({0x2B, Qt::Key_Tab, 0xff09, u"⇥"});
        out.push_back({0x2C, Qt::Key_Space, 0x20, u"␣"});
        out.push_back({0x2D, Qt::Key_Minus, '-', u"-"});
        out.push_back({0x2E, Qt::Key_Equal, '=', u"="});
        out.push_back({0x2F, Qt::Key_BracketLeft, '[', u"["});
        out.push_back({0x30, Qt::Key_BracketRight, ']', u"]"});
        out.push_back({0x31, Qt::Key_Backslash, '\\', u"\\"});
        out.push_back({0x33, Qt::Key_Semicolon, ';', u";"});
        out.push_back({0x34, Qt::Key_Apostrophe, '\'', u"\""});
        out.push_back({0x35, Qt::Key_QuoteLeft, '`', u"`"});
        out.push_back({0x36, Qt::Key_Comma, ',', u","});
        out.push_back({0x37, Qt::Key_Period, '.', u"."});
        out.push_back({0x38, Qt::Key_Slash, '/', u"/"});
        out.push_back({0x39, Qt::Key_CapsLock, 0xffe5, u"⇪"});
        static const char16_t *fkeys[] = {u"F1", u"F2", u"F3", u"F4", u"F5", u"F6",
                                          u"F7", u"F8", u"F9", u"F10", u"F11", u"F12"};
        // For i = 4 this gives usage 0x3E, Qt::Key_F5 and keysym 0xffc2.
        for (int i = 0; i < 12; ++i) out.push_back({quint32(0x3A + i), Qt::Key_F1 + i, quint32(0xffbe + i), fkeys[i]});
        out.push_back({0x4A, Qt::Key_Home, 0xff50, u"↖"});
        out.push_back({0x4B, Qt::Key_PageUp, 0xff55, u"⇞"});
        out.push_back({0x4C, Qt::Key_Delete, 0xffff, u"⌫"});
        out.push_back({0x4D, Qt::Key_End, 0xff57, u"↘"});
        out.push_back({0x4E, Qt::Key_PageDown, 0xff56, u"⇟"});
        out.push_back({0x4F, Qt::Key_Right, 0xff53, u"→"});
        out.push_back({0x50, Qt::Key_Left, 0xff51, u"←"});
        out.push_back({0x51, Qt::Key_Down, 0xff54, u"↓"});
        out.push_back({0x52, Qt::Key_Up, 0xff52, u"↑"});
        // Left and right modifier keys alike.
        out.push_back({0xE0, Qt::Key_Control, 0xffe3, u"⌃"});
        out.push_back({0xE1, Qt::Key_Shift, 0xffe1, u"⇧"});
        out.push_back({0xE2, Qt::Key_Alt, 0xffe9, u"⌥"});
        out.push_back({0xE3, Qt::Key_Meta, 0xffeb, u"⌘"});
        // Qt has one key code for both sides, so the right-hand modifiers carry 0. A Qt key
        // therefore resolves to the left one, while a keysym still tells the sides apart.
        out.push_back({0xE4, 0, 0xffe4, u"⌃"});
        out.push_back({0xE5, 0, 0xffe2, u"⇧"});
        out.push_back({0xE6, 0, 0xffea, u"⌥"});
        out.push_back({0xE7, 0, 0xffec, u"⌘"});
        return out;
    }();
    return rows;
}

const HotKeyKeyRow *hotKeyRowForUsage(quint32 usageCode)
{
    // The subtraction is unsigned, so a code below the base would wrap round to a huge number.
    if (usageCode < HotKeyRecord::kPageBase) return nullptr;
    const quint32 usage = usageCode - HotKeyRecord::kPageBase;
    for (const auto &row : hotKeyKeyRows())
        if (row.usage == usage) return &row;
    return nullptr;
}

} // namespace

// Each call draws a new identifier, so two records made for the same key still differ in it. The
// usage code is not checked against the table here.
HotKeyRecord HotKeyRecord::make(quint32 usageCode, QStringList modifiers, QString scope)
{
    HotKeyRecord r;
    r.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.usageCode = usageCode;
    r.modifiers = std::move(modifiers);
    r.scope = std::move(scope);
    return r;
}

// A stored usage code wins and is returned unchecked. A logical key is translated through the
// table and gives nothing when it has no row.
std::optional<quint32> HotKeyRecord::physicalKey() const
{
    if (usageCode) return usageCode;
    if (keyId) return HotKeyKeys::fromQtKey(*keyId);
    return std::nullopt;
}

QString HotKeyRecord::toJsonText() const
{
    core::Json json = core::Json::object();
    json["identifier"] = identifier.toStdString();
    core::Json key = core::Json::object();
    if (usageCode) key["usageCode"] = *usageCode;
    if (keyId) key["keyId"] = *keyId;
    json["key"] = key;
    // Unset modifiers are written as null and an empty list as [], so the difference survives a
    // round trip.
    if (modifiers) {
        core::Json list = core::Json::array();
        for (const QString &m : *modifiers) list.push_back(m.toStdString());
        json["modifiers"] = list;
    } else {
        json["modifiers"] = nullptr;
    }
    json["scope"] = scope.toStdString();
    return QString::fromStdString(json.dump());
}

std::optional<HotKeyRecord> HotKeyRecord::fromJsonText(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which the next line
    // turns into no record.
    const core::Json json = core::Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    HotKeyRecord r;
    if (auto it = json.find("identifier"); it != json.end() && it->is_string())
        r.identifier = QString::fromStdString(it->get<std::string>());
    // A record saved without an identifier gets a new one on every load until it is saved again.
    if (r.identifier.isEmpty()) r.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (auto key = json.find("key"); key != json.end() && key->is_object()) {
        // The logical key first, then the physical one: a record names one key.
        if (auto id = key->find("keyId"); id != key->end() && id->is_number_integer()
                                          && HotKeyKeys::fromQtKey(id->get<int>()))
            r.keyId = id->get<int>();
        else if (auto usage = key->find("usageCode"); usage != key->end() && usage->is_number_unsigned())
            r.usageCode = usage->get<quint32>();
    }
    // A key this program cannot name (or none) is no usable shortcut.
    if (r.keyId && !HotKeyKeys::fromQtKey(*r.keyId)) r.keyId.reset();
    // An unknown usage is cleared here because physicalKey() would return it as it stands; the
    // check below then rejects the record.
    if (r.usageCode && !hotKeyRowForUsage(*r.usageCode)) r.usageCode.reset();
    if (!r.physicalKey()) return std::nullopt;
    if (auto mods = json.find("modifiers"); mods != json.end() && mods->is_array()) {
        QStringList list;
        for (const auto &m : *mods)
            if (m.is_string()) list << QString::fromStdString(m.get<std::string>());
        // Reached for an empty array too, which leaves the modifiers set but empty. Entries that
        // are not strings are skipped without rejecting the record.
        r.modifiers = list;
    }
    if (auto scope = json.find("scope"); scope != json.end() && scope->is_string())
        r.scope = QString::fromStdString(scope->get<std::string>());
    // Any scope other than the in-app one, including a missing or misspelt one, becomes
    // system-wide.
    if (r.scope != hot_key_names::kInAppScope) r.scope = hot_key_names::kSystemScope;
    return r;
}

// This list is both the set of known modifier names and the order ordered() puts them in, so a new
// modifier has to be added here.
const QStringList &HotKeyKeys::modifierOrder()
{
    using namespace hot_key_names;
    static const QStringList order = {kAlt, kCapsLock, kControl, kFn, kMeta, kShift};
    return order;
}

bool HotKeyKeys::isModifierName(const QString &name)
{
    return modifierOrder().contains(name);
}

QString HotKeyKeys::modifierLabel(const QString &name)
{
    using namespace hot_key_names;
    // This platform's names: "meta" is the Super key.
    if (name == kAlt) return QStringLiteral("Alt");
    if (name == kCapsLock) return QStringLiteral("CapsLock");
    if (name == kControl) return QStringLiteral("Ctrl");
    if (name == kFn) return QStringLiteral("Fn");
    if (name == kMeta) return QStringLiteral("Super");
    if (name == kShift) return QStringLiteral("Shift");
    // An unknown name is shown as it is rather than dropped.
    return name;
}

// Walks the fixed order instead of the input, so repeats collapse and unknown names vanish:
// kShift, kAlt, kShift becomes kAlt, kShift.
QStringList HotKeyKeys::ordered(const QStringList &names)
{
    QStringList out;
    for (const QString &m : modifierOrder())
        if (names.contains(m)) out << m;
    return out;
}

QString HotKeyKeys::keyLabel(quint32 usageCode)
{
    const HotKeyKeyRow *row = hotKeyRowForUsage(usageCode);
    return row ? QString::fromUtf16(row->label) : QStringLiteral("Unknown");
}

// Accepts A to Z only. 'C' gives the base plus 0x06, but 'a' would give 0x24, which is the row of
// the digit 7.
quint32 HotKeyKeys::letter(QChar upperCaseLetter)
{
    return HotKeyRecord::kPageBase + 0x04 + quint32(upperCaseLetter.unicode() - u'A');
}

// Accepts 0 to 9: 1 gives 0x1E, 9 gives 0x26, and 0 takes the usage after them, 0x27.
quint32 HotKeyKeys::digit(int value)
{
    return HotKeyRecord::kPageBase + (value == 0 ? 0x27 : quint32(0x1E + value - 1));
}

// The result 0 means either an unknown usage or a right-hand modifier.
int HotKeyKeys::qtKey(quint32 usageCode)
{
    const HotKeyKeyRow *row = hotKeyRowForUsage(usageCode);
    return row ? row->qtKey : 0;
}

std::optional<quint32> HotKeyKeys::fromQtKey(int qtKey)
{
    // Without this guard, 0 would match the first right-hand modifier row and come back as right
    // Control.
    if (qtKey == 0) return std::nullopt;
    for (const auto &row : hotKeyKeyRows())
        if (row.qtKey == qtKey) return HotKeyRecord::kPageBase + row.usage;
    return std::nullopt;
}

quint32 HotKeyKeys::keysym(quint32 usageCode)
{
    const HotKeyKeyRow *row = hotKeyRowForUsage(usageCode);
    return row ? row->keysym : 0;
}

std::optional<quint32> HotKeyKeys::fromKeysym(quint32 keysym)
{
    // Upper-case letters name the same key as lower-case ones.
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    for (const auto &row : hotKeyKeyRows())
        if (row.keysym == keysym) return HotKeyRecord::kPageBase + row.usage;
    return std::nullopt;
}

// Compares what the shortcut does on the keyboard and where it applies; identifiers are ignored. A
// record without a resolvable key equals nothing, not even itself.
bool isSameHotKey(const HotKeyRecord &a, const HotKeyRecord &b)
{
    const auto keyA = a.physicalKey();
    const auto keyB = b.physicalKey();
    if (!keyA || !keyB || *keyA != *keyB) return false;
    if (a.scope != b.scope) return false;
    const QStringList modsA = a.modifierList();
    const QStringList modsB = b.modifierList();
    // With equal sizes and no repeated names, checking containment in one direction is enough, and
    // the order of modifiers does not matter.
    if (modsA.size() != modsB.size()) return false;
    for (const QString &m : modsA)
        if (!modsB.contains(m)) return false;
    return true;
}

// Modifiers come in the record's own order: kControl, kShift and the C key read "Ctrl + Shift +
// C". A key that cannot be resolved ends the text with "Unknown".
QString hotKeyDesc(const HotKeyRecord &record)
{
    QString out;
    for (const QString &m : record.modifierList()) out += HotKeyKeys::modifierLabel(m) + QStringLiteral(" + ");
    const auto key = record.physicalKey();
    out += key ? HotKeyKeys::keyLabel(*key) : QStringLiteral("Unknown");
    return out;
}
