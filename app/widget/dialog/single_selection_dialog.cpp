/*
 * Shows a drop-down field between a title and two buttons, and reports the chosen index once the
 * dialog has closed. The choice lives in a shared integer that the drop-down writes and confirm
 * reads; cancel and the close icon drop it. The buttons and the icon share one closer, so the
 * first press decides.
 */
#include "widget/dialog/single_selection_dialog.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QPointer>

DialogHandle SingleSelectionDialog::show() const
{
    const SingleSelectionDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        auto current = std::make_shared<int>(params.selectedIndex);
        const DialogCloser finish = closeOnceThen(params.tag, QStringLiteral("SingleSelectionDialog"));
        // value() gives an empty string for an index outside the list, so a selectedIndex of -1
        // shows a blank field.
        auto *field = new DropdownField(params.items.value(params.selectedIndex), [params, current](DropdownField *f) {
            QPointer<DropdownField> guard(f);
            DropdownDialog{
                .tag = params.tag.isEmpty() ? QString() : params.tag + QStringLiteral("-dropdown"),
                .anchorContext = f,
                .selectedIndex = *current,
                .itemHeight = 40,
                .width = 300,
                .maxVisibleCount = 6,
                .items = params.items,
                .onSelected = [guard, current, items = params.items](int i) {
                    *current = i;
                    // The index is kept even if the field has been destroyed; only its text update
                    // is skipped.
                    if (guard) guard->setText(items.value(i));
                },
            }.show();
        });
        field->setObjectName(QStringLiteral("selectionField"));
        auto *cancel = StandardDialogButton::cancel([finish] { finish(nullptr); });
        auto *confirm = StandardDialogButton::confirm([finish, current, cb = params.onSelected] {
            // Read after the closing: starting at 1 and picking 3 reports 3, and confirming
            // without a pick reports 1.
            finish([current, cb] {
                if (cb) cb(*current);
            });
        });
        cancel->setObjectName(QStringLiteral("selectionCancel"));
        confirm->setObjectName(QStringLiteral("selectionConfirm"));
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = field,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = [finish] { finish(nullptr); }});
        frame->setObjectName(QStringLiteral("singleSelectionDialog"));
        return frame;
    };
    return DialogLayer::show({
        .builder = builder,
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = tag,
    });
}
