/*
 * Builds the chooser of verification ways and the password check, and connects their logic to the
 * dialogs that follow. The chooser draws what its logic's rows() returns, redraws on every change
 * and passes a tap back to the logic, which calls one of the openers set in show(). The password
 * check likewise reports typing and confirmation to its logic. Each logic is shared by its panel
 * and the dialog's callbacks, so it can outlive the panel; the panels therefore remove their
 * change callback when destroyed.
 */
#include "pages/account/identity/change_mobile_verify_method_dialog.h"

#include "core/async.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/logics/sms_verify_logic.h"
#include "pages/account/security/delete_account_dialog.h"
#include "pages/account/security/password_input.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/theme_util.h"
#include "widget/account/underline_text_field.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

QString chooserTag()
{
    return QString::fromLatin1(ChangeMobileVerifyMethodDialog::kTag);
}

// The chooser's third-party check and the password check both end here, so the ticket reaches the
// mobile change in the same way.
void openResetMobileWithTicket(const QString &ticket)
{
    ResetMobileLogic::Params params;
    params.changeTicket = ticket;
    ResetMobileDialog{.params = params}.show();
}

} // namespace

// ---- row ----

VerifyMethodRow::VerifyMethodRow(VerifyMethodLogic::Row row, std::function<void()> onTap, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor,
                  .onTap = [onTap = std::move(onTap)](MouseHover *, QPoint) {
                      // The widget and the click position are dropped, and an empty callback makes
                      // the click do nothing.
                      if (onTap) onTap();
                  }},
                 parent),
      m_row(std::move(row))
{
    setFixedHeight(56);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    auto *title = new QLabel(m_row.title);
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::titleColor().name()));
    auto *description = new QLabel(m_row.description);
    QFont small = description->font();
    small.setPixelSize(12);
    description->setFont(small);
    description->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeUtil::subtitleColor().name()));
    auto *arrow = new SvgAssetWidget(
        {.assetPath = QStringLiteral("assets/svgs/chevron_right.svg"), .width = 14, .color = ThemeUtil::subtitleColor()});
    // The labels and the arrow let the mouse through, so hover and click reach the row over its
    // whole width; otherwise a child under the pointer would be the one to receive the events.
    for (QWidget *w : {static_cast<QWidget *>(title), static_cast<QWidget *>(description), static_cast<QWidget *>(arrow)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(description);
    layout->addSpacing(6);
    layout->addWidget(arrow);
}

void VerifyMethodRow::paintEvent(QPaintEvent *)
{
    // Nothing is drawn without the pointer; hoverChanged() asks for the repaint that adds or
    // removes the highlight.
    if (!hovering()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = UiStyle::accentColor();
    fill.setAlphaF(0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
}

// ---- chooser ----

VerifyMethodPanel::VerifyMethodPanel(std::shared_ptr<VerifyMethodLogic> logic, QWidget *parent)
    : AccountDialogCard([] { core::spawnDetached(DialogLayer::dismiss(chooserTag()), QStringLiteral("VerifyMethodDialog.close")); },
                        parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("verifyMethodDialog"));
    body()->addWidget(new AccountFormTitle(QStringLiteral("安全验证"), QStringLiteral("请选择一种方式验证本人身份")));
    body()->addSpacing(20);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    body()->addLayout(m_list);
    body()->addSpacing(12);
    // The callback holds a bare this, which is why the destructor has to take it back.
    m_logic->setOnChanged([this] { apply(); });
    // Draws the rows already on offer; the callback covers only later changes.
    apply();
}

VerifyMethodPanel::~VerifyMethodPanel()
{
    // The dialog's lambdas may still hold the logic after the panel is gone, and a later change
    // would then call into a destroyed widget. Closing it also makes pending requests drop their
    // answers.
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

VerifyMethodRow *VerifyMethodPanel::row(VerifyMethodLogic::Method method) const
{
    // Null when the method is not on offer at the moment.
    for (VerifyMethodRow *r : m_rows)
        if (r->row().method == method) return r;
    return nullptr;
}

void VerifyMethodPanel::apply()
{
    // Rows are replaced as a whole. hide() removes a row from view at once, while deleteLater()
    // frees it only back in the event loop, so a row whose click is still being handled stays
    // valid.
    for (VerifyMethodRow *r : m_rows) {
        m_list->removeWidget(r);
        r->hide();
        r->deleteLater();
    }
    m_rows.clear();
    // The rows hold the logic weakly and do not prolong its life. The method is captured by value
    // because r refers into the temporary list that ends with the loop.
    const std::weak_ptr<VerifyMethodLogic> weak = m_logic;
    for (const VerifyMethodLogic::Row &r : m_logic->rows()) {
        auto *row = new VerifyMethodRow(r, [weak, method = r.method] {
            if (auto l = weak.lock()) l->onRow(method);
        });
        m_list->addWidget(row);
        m_rows << row;
    }
}

DialogHandle ChangeMobileVerifyMethodDialog::show() const
{
    // While a chooser is open its handle is returned, and the purpose of this second call has no
    // effect.
    if (DialogLayer::isShowing(chooserTag())) return DialogLayer::find(chooserTag());
    const std::shared_ptr<VerifyMethodLogic> logic = VerifyMethodLogic::create(purpose);
    // The openers are set before the panel exists, so a tap cannot find them missing.
    logic->setOpeners({
        .smsVerify = [] { SmsVerifyDialog{.purpose = SmsVerifyLogic::changeMobile, .useChangeTicket = true}.show(); },
        .passwordVerify = [] { ChangeMobilePasswordVerifyDialog{}.show(); },
        .resetMobile = [](QString ticket) { openResetMobileWithTicket(ticket); },
        .deleteAccount = [](QString ticket) { DeleteAccountDialog{.verificationTicket = ticket}.show(); },
        .webviewRequired = [] { AccountFormRequests::showWebviewRequired(); },
        .close = []() -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(chooserTag());
            co_await closing;
        },
    });
    // onDismiss closes the logic at dismissal and does not depend on when the panel is destroyed;
    // closing twice does no harm, as it only sets a flag.
    DialogHandle handle = DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new VerifyMethodPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = chooserTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    // Loading starts after the dialog is requested. Should an answer come before the panel is
    // built, the panel's own first apply() still draws it.
    logic->open();
    return handle;
}

// ---- password ----

PasswordVerifyPanel::PasswordVerifyPanel(std::shared_ptr<PasswordVerifyLogic> logic, QWidget *parent)
    : AccountDialogCard([] { core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("PasswordVerifyDialog.close")); },
                        parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("passwordVerifyDialog"));
    body()->addWidget(new AccountFormTitle(QStringLiteral("安全验证"), QStringLiteral("请输入登录密码，验证本人身份")));
    body()->addSpacing(24);
    // The form's callbacks reach the logic weakly and do nothing once it is gone.
    const std::weak_ptr<PasswordVerifyLogic> weak = m_logic;
    const PasswordForm form = PasswordForm::add(
        body(), QStringLiteral("请输入登录密码"), PasswordVerifyLogic::kPasswordMaxLength,
        [weak](const QString &text) {
            if (auto l = weak.lock()) l->setPassword(text);
        },
        [weak] {
            if (auto l = weak.lock()) l->onClickConfirm();
        });
    m_password = form.field;
    m_eye = form.eye;
    m_confirm = form.confirm;
    // Typing runs setPassword(), which calls this, so the button follows the length check on every
    // edit.
    m_logic->setOnChanged([this] { m_confirm->setActive(m_logic->confirmEnabled()); });
    // The field starts empty, below the minimum of 6 characters.
    m_confirm->setActive(false);
}

PasswordVerifyPanel::~PasswordVerifyPanel()
{
    m_logic->setOnChanged(nullptr);
    m_logic->close();
}

DialogHandle ChangeMobilePasswordVerifyDialog::show() const
{
    const std::shared_ptr<PasswordVerifyLogic> logic = PasswordVerifyLogic::create();
    // The closer is set before show() has returned a handle, so it captures a shared slot that is
    // filled by the assignment below.
    auto handle = std::make_shared<DialogHandle>();
    logic->setCloser([handle]() -> QCoro::Task<> {
        // Copied into the coroutine's own frame: the lambda's captures live in the logic, and the
        // handle must last through the wait without depending on them.
        const DialogHandle mine = *handle;
        QCoro::Task<> closing = mine.dismiss();
        co_await closing;
    });
    logic->setResetMobileOpener([](QString ticket) { openResetMobileWithTicket(ticket); });
    *handle = DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new PasswordVerifyPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    return *handle;
}
