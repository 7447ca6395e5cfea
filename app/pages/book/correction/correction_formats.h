#pragma once

// The small texts the correction panel, its tier list and the quote share: grouped
// numbers, a tier's price, its daily free quota and what a screen reader says of it.

#include "entity/correction/correction_entities.h"

#include <QString>

#include <optional>

// 1234567 → "1,234,567" (groups of three, no fraction).
QString correctionNumber(qint64 n);
// "3 积分/千字符".
QString correctionTierPrice(const CorrectionTierEntity &tier);
// "今日免费 1,500/20,000 字符", or none without a free quota.
std::optional<QString> correctionTierQuota(const CorrectionTierEntity &tier);
// The tier read aloud: name, price, quota and "未开放", numbers without grouping.
QString correctionTierAccessibility(const CorrectionTierEntity &tier);
