#pragma once

// The pet's voice: one short line for a situation ("hatch", "stroke", "food", "toy",
// "medicine", "revive", "sleep", "wake", "idle", "writing"; anything else speaks as
// "idle"), picked by position from a fixed list of eight. The position comes from a
// hash that starts at `variant` and takes each UTF-16 code unit of `seed` as
// hash × 31 + unit, kept to its low 31 bits, so the same seed always gives the same line.

#include <QString>

QString petLine(const QString &kind, const QString &seed = {}, int variant = 0);
