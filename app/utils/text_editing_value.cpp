#include "utils/text_editing_value.h"

TextEditingValue decideLimitedEdit(TextCompositionMemory &memory, const TextEditingValue &oldValue,
                                   const TextEditingValue &newValue,
                                   const std::function<bool(const TextEditingValue &, const TextEditingValue &)> &accepts)
{
    // A composition that ended, or a text changed behind the composition's back,
    // leaves nothing to return to.
    if (!oldValue.hasComposing() || oldValue.text != memory.composingText) memory.base.reset();
    const TextEditingValue base = memory.base.value_or(oldValue);
    if (newValue.hasComposing()) {
        memory.base = base;
        memory.composingText = newValue.text;
        return newValue;
    }
    memory = {};
    return accepts(base, newValue) ? newValue : base.withoutComposing();
}
