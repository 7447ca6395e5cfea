/*
 * Shows a centred panel with two reasons and a cancel row, and turns the click into the result of
 * a coroutine. choose() shares one completer between the row handlers and the dismiss callback and
 * then suspends on it, so a row click or a dismissal resumes the caller. A row answers with its
 * value and then dismisses the dialog by its tag; cancelling and dismissing without a choice both
 * give nullopt.
 */
#include "pages/circle/promotion/circle_promotion_reason_dialog.h"

#include "core/async.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<QString>> CirclePromotionReasonDialog::choose()
{
    // Held by shared_ptr because the row handlers and the dismiss callback keep using it after the
    // show() call that installs them.
    const auto result = std::make_shared<core::Completer<std::optional<QString>>>();
    const QString tag = QString::fromLatin1(kTag);
    const auto pick = [result, tag](std::optional<QString> reason) {
        // The answer goes in before the dismissal starts: onDismiss completes the same object with
        // nullopt, which in the reverse order could arrive ahead of the chosen reason.
        result->complete(std::move(reason));
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CirclePromotionReasonDialog"));
    };
    DialogLayer::show({
        .builder = [pick](const DialogHandle &) -> QWidget * {
            auto *panel = new CircleDialogPanel(12);
            panel->setFixedWidth(390);
            QVBoxLayout *column = circleColumn(panel, QMargins(22, 20, 22, 18), 10);
            column->addWidget(circle_detail::label(QStringLiteral("确认处置原因"), 16, QFont::DemiBold, ThemeUtil::titleColor()));
            column->addWidget(circle_detail::label(QStringLiteral("如帖子正在积分推广，本次操作将立即终止推广。请选择原因："), 13,
                                                   QFont::Normal, CircleStyle::secondaryTextColor(), true));
            const struct {
                const char *label;
                const char *value;
                QColor color;
            } rows[] = {{"平台原因，退回剩余积分", "platform", CircleDialogKit::accentBlue()},
                        {"违规处理，不退积分", "violation", CircleDialogKit::red()},
                        {"取消", nullptr, CircleStyle::secondaryTextColor()}};
            for (const auto &row : rows) {
                auto *button = new CircleDialogRow({QString(), QStringLiteral("·"), row.color, QString::fromUtf8(row.label),
                                                    QString(), false});
                button->setFixedHeight(48);
                // A null value marks the cancel row and becomes nullopt, while "platform" becomes
                // a filled optional holding that string.
                const std::optional<QString> value =
                    row.value ? std::optional<QString>(QString::fromLatin1(row.value)) : std::nullopt;
                QObject::connect(button, &QAbstractButton::clicked, button, [pick, value] { pick(value); });
                column->addWidget(button);
            }
            return panel;
        },
        .alignment = Qt::AlignCenter,
        .tag = tag,
        .clickMaskDismiss = true,
        .onDismiss = [result] { result->complete(std::nullopt); },
    });
    const core::Completer<std::optional<QString>> waiting = *result;
    const std::optional<QString> reason = co_await waiting;
    co_return reason;
}
