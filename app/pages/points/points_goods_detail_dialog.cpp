/*
 * Shows one product in a dialog and hands back, as an awaited bool, whether the user pressed the
 * exchange button. show() copies the parameters, gives the layer a builder that lays out header,
 * scrolling body and price bar, and then waits on a completer. The action button answers true and
 * the dismissal callback answers false, so closing without a choice ends the wait too. The text
 * helpers derive name, note and button label from the same fields and hold no state.
 */
#include "pages/points/points_goods_detail_dialog.h"

#include "core/async.h"
#include "pages/points/points_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

// A name of nothing but blanks counts as missing. Another name is returned as it stands, with its
// outer blanks.
QString PointsGoodsDetailDialog::nameText() const
{
    const QString name = goods.goodsName.value_or(QString());
    return name.trimmed().isEmpty() ? QStringLiteral("未命名商品") : name;
}

// An empty result means no note, and show() then adds no label for it. A running exchange goes
// before the product's own reason, since it explains the block for the moment.
QString PointsGoodsDetailDialog::noteText() const
{
    if (exchangeable) return {};
    if (exchanging) return QStringLiteral("有商品正在兑换，请稍候");
    const QString reason = goods.disabledReason.value_or(QString());
    return reason.trimmed().isEmpty() ? QStringLiteral("暂不可兑换") : reason;
}

// Tests exchanging first, so "处理中" wins over both other labels; noteText() starts with
// exchangeable instead.
QString PointsGoodsDetailDialog::buttonText() const
{
    if (exchanging) return QStringLiteral("处理中");
    return exchangeable ? QStringLiteral("兑换") : QStringLiteral("暂不可兑");
}

QCoro::Task<bool> PointsGoodsDetailDialog::show() const
{
    // The builder works on this copy, so it does not depend on the object show() was called on. It
    // is also a snapshot: fields changed after opening do not reach the dialog.
    const PointsGoodsDetailDialog params = *this;
    core::Completer<bool> answer;
    const QString tag = QString::fromLatin1(kTag);
    DialogLayer::show(
        {.builder =
             [params, answer, tag](const DialogHandle &) -> QWidget * {
                 auto *card = new DialogCard(kWidth);
                 card->setObjectName(QStringLiteral("pointsGoodsDetailDialog"));
                 AccessibleInfo::setLabel(card, QStringLiteral("商品详情"));
                 const QSize window = PcScreenUtil::instance().windowSize();
                 // Leaves 48 px of a narrow window free, 24 on each side of the centred card. An
                 // unknown width of 0 sets no limit.
                 if (window.width() > 0) card->setMaxCardWidth(std::min(kWidth, window.width() - 48));
                 // An upper limit, not a fixed height, so a short description can give a smaller
                 // card. A window 800 high allows 600, one of 1000 stops at 620.
                 const int maxHeight = window.height() > 0 ? std::min(int(window.height() * 0.75), 620) : 620;
                 card->setMaximumHeight(maxHeight + 2 * DialogCard::shadowMargin());
                 auto *column = new QVBoxLayout(card);
                 column->setSpacing(0);
                 auto *header = new QHBoxLayout;
                 header->setContentsMargins(24, 0, 0, 0);
                 header->addWidget(pointsLabel(QStringLiteral("商品详情"), 16, QFont::Medium, ThemeUtil::titleColor()));
                 header->addStretch(1);
                 // Dismisses by tag, so this dialog is the one addressed even if another lies
                 // above it. The header has no top or right margin, which puts the button into the
                 // corner.
                 auto *close = new DialogCloseButton(34, [tag] {
                     core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("PointsGoodsDetail.close"));
                 }, DialogCard::kRadius);
                 close->setObjectName(QStringLiteral("pointsGoodsDetailClose"));
                 AccessibleInfo::setLabel(close, QStringLiteral("关闭商品详情"));
                 header->addWidget(close, 0, Qt::AlignTop);
                 column->addLayout(header);

                 // Only this part goes into the scroll area. Header, price and button lie outside
                 // it, so they stay in view when a long description scrolls.
                 auto *body = new QWidget;
                 auto *bodyColumn = new QVBoxLayout(body);
                 bodyColumn->setContentsMargins(24, 8, 24, 8);
                 bodyColumn->setSpacing(10);
                 auto *top = new QHBoxLayout;
                 top->setSpacing(14);
                 top->addWidget(new PointsGoodsPicture(params.goods));
                 auto *name = pointsLabel(params.nameText(), 16, QFont::Medium, ThemeUtil::titleColor());
                 name->setObjectName(QStringLiteral("pointsGoodsDetailName"));
                 name->setWordWrap(true);
                 top->addWidget(name, 1);
                 bodyColumn->addLayout(top);
                 bodyColumn->addWidget(pointsLabel(QStringLiteral("商品简介"), 13, QFont::Medium, ThemeUtil::subtitleColor()));
                 auto *description = pointsLabel(params.description.isEmpty() ? QStringLiteral("暂无商品简介") : params.description,
                                                 13, QFont::Normal, ThemeUtil::titleColor());
                 description->setObjectName(QStringLiteral("pointsGoodsDetailDescription"));
                 description->setWordWrap(true);
                 bodyColumn->addWidget(description);
                 if (!params.noteText().isEmpty()) {
                     auto *note = pointsLabel(params.noteText(), 12, QFont::Normal, ThemeUtil::warningColor());
                     note->setObjectName(QStringLiteral("pointsGoodsDetailNote"));
                     note->setWordWrap(true);
                     bodyColumn->addWidget(note);
                 }
                 bodyColumn->addStretch(1);
                 column->addWidget(pointsScrollArea(body), 1);

                 auto *rule = new QWidget;
                 rule->setFixedHeight(1);
                 rule->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
                 column->addWidget(rule);
                 auto *bottom = new QHBoxLayout;
                 bottom->setContentsMargins(24, 14, 24, 20);
                 bottom->setSpacing(4);
                 auto *price = pointsLabel(QString::number(params.goods.priceGold.value_or(0)), 24, QFont::Bold, ThemeUtil::titleColor());
                 price->setObjectName(QStringLiteral("pointsGoodsDetailPrice"));
                 // Aligned on the baseline because the 24 and 12 point texts would not share a
                 // line if centred.
                 bottom->addWidget(price, 0, Qt::AlignBaseline);
                 bottom->addWidget(pointsLabel(QStringLiteral(" 积分"), 12, QFont::Normal, ThemeUtil::subtitleColor()), 0,
                                   Qt::AlignBaseline);
                 bottom->addStretch(1);
                 auto *action = new DesktopDialogActionButton(
                     {.label = params.buttonText(),
                      .onPressed = [answer, tag]() mutable {
                          // The answer has to be set before the dismissal starts, because
                          // onDismiss calls complete(false) on the same answer. In the reverse
                          // order a press could come back as a refusal.
                          answer.complete(true);
                          core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("PointsGoodsDetail.exchange"));
                      },
                      .style = DesktopDialogActionStyle::primary});
                 // With the button disabled, no press can answer true, which leaves the
                 // dismissal's false as the result.
                 action->setEnabled(params.exchangeable);
                 action->setObjectName(QStringLiteral("pointsGoodsDetailAction"));
                 bottom->addWidget(action);
                 column->addLayout(bottom);
                 return card;
             },
         .alignment = Qt::AlignCenter,
         .maskColor = ThemeUtil::nestedDialogMaskColor(),
         .tag = tag,
         .clickMaskDismiss = true,
         .onDismiss = [answer]() mutable { answer.complete(false); }});
    // Waits here until one of the callbacks completes its copy of answer, so the copies must share
    // one result. Nothing of this object is read after the wait.
    const bool wanted = co_await answer;
    co_return wanted;
}
