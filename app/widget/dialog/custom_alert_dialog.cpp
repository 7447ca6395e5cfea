/*
 * Builds an alert from a copy of its parameters and puts it on the dialog layer. The builder
 * assembles the message and the buttons inside a standard frame, and each button hands its
 * callback to one shared closer. The tag decides the mask colour and whether the layer keeps a
 * single alert.
 */
#include "widget/dialog/custom_alert_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <memory>

DialogHandle CustomAlertDialog::show() const
{
    // The builder owns this copy, so a temporary such as CustomAlertDialog{...}.show() may end
    // with the statement that made it.
    const CustomAlertDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        const DialogCloser press = closeOnceThen(params.tag, QStringLiteral("CustomAlertDialog"));
        auto *message = new ParagraphWidget({.text = params.content,
                                             .pixelSize = 14,
                                             .lineHeight = kLineHeight,
                                             .maxLines = kMaxLines,
                                             .color = &ThemeUtil::mutedTextColor},
                                            StandardDialogFrame::kContentWidth);
        message->setObjectName(QStringLiteral("alertMessage"));
        QWidget *cancel = nullptr;
        // With hideCancel set, the frame receives a null cancelButton. The frame's own close
        // passes nullptr to the closer, so it runs neither onCancel nor onConfirm.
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

    // An empty tag gives the normal mask and keepSingle; a tagged alert gets the nested mask and
    // may stand beside others.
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
