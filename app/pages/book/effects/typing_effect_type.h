#pragma once

// The typing-effect settings: which short animation plays at the caret while the author
// types in a chapter pane. Stored by index ("typingEffectIndex"); an index outside the
// table reads as `off`.

#include <QString>
#include <QStringList>

enum class TypingEffectType {
    off,
    confetti,
    inkRipple,
    starlight,
    bubbles,
    glyphEcho,
    aurora,
    pixelPulse,
    brushSweep,
    clockwork,
    lightning,
};

namespace typing_effect {
constexpr int kCount = 11;
// The setting at `index`; anything outside 0..10 is `off`.
TypingEffectType fromIndex(int index);
int index(TypingEffectType type);
// "关闭特效", "彩纸纷飞", …
QString name(TypingEffectType type);
// The eleven names in index order.
const QStringList &nameList();
// The length of one effect, 280..600 ms.
int durationMs(TypingEffectType type);
} // namespace typing_effect
