/*
 * Shows a modal with one text field and hands back its trimmed text. Pressing the confirm button
 * and submitting the field run the same closure: refusal() checks the text, a refusal becomes a
 * toast and leaves the dialog open, and an accepted text first dismisses the dialog and then
 * reaches onConfirm. Cancelling just dismisses, so onConfirm is not called.
 */
#include "pages/book/characters/character_single_field_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/hud_util.h"

#include <QPointer>

std::optional<QString> CharacterSingleFieldDialog::refusal(const QString &text) const
{
    // Trimming comes first, so a text of spaces counts as empty and surrounding spaces do not use
    // up the limit.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("请输入内容");
    return limit.validate(trimmed, label, initialText);
}

DialogHandle CharacterSingleFieldDialog::show() const
{
    // The closures work on a copy because callers may call show() on a temporary that is gone
    // before the first key press.
    const CharacterSingleFieldDialog params = *this;
    auto builder = [params](const DialogHandle &handle) -> QWidget * {
        // One confirmation at a time: a second press while the dialog closes does nothing.
        auto confirming = std::make_shared<bool>(false);
        // confirm has to exist before the field that submits through it, so it reads the field
        // from this shared slot, filled once the field is built. The QPointer turns null if the
        // field is destroyed.
        auto field = std::make_shared<QPointer<CharacterTextField>>();
        auto confirm = [params, confirming, field] {
            if (*confirming || !*field) return;
            const QString text = (*field)->text();
            if (auto message = params.refusal(text)) {
                core::spawnDetached(HUDUtil::showToast(*message), QStringLiteral("CharacterSingleFieldDialog.toast"));
                return;
            }
            *confirming = true;
            const QString trimmed = text.trimmed();
            // Captures nothing and takes its data as parameters: those are copied into the
            // coroutine's frame, while captures would die with the lambda when confirm returns,
            // before the dismissal has finished.
            auto closeThenHand = [](QString tag, QString value, std::function<void(const QString &)> callback) -> QCoro::Task<> {
                QCoro::Task<> closing = DialogLayer::dismiss(tag);
                co_await std::move(closing);
                if (callback) callback(value);
            };
            core::spawnDetached(closeThenHand(params.tag, trimmed, params.onConfirm),
                                QStringLiteral("CharacterSingleFieldDialog.confirm"));
        };
        auto *textField = new CharacterTextField({.text = params.initialText,
                                                  .label = params.label,
                                                  .hintText = params.hintText,
                                                  .limit = params.limit,
                                                  .autofocus = true,
                                                  .onSubmitted = [confirm](const QString &) { confirm(); }});
        textField->setObjectName(QStringLiteral("characterSingleField"));
        *field = textField;
        const QString tag = params.tag;
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag),
                                                                          QStringLiteral("CharacterSingleFieldDialog.cancel"));
                                                  }});
        cancel->setObjectName(QStringLiteral("characterSingleFieldCancel"));
        auto *primary = new CharacterDialogButton({.text = params.confirmText, .onTap = confirm, .primary = true});
        primary->setObjectName(QStringLiteral("characterSingleFieldConfirm"));
        auto *frame = CharacterDialogFrame::create({.tag = params.tag,
                                                    .title = params.title,
                                                    .body = textField,
                                                    .actions = {cancel, primary},
                                                    .fit = {.width = kWidth, .maxHeight = kMaxHeight}});
        QPointer<CharacterTextField> focusTarget(textField);
        // Focus waits for the next frame, when the frame around the field has been built and
        // returned; by then the dialog may be closed again, hence both checks.
        core::Scheduler::instance().nextFrame([focusTarget, handle] {
            if (focusTarget && handle.isOpen()) focusTarget->focusField();
        }, textField);
        return frame;
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}
