/*
 * Shows the account deletion form and keeps it in step with DeleteAccountLogic, which holds all
 * the state. Input flows one way, from the widgets into the logic; the logic answers through its
 * change callback, and apply() then redraws the counter, notices and confirm button from scratch.
 * show() allows one dialog per tag and starts the policy request once the dialog has been handed
 * to the layer. The logic can outlive the panel, so the panel detaches its callback when it is
 * destroyed.
 */
#include "pages/account/security/delete_account_dialog.h"

#include "core/async.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/ui_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>

namespace {

QString deleteAccountTag()
{
    return QString::fromLatin1(DeleteAccountDialog::kTag);
}

// Serves both the card's own close action and the cancel button. Dismissal is a coroutine and
// these callbacks are plain functions, so it is started detached.
void closeDeleteAccount()
{
    core::spawnDetached(DialogLayer::dismiss(deleteAccountTag()), QStringLiteral("DeleteAccountDialog.close"));
}

// The label has no parent until the body layout takes it, so every result must be added to a
// layout.
QLabel *noticeLabel()
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

// Counts grapheme clusters rather than UTF-16 units, so an emoji made of two surrogates counts as
// 1. toNextBoundary() starts at 0 and gives -1 past the end: "ab" stops at 1 and 2 and counts 2,
// and empty text counts 0.
int visibleCharacters(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

} // namespace

DeleteAccountPanel::DeleteAccountPanel(std::shared_ptr<DeleteAccountLogic> logic, QWidget *parent)
    : AccountDialogCard(closeDeleteAccount, parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("deleteAccountDialog"));
    body()->addWidget(new AccountFormTitle(QStringLiteral("注销账号"), QString()));
    body()->addSpacing(16);

    m_reason = new QPlainTextEdit;
    m_reason->setObjectName(QStringLiteral("deleteReason"));
    m_reason->setPlaceholderText(QStringLiteral("请输入您的注销理由"));
    // Sizes the field by its font, between 4 and 12 lines: with a line spacing of 17 that is 84 to
    // 220 pixels.
    const int lineHeight = m_reason->fontMetrics().lineSpacing();
    m_reason->setMinimumHeight(lineHeight * 4 + 16);
    m_reason->setMaximumHeight(lineHeight * 12 + 16);
    m_reason->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; padding: 4px; "
                                           "background: transparent; color: %2; }")
                                .arg(ThemeUtil::containerSeparatorColor().name(), ThemeUtil::titleColor().name()));
    BusinessTextInputFormatter::forController(m_reason, DeleteAccountLogic::kReasonMaxLength,
                                              QString::fromLatin1(DeleteAccountLogic::kReasonStorageKey));
    body()->addWidget(m_reason);
    m_counter = new QLabel;
    m_counter->setAlignment(Qt::AlignRight);
    QFont small = m_counter->font();
    small.setPixelSize(12);
    m_counter->setFont(small);
    body()->addWidget(m_counter);
    body()->addSpacing(8);

    // These labels stand for the lines of deletionNotice() in order; the retry link takes the
    // place of the second one when the policy could not be read.
    m_always = noticeLabel();
    m_policy = noticeLabel();
    // The button callbacks hold the logic weakly, so a widget never prolongs its life and a late
    // click does nothing.
    const std::weak_ptr<DeleteAccountLogic> weak = m_logic;
    m_retry = new AccountTextLink({.text = QString::fromUtf8(DeleteAccountLogic::kPolicyFailed),
                                   .pixelSize = 12,
                                   .color = &UiStyle::accentColor,
                                   .onPressed = [weak] {
                                       if (auto l = weak.lock()) l->loadDeletionPolicy();
                                   }});
    m_retry->setObjectName(QStringLiteral("deletePolicyRetry"));
    m_revoke = noticeLabel();
    body()->addWidget(m_always);
    body()->addWidget(m_policy);
    body()->addWidget(m_retry, 0, Qt::AlignHCenter);
    body()->addWidget(m_revoke);
    body()->addSpacing(12);

    auto *rule = new QFrame;
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeUtil::containerSeparatorColor().name()));
    body()->addWidget(rule);
    body()->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new DesktopDialogActionButton(
        {.label = QStringLiteral("取消"), .onPressed = closeDeleteAccount, .style = DesktopDialogActionStyle::secondary});
    m_confirm = new DesktopDialogActionButton({.label = QStringLiteral("确认注销"),
                                               .onPressed =
                                                   [this, weak] {
                                                       // The keyboard focus leaves the reason first.
                                                       if (QWidget *focus = focusWidget()) focus->clearFocus();
                                                       if (auto l = weak.lock()) l->onClickConfirm();
                                                   },
                                               .style = DesktopDialogActionStyle::destructive});
    buttons->addWidget(m_cancel);
    buttons->addSpacing(10);
    buttons->addWidget(m_confirm);
    body()->addLayout(buttons);

    // Every keystroke passes through setReason(), whose change notice comes back to apply(); that
    // is how the counter and the confirm button follow the typing.
    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { m_logic->setReason(m_reason->toPlainText()); });
    // Captures a raw this, which is valid only until the destructor clears the callback.
    m_logic->setOnChanged([this] { apply(); });
    // Captures nothing of the panel and finds the dialog by its tag, so the logic can call it
    // whatever has become of the panel.
    m_logic->setCloser([]() -> QCoro::Task<> {
        QCoro::Task<> closing = DialogLayer::dismiss(deleteAccountTag());
        co_await closing;
    });
    // Nothing has called the change callback yet, so the first state has to be drawn by hand.
    apply();
}

DeleteAccountPanel::~DeleteAccountPanel()
{
    // The dismiss handler and running coroutines may still own the logic; a callback left in place
    // would call apply() on a destroyed panel.
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

QStringList DeleteAccountPanel::noticeLines() const
{
    return m_logic->deletionNotice();
}

// Reads everything afresh from the logic, so it can run at any time and in any order. It never
// changes the text of m_reason, which would fire textChanged and come back here.
void DeleteAccountPanel::apply()
{
    const QString grey = QStringLiteral("color: %1;").arg(ThemeUtil::subtitleColor().name());
    m_counter->setStyleSheet(grey);
    m_counter->setText(QStringLiteral("%1/%2").arg(visibleCharacters(m_reason->toPlainText())).arg(DeleteAccountLogic::kReasonMaxLength));
    const QStringList lines = m_logic->deletionNotice();
    for (QLabel *label : {m_always, m_policy, m_revoke}) label->setStyleSheet(grey);
    // value() gives an empty string for an index past the end, so a notice of two lines needs no
    // special case.
    m_always->setText(lines.value(0));
    const bool failed = m_logic->policyLineClickable();
    m_policy->setVisible(!failed);
    m_retry->setVisible(failed);
    m_policy->setText(failed ? QString() : lines.value(1));
    // The third line exists only for a waiting period above 0 hours; otherwise the label is hidden
    // and takes no room.
    m_revoke->setVisible(lines.size() > 2);
    m_revoke->setText(lines.value(2));
    m_confirm->setEnabled(m_logic->isConfirmClickable());
}

DialogHandle DeleteAccountDialog::show() const
{
    // A second call returns the open dialog, which keeps its own logic and ticket; the
    // verificationTicket of this call is then not used.
    if (DialogLayer::isShowing(deleteAccountTag())) return DialogLayer::find(deleteAccountTag());
    const std::shared_ptr<DeleteAccountLogic> logic = DeleteAccountLogic::create(verificationTicket);
    DialogHandle handle = DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new DeleteAccountPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = deleteAccountTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    logic->loadDeletionPolicy();
    return handle;
}
