/*
 * Maps effect types to and from their stored index and looks up names and durations in one fixed
 * table, whose position is the type's numeric value.
 */
#include "pages/book/effects/typing_effect_type.h"

#include <array>

namespace {

struct TypingEffectEntry {
    const char *name;
    int durationMs;
};

const std::array<TypingEffectEntry, typing_effect::kCount> &typingEffectTable()
{
    // Rows must stay in enum order; a misplaced row would give an effect another one's name and
    // duration.
    static const std::array<TypingEffectEntry, typing_effect::kCount> table = {{
        {"关闭特效", 300},
        {"彩纸纷飞", 560},
        {"墨韵涟漪", 460},
        {"星河流光", 460},
        {"心愿气泡", 600},
        {"字影回声", 460},
        {"极光帷幕", 560},
        {"像素跃动", 340},
        {"笔锋掠影", 400},
        {"机械刻度", 380},
        {"闪电裂隙", 280},
    }};
    return table;
}

} // namespace

namespace typing_effect {

TypingEffectType fromIndex(int index)
{
    // The range check comes before the cast because a type made from -1 or 11 would make the
    // table's at() throw.
    return index < 0 || index >= kCount ? TypingEffectType::off : TypingEffectType(index);
}

int index(TypingEffectType type)
{
    return int(type);
}

QString name(TypingEffectType type)
{
    return QString::fromUtf8(typingEffectTable().at(size_t(type)).name);
}

const QStringList &nameList()
{
    static const QStringList names = [] {
        QStringList out;
        for (const auto &entry : typingEffectTable()) out << QString::fromUtf8(entry.name);
        return out;
    }();
    return names;
}

int durationMs(TypingEffectType type)
{
    return typingEffectTable().at(size_t(type)).durationMs;
}

} // namespace typing_effect
