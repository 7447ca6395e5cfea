#pragma once

// Where the writing area should scroll to keep the sentence being read aloud in view.
// A pure computation over viewport coordinates (0 is the top of the visible part, the
// viewport height its bottom; offsets in the same logical pixels): a sentence that sits
// inside the comfortable band (a margin of 12 % of the viewport, at most 40 px, at
// either edge) stays where it is; one that left it is brought to about a third of the
// way down. A sentence taller than the band keeps only its first line in view.

#include <optional>

struct SpeechScrollPolicy {
    static constexpr double kMarginShare = 0.12;
    static constexpr double kMaxMargin = 40;
    static constexpr double kAnchorShare = 0.35;
    static constexpr double kMinMove = 1;

    // The new scroll offset, or none when the view should not move.
    static std::optional<double> target(double selectionBottom, double lineHeight, double maxScrollExtent,
                                        double minScrollExtent, double pixels, double selectionTop,
                                        double viewportHeight);

    static double margin(double viewportHeight);
    static double anchor(double viewportHeight) { return kAnchorShare * viewportHeight; }
};
