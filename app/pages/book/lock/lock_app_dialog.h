#pragma once

// The writing lock's dialog: the warning, the mode ("字数模式" or "时长模式") and the
// target. Confirming checks the target (1-20000 words, 1-360 minutes), closes the
// dialog and hands the choice to `onConfirm` once it has closed. A click on the mask
// does not close it.

#include "pages/book/bars/editor_top_bar_logic.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <functional>
#include <optional>

class LockAppDialog {
public:
    static constexpr int kMaxWordTarget = 20000;
    static constexpr int kMaxMinuteTarget = 360;
    static inline const QString kTag = QStringLiteral("lockAppDialog");

    std::function<void(LockAppModel model)> onConfirm{};

    DialogHandle show() const;

    // The field's hint in a mode.
    static QString hintFor(LockAppType type);
    // Why the field's text is no target in `type` (the toast), or nothing.
    static std::optional<QString> refusal(LockAppType type, const QString &text);
};
