/*
 * Keeps one process-wide factor, starting at 1, and registers a singleton reset that puts it back
 * to 1.
 */
#include "utils/text_scale.h"

#include "core/singletons.h"

namespace {

double &textScaleSlot()
{
    static double factor = 1.0;
    return factor;
}

[[maybe_unused]] const bool kTextScaleReset = core::registerSingletonReset([] { textScaleSlot() = 1.0; });

} // namespace

double TextScale::factor()
{
    return textScaleSlot();
}

void TextScale::setFactor(double factor)
{
    textScaleSlot() = factor > 0 ? factor : 1.0;
}
