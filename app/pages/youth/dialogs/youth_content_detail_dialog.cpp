/*
 * Shows the detail dialog through the dialog layer, with a builder that puts a loading state
 * inside a titled frame.
 */
#include "pages/youth/dialogs/youth_content_detail_dialog.h"

#include "pages/youth/widgets/youth_dialog_frame.h"
#include "pages/youth/widgets/youth_tags.h"

DialogHandle YouthContentDetailDialog::show() const
{
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.clickMaskDismiss = false;
    // The builder captures nothing from this struct, so it does not depend on the temporary that
    // `open` creates and drops.
    options.builder = [](const DialogHandle &) {
        YouthDialogFrame::Params frame;
        frame.tag = QString::fromLatin1(kTag);
        frame.title = QStringLiteral("内容详情");
        frame.body = new YouthStateView({QStringLiteral("正在加载内容详情"), {}, {}, true});
        frame.width = kWidth;
        frame.minHeight = 260;
        return static_cast<QWidget *>(new YouthDialogFrame(std::move(frame)));
    };
    return DialogLayer::show(std::move(options));
}
