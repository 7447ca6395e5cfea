#pragma once

// A part of the data a sync run left out because this build cannot sync it yet: a step
// that is not built (see SyncRunSteps), or a writing-plan conflict nobody can decide
// without its dialog. The run goes on with everything else and ends with a notice
// naming what it left out.

#include <QString>

#include <optional>

enum class SyncPullKind;

struct SyncRunGap {
    // What the run's notice names ("备忘录").
    QString what;
    // The kind whose pull was left out (or not fully applied): the pull does not count
    // that kind as pulled, so a later run pulls it in full. None for a push step.
    std::optional<SyncPullKind> pulledKind;
};
