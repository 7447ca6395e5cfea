#include "pages/main/dialogs/main_account_card.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/invite/invite_dialog.h"
#include "utils/theme_util.h"
#include "widget/decoration/decoration_dialog.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QLabel *mainAccountCardLabel(const QString &text, int pixelSize, const QColor &color, QFont::Weight weight = QFont::Normal)
{
    // The nickname is the user's own text.
    return PlainTextLabel::create(text, ThemeUtil::uiFont(pixelSize, weight), color);
}

} // namespace

void MainAccountCard::show(QList<QWidget *> rows)
{
    DialogLayer::show({.builder = [rows](const DialogHandle &) { return new MainAccountCardContent(rows); },
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = QString::fromLatin1(kTag),
                       .clickMaskDismiss = true});
}

MainAccountCardContent::MainAccountCardContent(QList<QWidget *> rows, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainAccountCard"));
    setFixedWidth(MainAccountCard::kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(new UserCenterTopBar(QStringLiteral("个人中心"), [] {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(MainAccountCard::kTag)),
                            QStringLiteral("MainAccountCard.close"));
    }));
    const auto &user = Account::instance().user();
    const QString nick = user ? user->nick.value_or(QString()).trimmed() : QString();
    auto *name = mainAccountCardLabel(nick.isEmpty() ? QStringLiteral("未设置昵称") : nick, 15, ThemeUtil::titleColor(),
                                      QFont::Medium);
    name->setContentsMargins(20, 4, 20, 12);
    column->addWidget(name);
    for (QWidget *row : rows) column->addWidget(row);

    auto *decorationRow = new QWidget;
    auto *line = new QHBoxLayout(decorationRow);
    line->setContentsMargins(20, 8, 20, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(mainAccountCardLabel(QStringLiteral("我的装饰"), 13, ThemeUtil::titleColor(), QFont::Medium));
    texts->addWidget(mainAccountCardLabel(QStringLiteral("头像框 / 徽章 / 气泡"), 12, ThemeUtil::subtitleColor()));
    line->addLayout(texts, 1);
    m_decorations = new UserCenterButton(QStringLiteral("设置"), QSize(56, 28));
    QObject::connect(m_decorations, &QAbstractButton::clicked, this, [] {
        core::spawnDetached([]() -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(MainAccountCard::kTag));
            co_await std::move(closing);
            DecorationDialog(QStringLiteral("avatar_frame")).show();
        }(), QStringLiteral("MainAccountCard.decorations"));
    });
    line->addWidget(m_decorations);
    column->addWidget(decorationRow);

    // "邀请有礼": its place is the user panel; the card carries it until then.
    auto *inviteRow = new QWidget;
    auto *inviteLine = new QHBoxLayout(inviteRow);
    inviteLine->setContentsMargins(20, 8, 20, 8);
    auto *inviteTexts = new QVBoxLayout;
    inviteTexts->setSpacing(2);
    inviteTexts->addWidget(mainAccountCardLabel(QStringLiteral("邀请有礼"), 13, ThemeUtil::titleColor(), QFont::Medium));
    inviteTexts->addWidget(mainAccountCardLabel(QStringLiteral("邀请好友，领取积分奖励"), 12, ThemeUtil::subtitleColor()));
    inviteLine->addLayout(inviteTexts, 1);
    m_invite = new UserCenterButton(QStringLiteral("查看"), QSize(56, 28));
    m_invite->setObjectName(QStringLiteral("mainAccountCardInvite"));
    QObject::connect(m_invite, &QAbstractButton::clicked, this, [] {
        core::spawnDetached([]() -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(MainAccountCard::kTag));
            co_await std::move(closing);
            InviteDialog::show();
        }(), QStringLiteral("MainAccountCard.invite"));
    });
    inviteLine->addWidget(m_invite);
    column->addWidget(inviteRow);
}

void MainAccountCardContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(rect()), DialogCard::kRadius, DialogCard::kRadius);
}
