#include "pages/account/manage/edit_account_dialog.h"

#include "core/async.h"
#include "pages/account/devices/edit_device_dialog.h"
#include "pages/account/identity/change_mobile_verify_method_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/settings_list_item_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString editAccountTag()
{
    return QString::fromLatin1(EditAccountDialog::kTag);
}

QCoro::Task<> closeEditAccount()
{
    QCoro::Task<> closing = DialogLayer::dismiss(editAccountTag());
    co_await closing;
}

// The thin line between the login rows and the external accounts.
class EditAccountSeparator : public QWidget {
public:
    EditAccountSeparator()
    {
        setObjectName(QStringLiteral("editAccountSeparator"));
        setFixedHeight(1);
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeUtil::containerSeparatorColor());
    }
};

} // namespace

DialogHandle EditAccountDialog::show()
{
    if (DialogLayer::isShowing(editAccountTag())) return DialogLayer::find(editAccountTag());
    const std::shared_ptr<EditAccountLogic> logic = EditAccountLogic::create();
    logic->setOpeners({
        .close = [] { return closeEditAccount(); },
        .verifyForMobileChange = [] { ChangeMobileVerifyMethodDialog{.purpose = QStringLiteral("mobile-change")}.show(); },
        .bindMobile = [] { ResetMobileDialog{.params = {.bind = true}}.show(); },
        .verifyForPassword = [] { SmsVerifyDialog{.purpose = SmsVerifyLogic::resetPassword, .useChangeTicket = false}.show(); },
        .manageDevices = [] { EditDeviceDialog{}.show(); },
        .verifyForDeletion = [] { SmsVerifyDialog{.purpose = SmsVerifyLogic::deleteAccount, .useChangeTicket = false}.show(); },
        .verifyDeletionWithoutMobile = [] { ChangeMobileVerifyMethodDialog{.purpose = QStringLiteral("delete")}.show(); },
        .webviewRequired = [] { AccountFormRequests::showWebviewRequired(); },
        .confirmUnbind =
            [](QString text, std::function<void()> onConfirm) {
                CustomAlertDialog{
                    .title = QStringLiteral("温馨提示"),
                    .content = std::move(text),
                    .cancelText = QStringLiteral("取消"),
                    .confirmText = QStringLiteral("解除"),
                    .onConfirm = std::move(onConfirm),
                    .clickMaskDismiss = false,
                    .tag = QString::fromLatin1(EditAccountLogic::kUnbindTag),
                }
                    .show();
            },
    });
    return DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new EditAccountPanel(logic); },
        .maskColor = QColor(0, 0, 0, 64),
        .tag = editAccountTag(),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
}

EditAccountPanel::EditAccountPanel(std::shared_ptr<EditAccountLogic> logic, QWidget *parent)
    : DialogCard(kMaxWidth, parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("editAccountPanel"));
    const double limit = PcScreenUtil::instance().dialogMaxHeight();
    if (limit > 0) setMaximumHeight(int(limit) + shadowMargin() * 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(shadowMargin(), shadowMargin(), shadowMargin(), shadowMargin());
    layout->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addStretch();
    m_close = new DialogCloseButton(kCloseSize, [] {
        core::spawnDetached(closeEditAccount(), QStringLiteral("EditAccountDialog.close"));
    }, kRadius);
    m_close->setObjectName(QStringLiteral("editAccountClose"));
    top->addWidget(m_close);
    layout->addLayout(top);

    auto *title = SettingsListItemWidget::themedLabel(QStringLiteral("账号管理"), 18, &ThemeUtil::titleColor, QFont::Medium);
    title->setObjectName(QStringLiteral("editAccountTitle"));
    title->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title->setContentsMargins(kSideMargin, 0, kSideMargin, 10);
    layout->addWidget(title);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("editAccountScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(body);
    m_rowsLayout->setContentsMargins(kSideMargin, 0, kSideMargin, 20);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(body);
    // Setting the widget turns its background filling on; the rows lie on the card.
    body->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(scroll, 1);

    const QPointer<EditAccountPanel> self(this);
    m_logic->setOnChanged([self] {
        if (self) self->rebuild();
    });
    rebuild();
    m_logic->open();
}

EditAccountPanel::~EditAccountPanel()
{
    m_logic->setOnChanged({});
}

SettingsListItemWidget *EditAccountPanel::row(const QString &title) const
{
    for (SettingsListItemWidget *row : m_rows)
        if (row->title() == title) return row;
    return nullptr;
}

void EditAccountPanel::rebuild()
{
    for (QWidget *widget : std::as_const(m_built)) {
        m_rowsLayout->removeWidget(widget);
        widget->deleteLater();
        widget->hide();
    }
    m_built.clear();
    m_rows.clear();
    const std::weak_ptr<EditAccountLogic> weak = m_logic;
    for (const EditAccountLogic::RowState &state : m_logic->rows()) {
        const EditAccountLogic::Row which = state.row;
        auto *row = new SettingsListItemWidget({
            .title = state.title,
            .subtitle = state.value,
            .buttonText = state.action,
            .onTap = [weak, which] {
                if (const auto l = weak.lock()) l->onAction(which);
            },
            .height = 54,
            .titleWidth = 80,
        });
        m_rowsLayout->addWidget(row);
        m_built << row;
        m_rows << row;
        if (which == EditAccountLogic::Row::devices) {
            auto *line = new EditAccountSeparator;
            m_rowsLayout->addWidget(line);
            m_built << line;
        }
    }
    m_rowsLayout->addStretch();
    // The stretch is rebuilt with the rows.
    for (int i = m_rowsLayout->count() - 2; i >= 0; --i)
        if (m_rowsLayout->itemAt(i)->spacerItem()) delete m_rowsLayout->takeAt(i);
}
