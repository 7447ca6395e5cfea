#pragma once

// The application's one confirmation and notice dialog. Build it with its parameters
// and call show(): it returns at once; the outcome arrives through the callbacks, each
// called only after the dialog has closed.
//
//   CustomAlertDialog{.title = "删除书籍", .content = "...", .onConfirm = [] { ... }}.show();
//
// Without a tag at most one alert exists (a second takes the first one's place); a
// tagged alert stacks above other dialogs under the darker nested mask. The alert has no
// keyboard handling of its own: Escape and Enter do nothing to it.

#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <functional>

class CustomAlertDialog {
public:
    QString title;
    QString content;
    QString cancelText = QStringLiteral("取消");
    std::function<void()> onCancel{};
    QString confirmText = QStringLiteral("确定");
    std::function<void()> onConfirm{};
    std::function<void()> onDismiss{};
    bool clickMaskDismiss = false;
    bool hideCancel = false;
    QString tag{};

    static constexpr int kMaxLines = 10;
    static constexpr double kLineHeight = 1.5;

    DialogHandle show() const;
};
