/*
 * Builds a fixed-width card and shows it in a dialog layer: a top bar, the nickname, the caller's
 * rows, and a row with two buttons. The tag ties it together, because show() opens the card under
 * it and the top bar and both buttons dismiss it by the same tag. The buttons start detached tasks
 * that wait for the card to close before they open what comes next. Those tasks hold no pointer to
 * the card, which may be gone by then.
 */
#include "pages/main/dialogs/main_account_card.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/account_form_hooks.h"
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
    // Copying the list copies pointers, not widgets. The card that is built takes the rows as its
    // children, so one set of rows serves one card.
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
    // No user, no nickname and a nickname of nothing but spaces all become an empty string, which
    // shows the placeholder below.
    const QString nick = user ? user->nick.value_or(QString()).trimmed() : QString();
    auto *name = mainAccountCardLabel(nick.isEmpty() ? QStringLiteral("未设置昵称") : nick, 15, ThemeUtil::titleColor(),
                                      QFont::Medium);
    name->setContentsMargins(20, 4, 20, 12);
    column->addWidget(name);
    // Adding a row to the layout makes it a child of the card, which deletes it along with itself.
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
        // The lambda object dies at the end of this statement while its coroutine runs on. It must
        // therefore capture nothing: captures live in the lambda, not in the coroutine's frame.
        core::spawnDetached([]() -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(MainAccountCard::kTag));
            co_await std::move(closing);
            DecorationDialog(QStringLiteral("avatar_frame")).show();
        }(), QStringLiteral("MainAccountCard.decorations"));
    });
    line->addWidget(m_decorations);
    // The profile editor, until the user panel carries its own entry.
    auto *editProfile = new UserCenterButton(QStringLiteral("编辑资料"), QSize(72, 28));
    editProfile->setObjectName(QStringLiteral("mainAccountEditProfile"));
    QObject::connect(editProfile, &QAbstractButton::clicked, this, [] {
        core::spawnDetached([]() -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(MainAccountCard::kTag));
            co_await closing;
            // Read after the card has closed. With no hook set, the button does no more than close
            // the card.
            if (const auto &open = AccountFormHooks::instance().openEditUser) open();
        }(), QStringLiteral("MainAccountCard.editProfile"));
    });
    line->addWidget(editProfile);
    column->addWidget(decorationRow);
}

void MainAccountCardContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The widget draws its own background, so the rounded corners need smoothing here.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(QRectF(rect()), DialogCard::kRadius, DialogCard::kRadius);
}
