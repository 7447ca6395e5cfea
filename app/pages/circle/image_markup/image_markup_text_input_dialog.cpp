/*
 * Shows a one-field dialog and suspends the caller until an answer arrives. The Enter key, both
 * buttons, the frame's close action and the layer's dismissal all end in one completer, which
 * show() awaits after handing the options to DialogLayer. The lambdas capture by value because
 * they run later, from widget events and the dialog layer.
 */
#include "pages/circle/image_markup/image_markup_text_input_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLineEdit *labelField()
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("imageMarkupTextField"));
    edit->setPlaceholderText(QStringLiteral("输入文字或 emoji"));
    edit->setFont(ThemeUtil::uiFont(14));
    edit->setFixedHeight(40);
    // HexArgb keeps the separator colour's alpha, which the default name() format would drop.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; border-bottom: 1px solid %1; }")
                            .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
    QPalette pal = edit->palette();
    // Both groups are set so the colours stay the same when the window loses focus.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, ThemeUtil::titleColor());
        pal.setColor(group, QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    }
    edit->setPalette(pal);
    // The limit goes through the formatter because QLineEdit's own maxLength counts UTF-16 units,
    // so one emoji could use up several of the 40.
    BusinessTextInputFormatter::forController(edit, ImageMarkupTextInputDialog::kMaxLength);
    return edit;
}

} // namespace

QCoro::Task<std::optional<QString>> ImageMarkupTextInputDialog::show()
{
    core::Completer<std::optional<QString>> answer;
    const QString tag = QString::fromLatin1(kTag);
    DialogOptions options;
    options.builder = [answer, tag](const DialogHandle &handle) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        QLineEdit *edit = labelField();
        column->addWidget(edit);
        QPointer<QLineEdit> field(edit);
        // Later calls return early, so a second click changes nothing. The answer is completed
        // before the dismissal starts, which puts a typed text ahead of the empty answer in
        // onDismiss.
        auto answerOnce = [answer, tag](std::optional<QString> text) mutable {
            if (answer.isCompleted()) return;
            answer.complete(std::move(text));
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("ImageMarkupTextInputDialog.close"));
        };
        // " hi " is answered as "hi". Three spaces trim to nothing, so the toast appears and the
        // completer stays open for another try. The QPointer covers a field that is already
        // destroyed.
        auto submit = [field, answerOnce]() mutable {
            if (!field) return;
            const QString text = field->text().trimmed();
            if (text.isEmpty()) {
                core::spawnDetached(HUDUtil::showToast(QStringLiteral("请输入文字")),
                                    QStringLiteral("ImageMarkupTextInputDialog.toast"));
                return;
            }
            answerOnce(text);
        };
        auto cancel = [answerOnce]() mutable { answerOnce(std::nullopt); };
        QObject::connect(edit, &QLineEdit::returnPressed, edit, submit);
        auto *cancelButton = StandardDialogButton::cancel(cancel);
        cancelButton->setObjectName(QStringLiteral("imageMarkupTextCancel"));
        auto *confirmButton = StandardDialogButton::confirm(submit);
        confirmButton->setObjectName(QStringLiteral("imageMarkupTextConfirm"));
        auto *frame = new StandardDialogFrame({.title = QStringLiteral("添加文字"),
                                               .content = content,
                                               .cancelButton = cancelButton,
                                               .confirmButton = confirmButton,
                                               .onClose = cancel,
                                               .windowFit = StandardDialogFrame::WindowFit{.width = kWidth}});
        frame->setObjectName(QStringLiteral("imageMarkupTextInputDialog"));
        // The field takes the keys once the dialog is on screen.
        core::Scheduler::instance().nextFrame([field, handle] {
            if (field && handle.isOpen()) field->setFocus(Qt::OtherFocusReason);
        }, edit);
        return frame;
    };
    options.tag = tag;
    options.maskColor = QColor(0, 0, 0, 46);
    options.clickMaskDismiss = true;
    // A click on the mask runs neither button's handler; completing here keeps the awaiting caller
    // from being left suspended.
    options.onDismiss = [answer]() mutable { answer.complete(std::optional<QString>()); };
    DialogLayer::show(std::move(options));
    const core::Completer<std::optional<QString>> waiting = answer;
    std::optional<QString> result = co_await waiting;
    co_return result;
}
