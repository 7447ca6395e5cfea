// Supporting the author on screen: the "支持作者" module of the detail body and the
// support dialog with its preset chips and the custom amount.

#include "pages/circle/post_detail/widgets/circle_post_detail_support.h"

#include "core/async.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Upper bound on the avatar widgets built for one post, however long its supporter list is.
constexpr int kMaxSupporterAvatars = 36;

} // namespace

// ---- the module ------------------------------------------------------------------------

QWidget *circle_detail::supportAuthorWidget(CirclePostDetailLogic &logic, const CirclePostEntity &post)
{
    // The state is read while the module is built. Nothing in this function updates the button or
    // the counters afterwards, so a change shows once the module is built again.
    const CirclePostDetailState &s = logic.state();
    // The click handlers hold the logic weakly: a widget that outlives it does nothing on a click
    // instead of reaching a dead object. This needs a logic owned by a shared_ptr, otherwise the
    // weak pointer is empty from the start.
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    auto *body = new QWidget;
    QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 0, 0), 0);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    QWidget *counters = label(QStringLiteral("%1人支持 · 累计%2积分")
                                  .arg(post.supportUserCount.value_or(0))
                                  .arg(post.supportCount.value_or(0)),
                              13.5, QFont::Normal, CircleStyle::secondaryTextColor(), true);
    counters->setObjectName(QStringLiteral("circleDetailSupportCounters"));
    row->addWidget(counters, 1);
    // Clickable only when the logic allows support and no earlier support is still running. The
    // caption changes for the second case alone.
    auto *support = new CircleDetailMiniButton(QStringLiteral("assets/svgs/circle_gift.svg"),
                                               s.supportingAuthor ? QStringLiteral("处理中") : QStringLiteral("支持"),
                                               logic.canSupportAuthor() && !s.supportingAuthor, [weak] {
                                                   if (auto l = weak.lock()) circle_detail::showSupportAuthorDialog(*l);
                                               });
    support->setObjectName(QStringLiteral("circleDetailSupportButton"));
    row->addWidget(support, 0, Qt::AlignVCenter);
    column->addLayout(row);

    if (!post.supporterList.isEmpty()) {
        column->addSpacing(12);
        auto *avatars = new CircleDetailWrap(7, 7);
        avatars->setObjectName(QStringLiteral("circleDetailSupporters"));
        // With 50 supporters 36 avatars are built, with 10 all 10. The counters above still give
        // the full number.
        const qsizetype shown = std::min<qsizetype>(kMaxSupporterAvatars, post.supporterList.size());
        for (qsizetype i = 0; i < shown; ++i) {
            const CircleSupporterEntity &supporter = post.supporterList[i];
            // Stays empty for a supporter without a user or a user id. The avatar is added all the
            // same, just with no profile to open.
            std::function<void()> onTap;
            if (supporter.user && supporter.user->id) {
                // Copied out because the handler runs long after this call, when the post
                // reference may no longer be valid.
                const qint64 userId = *supporter.user->id;
                onTap = [weak, userId] {
                    if (auto l = weak.lock()) l->openUserProfile(userId);
                };
            }
            avatars->add(new CircleAuthorAvatar(supporter.user, 28, std::move(onTap)));
        }
        column->addWidget(avatars);
    }
    // Goes by the counter and not by the list above, so the button can appear even when the post
    // carries no supporters. A missing counter counts as 0 and hides it.
    if (post.supportUserCount.value_or(0) > 0) {
        column->addSpacing(10);
        auto *list = new CircleDetailMiniButton(QStringLiteral("assets/svgs/circle_people.svg"), QStringLiteral("查看支持者"),
                                                post.id.has_value(), [weak] {
                                                    if (auto l = weak.lock()) l->showSupporterList();
                                                });
        list->setObjectName(QStringLiteral("circleDetailSupporterList"));
        column->addWidget(list, 0, Qt::AlignLeft);
    }
    return moduleWidget(body, QStringLiteral("支持作者"), QColor::fromRgba(0xFF0099FF), QStringLiteral("assets/svgs/circle_support.svg"));
}

// ---- the dialog ------------------------------------------------------------------------

CircleSupportGoldChip::CircleSupportGoldChip(qint64 amount, bool selected, QWidget *parent)
    : CircleHoverButton(parent), m_amount(amount), m_selected(selected)
{
    // The text is also what paintChip() draws, so the amount is formatted once here.
    setText(QString::number(amount));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFixedSize(68, 34);
}

void CircleSupportGoldChip::setSelected(bool selected)
{
    // update() only schedules a repaint, so switching all chips in a loop costs no immediate
    // painting.
    m_selected = selected;
    update();
}

void CircleSupportGoldChip::paintEvent(QPaintEvent *)
{
    // Radius 17 is half of the 34 px height, which gives fully rounded ends.
    circle_detail::paintChip(*this, m_selected, hovered(), 17);
}

const QList<qint64> &CircleSupportAuthorPanel::presets()
{
    // Built on first use and kept for the whole run, so the returned reference stays valid. The
    // panel's starting amount, 10, has to be in this list for a chip to be lit when the dialog
    // opens.
    static const QList<qint64> amounts{1, 2, 5, 10, 50, 100, 500, 1000};
    return amounts;
}

// Blank text means the preset. "25" gives 25 and "0" gives 0, while "99999999999999999999"
// overflows and gives 0 too. Falling back to the preset there would send an amount the user did
// not type; 0 is refused by confirm().
qint64 CircleSupportAuthorPanel::amountOf(const QString &custom, qint64 selected)
{
    const QString trimmed = custom.trimmed();
    if (trimmed.isEmpty()) return selected;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? value : 0;
}

CircleSupportAuthorPanel::CircleSupportAuthorPanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag)
    : CircleDialogPanel(12), m_logic(std::move(logic)), m_tag(std::move(tag))
{
    setFixedWidth(390);
    QVBoxLayout *column = circleColumn(this, QMargins(22, 20, 22, 18), 14);
    column->addWidget(circle_detail::label(QStringLiteral("支持作者"), 16, QFont::DemiBold, ThemeUtil::titleColor()));
    auto *chips = new CircleDetailWrap(8, 8);
    for (const qint64 amount : presets()) {
        auto *chip = new CircleSupportGoldChip(amount, false);
        // The amount is captured by value, since the loop variable is gone by the time of a click.
        connect(chip, &QAbstractButton::clicked, this, [this, amount] { pick(amount); });
        chips->add(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("其他数额，最少1积分"));
    // Minus signs and decimal points cannot be typed, but the length is open, so amountOf() still
    // has to deal with overflow. The pattern accepts an empty field on purpose: QLineEdit emits
    // returnPressed only for acceptable input, and Enter must also work with just a preset chosen.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_field));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    m_field->setFixedHeight(40);
    m_field->setFont(circle_detail::font(13.5));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 10px; "
                                          "background: %2; color: %3; }")
                               .arg(CircleStyle::borderColor().name(QColor::HexArgb), ThemeUtil::pageBgColor().name(),
                                    ThemeUtil::titleColor().name()));
    // Fires for typing and for the clear() in pick() alike, so the chips follow the field either
    // way.
    connect(m_field, &QLineEdit::textChanged, this, [this] { applySelection(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { confirm(); });
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = circle_detail::dialogButton(QStringLiteral("取消"), [this] { close(); });
    const auto locked = m_logic.lock();
    // A logic that is already gone counts as not busy. The caption is chosen once, when the panel
    // is built.
    const bool busy = locked && locked->state().supportingAuthor;
    m_confirm = circle_detail::dialogButton(busy ? QStringLiteral("处理中") : QStringLiteral("确认支持"),
                                                             [this] { confirm(); }, true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // Lets the panel itself take keyboard focus, so Enter reaches keyPressEvent() after a click
    // beside the field.
    setFocusPolicy(Qt::StrongFocus);
    // The chips were all created unselected; this first pass lights the default one.
    applySelection();
}

void CircleSupportAuthorPanel::pick(qint64 amount)
{
    // Set before clear(), whose textChanged signal already runs applySelection() with this value.
    // The explicit call below covers a field that was empty, where clear() emits nothing.
    m_selected = amount;
    m_field->clear();
    applySelection();
}

// Text in the field turns every chip off, even when it equals a preset: typing 50 does not light
// the 50 chip. m_selected is kept, so emptying the field lights the earlier choice again.
void CircleSupportAuthorPanel::applySelection()
{
    const bool custom = !m_field->text().trimmed().isEmpty();
    for (CircleSupportGoldChip *chip : std::as_const(m_chips)) chip->setSelected(!custom && chip->amount() == m_selected);
}

void CircleSupportAuthorPanel::close()
{
    core::spawnDetached(DialogLayer::dismiss(m_tag), QStringLiteral("CircleSupportAuthor.close"));
}

void CircleSupportAuthorPanel::confirm()
{
    // Set only after the amount has passed the check below, so a refused amount leaves the panel
    // usable for another try.
    if (m_confirmed) return;
    const qint64 amount = amountOf(m_field->text(), m_selected);
    if (amount <= 0) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("支持积分最少1")), QStringLiteral("CircleSupportAuthor.toast"));
        return;
    }
    // The outcome shows in the detail, not here.
    m_confirmed = true;
    // Amount and logic are held in locals from here on, so the last step does not depend on the
    // panel's members once closing has begun.
    const std::weak_ptr<CirclePostDetailLogic> weak = m_logic;
    close();
    if (auto logic = weak.lock()) logic->supportAuthor(amount);
}

void CircleSupportAuthorPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    // Other keys keep the behaviour of the base panel.
    CircleDialogPanel::keyPressEvent(event);
}

void CircleSupportAuthorPanel::showEvent(QShowEvent *event)
{
    CircleDialogPanel::showEvent(event);
    // The field gets the focus as the dialog appears, so an amount can be typed without a click
    // first.
    m_field->setFocus(Qt::OtherFocusReason);
}

void circle_detail::showSupportAuthorDialog(CirclePostDetailLogic &logic)
{
    // The same tag goes to the dialog layer and into the panel, whose close() dismisses by it. If
    // the two differed, the panel could not close its own dialog.
    const QString tag = logic.supportDialogTag();
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    DialogLayer::show({
        .builder = [weak, tag](const DialogHandle &) -> QWidget * { return new CircleSupportAuthorPanel(weak, tag); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}
