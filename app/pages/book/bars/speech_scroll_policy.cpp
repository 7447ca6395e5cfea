/*
 * Computes the scroll offset that brings the spoken sentence back into the comfortable band, or
 * nothing when the view can stay put. target rejects unusable geometry first, then tests the band,
 * and last places the sentence and limits the result to the scroll range.
 */
#include "pages/book/bars/speech_scroll_policy.h"

#include <algorithm>
#include <cmath>

double SpeechScrollPolicy::margin(double viewportHeight)
{
    return std::min(kMarginShare * viewportHeight, kMaxMargin);
}

std::optional<double> SpeechScrollPolicy::target(double selectionBottom, double lineHeight, double maxScrollExtent,
                                                 double minScrollExtent, double pixels, double selectionTop,
                                                 double viewportHeight)
{
    for (double v : {selectionBottom, lineHeight, maxScrollExtent, minScrollExtent, pixels, selectionTop, viewportHeight}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (viewportHeight < 1 || lineHeight <= 0 || selectionBottom <= selectionTop || maxScrollExtent < minScrollExtent)
        return std::nullopt;

    const double edge = margin(viewportHeight);
    double span = selectionBottom - selectionTop;
    const double usable = viewportHeight - 2 * edge;
    // At height 600 the margin is min(72, 40) = 40, so a sentence over 520 counts as tall.
    const bool tall = span > usable;
    // Only the first line of a sentence taller than the band has to stay in view.
    if (tall) span = std::min(lineHeight, usable);

    const double anchorY = anchor(viewportHeight);
    const double bandBottom = viewportHeight - edge;
    if (selectionTop >= edge && selectionTop + span <= bandBottom && (!tall || selectionTop <= anchorY))
        return std::nullopt;

    // With height 600 and span 60, the top goes to min(210, 500) = 210.
    const double desiredTop = std::clamp(std::min(anchorY, bandBottom - span), edge, std::max(edge, bandBottom));
    const double offset = std::clamp(pixels + selectionTop - desiredTop, minScrollExtent, maxScrollExtent);
    // Also ends here when the scroll range leaves no room to move.
    if (std::abs(offset - pixels) < kMinMove) return std::nullopt;
    return offset;
}
