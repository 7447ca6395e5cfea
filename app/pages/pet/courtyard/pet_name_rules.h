#pragma once

// The rules of the pet's name, applied to the name without leading and trailing white
// space: 1 to 12 visible characters (grapheme clusters), no control characters.

#include <QString>

#include <optional>

inline constexpr int kPetNameLimit = 12;

// The first broken rule's message ("名字需为 1～12 个字", "名字不能包含控制字符"); none
// for a valid name.
std::optional<QString> petNameError(const QString &name);
