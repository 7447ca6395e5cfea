/*
 * Asks for the receiver of physical goods in a modal form and returns the result to an awaiting
 * coroutine. show() opens the layer and waits on a completer that the form's callback and the
 * layer's onDismiss both complete. Inside the form, the buttons and Enter lead through submit() or
 * cancel() to answer(), which lets one result out. A failed check in submit() leaves the form open
 * and unanswered.
 */
#include "pages/points/physical_receiver_dialog_content.h"

#include "core/async.h"
#include "data/account/account.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// `kind` is the Qt class name used as the selector; one argument fills both %1 places. HexArgb
// writes #AARRGGBB, so a translucent theme colour keeps its alpha.
QString receiverInputStyle(const char *kind)
{
    return QStringLiteral("%1 { background: transparent; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 6px 10px; font-size: 14px; }"
                          "%1:focus { border-color: %4; }")
        .arg(QString::fromLatin1(kind), ThemeUtil::titleColor().name(QColor::HexArgb),
             ThemeUtil::containerSeparatorColor().name(QColor::HexArgb), ThemeUtil::subtitleColor().name(QColor::HexArgb));
}

QLineEdit *receiverLine(const QString &hint, const QString &objectName)
{
    auto *input = new QLineEdit;
    input->setObjectName(objectName);
    input->setPlaceholderText(hint);
    input->setAccessibleName(hint);
    input->setFont(ThemeUtil::uiFont(14));
    input->setStyleSheet(receiverInputStyle("QLineEdit"));
    input->setFixedHeight(38);
    return input;
}

QPlainTextEdit *receiverLines(const QString &hint, const QString &objectName)
{
    auto *input = new QPlainTextEdit;
    input->setObjectName(objectName);
    input->setPlaceholderText(hint);
    input->setAccessibleName(hint);
    // Must precede the height calculation below, which reads the line spacing from input->font().
    input->setFont(ThemeUtil::uiFont(14));
    input->setStyleSheet(receiverInputStyle("QPlainTextEdit"));
    // Tab moves to the next control; otherwise it would be typed into the text and keyboard users
    // could not leave the field.
    input->setTabChangesFocus(true);
    input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two lines of text inside the padding and the border.
    input->setFixedHeight(2 * QFontMetrics(input->font()).lineSpacing() + 2 * 6 + 2 + 14);
    return input;
}

QLabel *receiverLabel(const QString &text, const QFont &font, QColor color)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

// An empty remark still gets its key, with an empty string as value.
QMap<QString, QString> PhysicalReceiver::toMap() const
{
    return {{QStringLiteral("receiverName"), receiverName},
            {QStringLiteral("receiverMobile"), receiverMobile},
            {QStringLiteral("receiverAddress"), receiverAddress},
            {QStringLiteral("receiverRemark"), receiverRemark}};
}

// `goods` is taken by value because the coroutine outlives the call expression; a reference could
// dangle while it waits.
QCoro::Task<std::optional<PhysicalReceiver>> PhysicalReceiverDialogContent::show(PointsGoodsEntity goods)
{
    core::Completer<std::optional<PhysicalReceiver>> answer;
    const QString tag = QString::fromLatin1(kTag);
    DialogLayer::show({.builder =
                           [goods, answer, tag](const DialogHandle &) -> QWidget * {
                               return new PhysicalReceiverDialogContent(goods, [answer, tag](std::optional<PhysicalReceiver> r) mutable {
                                   // The answer is completed before the dismissal starts, because
                                   // onDismiss completes the same answer with nothing. In the
                                   // other order a submitted form could come back as a closed one.
                                   answer.complete(std::move(r));
                                   core::spawnDetached(DialogLayer::dismiss(tag),
                                                       QStringLiteral("PhysicalReceiverDialog.close"));
                               });
                           },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = tag,
                       .clickMaskDismiss = false,
                       .backDismiss = true,
                       // Whatever closed it, an unanswered form answers nothing.
                       .onDismiss = [answer]() mutable { answer.complete(std::nullopt); }});
    std::optional<PhysicalReceiver> result = co_await answer;
    co_return result;
}

// A missing name and an empty one are treated alike: both read "兑换 实体商品 后…".
QString PhysicalReceiverDialogContent::introText(const PointsGoodsEntity &goods)
{
    const QString name = goods.goodsName.value_or(QString());
    return QStringLiteral("兑换 ") + (name.isEmpty() ? QStringLiteral("实体商品") : name) +
           QStringLiteral(" 后，客服会根据此信息处理发货或交付。");
}

PhysicalReceiverDialogContent::PhysicalReceiverDialogContent(PointsGoodsEntity goods, Callback onResult, QWidget *parent)
    : DialogCard(kMaxWidth, parent), m_goods(std::move(goods)), m_onResult(std::move(onResult))
{
    setObjectName(QStringLiteral("physicalReceiverDialog"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch(1);
    auto *close = new DialogCloseButton(34, [this] { cancel(); }, DialogCard::kRadius);
    close->setObjectName(QStringLiteral("physicalReceiverClose"));
    m_close = close;
    top->addWidget(close);
    column->addLayout(top);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(30, 0, 30, 0);
    body->setSpacing(10);
    auto *title = receiverLabel(QStringLiteral("填写收货方式"), ThemeUtil::uiFont(16, QFont::Medium), ThemeUtil::titleColor());
    title->setObjectName(QStringLiteral("physicalReceiverTitle"));
    body->addWidget(title);
    auto *intro = receiverLabel(introText(m_goods), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    intro->setObjectName(QStringLiteral("physicalReceiverIntro"));
    body->addWidget(intro);
    body->addSpacing(6);

    m_name = receiverLine(QStringLiteral("收货人姓名"), QStringLiteral("physicalReceiverName"));
    body->addWidget(m_name);
    m_mobile = receiverLine(QStringLiteral("手机号/联系方式"), QStringLiteral("physicalReceiverMobile"));
    // This guides the input method and validates nothing: other text can still arrive from a
    // hardware keyboard, and submit() only requires the field to be non-empty.
    m_mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    const std::optional<UserEntity> &user = Account::instance().user();
    if (user && user->mobile) m_mobile->setText(*user->mobile);
    body->addWidget(m_mobile);
    m_address = receiverLines(QStringLiteral("收货地址或其他收货方式"), QStringLiteral("physicalReceiverAddress"));
    body->addWidget(m_address);
    m_remark = receiverLines(QStringLiteral("备注，可选"), QStringLiteral("physicalReceiverRemark"));
    body->addWidget(m_remark);
    // The labels and inputs were created without a parent; joining the dialog's own layout makes
    // them its children, so they are deleted with it.
    column->addLayout(body);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 20, 20, 25);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *cancelButton = StandardDialogButton::cancel([this] { cancel(); });
    cancelButton->setObjectName(QStringLiteral("physicalReceiverCancel"));
    m_cancel = cancelButton;
    buttons->addWidget(cancelButton);
    auto *confirm = StandardDialogButton::confirm([this] { submit(); }, QStringLiteral("确认"));
    confirm->setObjectName(QStringLiteral("physicalReceiverConfirm"));
    m_confirm = confirm;
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    m_name->setFocus(Qt::OtherFocusReason);
}

// Trimming comes before the check, so an address of only spaces and line breaks counts as missing
// and brings up the toast. The remark may stay empty. After the toast m_answered is still false,
// and the user can correct the fields and confirm again.
void PhysicalReceiverDialogContent::submit()
{
    // Keeps a late Enter, after the form was cancelled with empty fields, from raising the toast.
    if (m_answered) return;
    PhysicalReceiver receiver{
        .receiverName = m_name->text().trimmed(),
        .receiverMobile = m_mobile->text().trimmed(),
        .receiverAddress = m_address->toPlainText().trimmed(),
        .receiverRemark = m_remark->toPlainText().trimmed(),
    };
    if (receiver.receiverName.isEmpty() || receiver.receiverMobile.isEmpty() || receiver.receiverAddress.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kMissing)), QStringLiteral("PhysicalReceiverDialog.toast"));
        return;
    }
    answer(std::move(receiver));
}

void PhysicalReceiverDialogContent::cancel()
{
    answer(std::nullopt);
}

// The flag is set before the callback runs, so a call arriving while the dialog closes finds it
// already answered. The callback runs from a local copy, which keeps the callable alive even if
// closing destroys this dialog and m_onResult with it.
void PhysicalReceiverDialogContent::answer(std::optional<PhysicalReceiver> receiver)
{
    if (m_answered) return;
    m_answered = true;
    const Callback callback = m_onResult;
    if (callback) callback(std::move(receiver));
}

void PhysicalReceiverDialogContent::keyPressEvent(QKeyEvent *event)
{
    // Enter in a one-line input confirms; the two-line inputs keep Enter for a new line.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call leaves the event accepted, so Enter does not travel on
        // to a parent widget.
        submit();
        return;
    }
    DialogCard::keyPressEvent(event);
}
