#include "widget/dialog/custom_alert_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <memory>

namespace {

// Closes the alert (by tag, else the topmost dialog), waits, then runs the callback.
QCoro::Task<> closeThen(QString tag, std::function<void()> then)
{
    co_await DialogLayer::dismiss(tag);
    if (then) then();
}

} // namespace

DialogHandle CustomAlertDialog::show() const
{
    const CustomAlertDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        // Only the first press counts: a second one while the alert fades out would close
        // whatever dialog is then on top and run the callback twice.
        auto pressed = std::make_shared<bool>(false);
        auto press = [params, pressed](std::function<void()> then) {
            if (*pressed) return;
            *pressed = true;
            core::spawnDetached(closeThen(params.tag, std::move(then)), QStringLiteral("CustomAlertDialog"));
        };
        auto *message = new ParagraphWidget({.text = params.content,
                                             .pixelSize = 14,
                                             .lineHeight = kLineHeight,
                                             .maxLines = kMaxLines,
                                             .color = &ThemeUtil::mutedTextColor},
                                            StandardDialogFrame::kContentWidth);
        message->setObjectName(QStringLiteral("alertMessage"));
        QWidget *cancel = nullptr;
        if (!params.hideCancel) {
            cancel = new StandardDialogButton(params.cancelText, &ThemeUtil::subtitleColor,
                                              [press, cb = params.onCancel] { press(cb); });
            cancel->setObjectName(QStringLiteral("alertCancel"));
        }
        auto *confirm = new StandardDialogButton(params.confirmText, &ThemeUtil::titleColor,
                                                 [press, cb = params.onConfirm] { press(cb); });
        confirm->setObjectName(QStringLiteral("alertConfirm"));
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = message,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = [press] { press(nullptr); }});
        frame->setObjectName(QStringLiteral("customAlertDialog"));
        return frame;
    };

    return DialogLayer::show({
        .builder = builder,
        .maskColor = tag.isEmpty() ? ThemeUtil::dialogMaskColor() : ThemeUtil::nestedDialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = clickMaskDismiss,
        // Escape is the layer's back request; the alert ignores it.
        .backDismiss = false,
        .keepSingle = tag.isEmpty(),
        .onDismiss = onDismiss,
    });
}
