/*
 * Asks for a confirmation in the dialog layer and starts a coroutine when the user agrees. The
 * show call registers a builder that makes the content widget and puts it, with its separate
 * footer, into a frame. The content sets both buttons from its points check and its confirming
 * flag. One tag joins the parts: the layer shows the dialog under it, and both confirm and cancel
 * dismiss by it.
 */
#include "pages/youth/kit/youth_action_confirm_dialog.h"

#include "core/async.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_layout.h"
#include "pages/youth/kit/youth_tags.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QLabel *youthConfirmLabel(const QString &text, double px, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    QLabel *label = PlainTextLabel::create(text, youth_paint::font(px, weight), colour, parent);
    label->setWordWrap(true);
    return label;
}

// Closes the dialog, waits until it has gone, then runs the action.
QCoro::Task<> youthConfirmThenRun(QString tag, YouthActionConfirmDialog::Action action)
{
    // Tag and action are by-value parameters, so they live in the coroutine's frame and don't
    // depend on the content widget, which may go away with the dialog. An exception from the
    // dismissal leaves here before the action starts.
    QCoro::Task<> closing = DialogLayer::dismiss(tag);
    co_await std::move(closing);
    // An empty action is allowed: confirming then just closes the dialog.
    if (!action) co_return;
    // The action object stays in this frame until its task ends, so a lambda's captures remain
    // valid while its coroutine runs.
    QCoro::Task<> running = action();
    co_await std::move(running);
}

} // namespace

DialogHandle YouthActionConfirmDialog::show(QString confirmLabel, QString message, Action onConfirm, QString subject,
                                            QString subjectLabel, QString tag, QString title, Options options)
{
    DialogOptions dialog;
    dialog.tag = tag;
    dialog.maskColor = ThemeUtil::nestedDialogMaskColor();
    dialog.clickMaskDismiss = false;
    dialog.backDismiss = false;
    // Captures copies, so the builder doesn't depend on how long the arguments of this call live.
    dialog.builder = [=](const DialogHandle &) {
        auto *content = new YouthActionConfirmContent(confirmLabel, message, onConfirm, subject, subjectLabel, tag, options);
        YouthDialogFrame::Params frame = YouthDialogFrame::bodyParams(tag, title, content, kWidth);
        frame.footer = content->footer();
        // Closing through the frame goes to cancel() and so obeys the same confirming check. The
        // guard makes it do nothing once the content is destroyed.
        QPointer<YouthActionConfirmContent> guarded(content);
        frame.onClose = [guarded] {
            if (guarded) guarded->cancel();
        };
        return static_cast<QWidget *>(new YouthDialogFrame(std::move(frame)));
    };
    return DialogLayer::show(std::move(dialog));
}

YouthActionConfirmContent::YouthActionConfirmContent(QString confirmLabel, QString message,
                                                     YouthActionConfirmDialog::Action onConfirm, QString subject,
                                                     QString subjectLabel, QString tag,
                                                     YouthActionConfirmDialog::Options options, QWidget *parent)
    : QWidget(parent), m_confirmLabel(std::move(confirmLabel)), m_onConfirm(std::move(onConfirm)), m_tag(std::move(tag)),
      m_options(options)
{
    auto *column = youthColumn(this, {24, 20, 24, 12}, 14);

    auto *summary = new YouthPanelBox(this);
    auto *summaryColumn = youthColumn(summary, {16, 14, 16, 14}, 6);
    summaryColumn->addWidget(youthConfirmLabel(subjectLabel, 12, QFont::Normal, ThemeUtil::mutedTextColor(), summary));
    summaryColumn->addWidget(youthConfirmLabel(subject, 15, QFont::DemiBold, ThemeUtil::titleColor(), summary));
    column->addWidget(summary);

    // With a balance of 80 and a cost of 100 the panel shows -20 in the error colour, and the
    // shortage line further down names the missing 20. With 100 and 100 the rest is 0, which
    // counts as enough.
    if (usesPoints()) {
        const qint64 current = *m_options.currentPoints;
        const qint64 cost = *m_options.pointsCost;
        const qint64 remaining = current - cost;
        auto *panel = new YouthInfoSection(QString(), this);
        panel->addRow(QStringLiteral("当前积分"), QStringLiteral("%1 积分").arg(current));
        panel->addRow(QStringLiteral("本次消耗"), QStringLiteral("%1 积分").arg(cost));
        panel->addRow(QStringLiteral("剩余积分"), QStringLiteral("%1 积分").arg(remaining));
        // Value labels are found by their youthRowValue property, so the names compared here have
        // to match those passed to addRow. A label without the property gives an empty string and
        // keeps its colours.
        for (QLabel *value : panel->findChildren<QLabel *>()) {
            const QString row = value->property("youthRowValue").toString();
            QPalette palette = value->palette();
            if (row == QStringLiteral("本次消耗")) palette.setColor(QPalette::WindowText, youth_paint::accent());
            if (row == QStringLiteral("剩余积分")) {
                m_remaining = value;
                if (remaining < 0) palette.setColor(QPalette::WindowText, ThemeUtil::errorColor());
            }
            value->setPalette(palette);
        }
        panel->setAccessibleName(
            QStringLiteral("当前积分 %1，本次消耗 %2，剩余积分 %3").arg(current).arg(cost).arg(remaining));
        m_points = panel;
        column->addWidget(panel);
    }
    auto *text = youthConfirmLabel(message, 13, QFont::Normal, ThemeUtil::mutedTextColor(), this);
    column->addWidget(text);
    if (usesPoints() && !hasEnoughPoints()) {
        m_shortage = youthConfirmLabel(
            QStringLiteral("当前积分不足，还差 %1 积分。").arg(*m_options.pointsCost - *m_options.currentPoints), 13,
            QFont::Normal, ThemeUtil::errorColor(), this);
        column->addWidget(m_shortage);
        // The alert event tells assistive tools about the shortage line, and is built only while
        // accessibility is active.
        if (QAccessible::isActive()) {
            QAccessibleEvent event(m_shortage, QAccessible::Alert);
            QAccessible::updateAccessibility(&event);
        }
    }
    column->addStretch(1);

    // Made without a parent because show() hands it to the frame apart from the body. Its buttons
    // call back into this content, so the content has to live as long as they can be pressed.
    m_footer = new QWidget;
    auto *row = youthRow(m_footer, {24, 6, 24, 18}, 10);
    row->addStretch(1);
    m_cancel = new YouthTextAction(YouthTextAction::Params{QStringLiteral("取消")}, m_footer);
    row->addWidget(m_cancel);
    m_confirm = new YouthPrimaryButton(YouthPrimaryButton::Params{}, m_footer);
    row->addWidget(m_confirm);
    apply();
}

bool YouthActionConfirmContent::usesPoints() const
{
    return m_options.currentPoints.has_value() && m_options.pointsCost.has_value();
}

bool YouthActionConfirmContent::hasEnoughPoints() const
{
    // With either value absent there is nothing to compare, so points don't block the
    // confirmation. The check also comes first because reading an empty optional is undefined.
    return !usesPoints() || *m_options.currentPoints >= *m_options.pointsCost;
}

bool YouthActionConfirmContent::canConfirm() const
{
    return m_options.confirmEnabled && hasEnoughPoints();
}

// Has to run after each change of m_confirming. While confirming, both buttons lose their
// callbacks. A shortage replaces the confirm label, whereas confirmEnabled being false keeps the
// label and only withholds the callback.
void YouthActionConfirmContent::apply()
{
    m_cancel->setParams(YouthTextAction::Params{
        QStringLiteral("取消"), m_confirming ? std::function<void()>{} : std::function<void()>([this] { cancel(); })});
    YouthPrimaryButton::Params button;
    button.label = hasEnoughPoints() ? m_confirmLabel : QStringLiteral("积分不足");
    button.busy = m_confirming;
    if (canConfirm() && !m_confirming) button.onTap = [this] { confirm(); };
    m_confirm->setParams(std::move(button));
}

void YouthActionConfirmContent::confirm()
{
    if (m_confirming || !canConfirm()) return;
    // Set before the task is spawned and not cleared again, so another call stops at the check
    // above and cancel() does nothing while the dialog closes.
    m_confirming = true;
    apply();
    core::spawnDetached(youthConfirmThenRun(m_tag, m_onConfirm), QStringLiteral("YouthActionConfirmDialog.confirm"));
}

void YouthActionConfirmContent::cancel()
{
    if (m_confirming) return;
    core::spawnDetached(DialogLayer::dismiss(m_tag), QStringLiteral("YouthActionConfirmDialog.cancel"));
}
