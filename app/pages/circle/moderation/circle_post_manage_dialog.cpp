/*
 * Draws two moderation dialogs for one post: a scrolling list of action tiles, and a small form
 * that mutes the author with a reason. Tiles are built from the post held by the shared logic
 * object, and a tap only calls back into that logic. When its state changes, `refreshManageDialog`
 * finds the open panel by tag, and the panel rebuilds its list if a compact signature of the state
 * differs. Both panels hold the logic weakly, so a dialog that outlasts it shows or does nothing
 * more with it. Dialogs open and close by the tags the logic supplies.
 */
#include "pages/circle/moderation/circle_post_manage_dialog.h"

#include "core/async.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QColor kManageBlue = QColor::fromRgba(0xFF0099FF);
constexpr int kManageWidth = 470;
constexpr double kManageHeightShare = 0.78;

// Serves both dialogs, as the mute panel closes through it too. The dismissal runs detached, so
// callers go on at once without waiting for the dialog to be gone.
void dismissManageTag(const QString &tag)
{
    core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CirclePostManage.dismiss"));
}

// A flag absent from the post counts as off. The signature and the tiles both read flags through
// here, so a change from absent to false causes no rebuild.
bool manageFlag(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

} // namespace

// ---- a tile ----------------------------------------------------------------------------------

CircleManageActionTile::CircleManageActionTile(Params params, QWidget *parent) : CircleHoverButton(parent), m_params(std::move(params))
{
    setText(m_params.title);
    // The text is painted by hand, so the subtitle reaches assistive tools only through this name,
    // e.g. "关闭评论 关闭后现有评论保留".
    setAccessibleName(m_params.title + QLatin1Char(' ') + m_params.subtitle);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(62);
    // Tab can reach the tile but a click does not focus it. `paintEvent` gives a focused tile the
    // hover background, which would otherwise linger after a mouse click.
    setFocusPolicy(Qt::TabFocus);
}

// Active wins over danger. The tiles built in `rebuild` never set both.
QColor CircleManageActionTile::foreground() const
{
    if (m_params.active) return kManageBlue;
    if (m_params.danger) return UiStyle::redAccentColor();
    return ThemeUtil::titleColor();
}

void CircleManageActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = CircleStyle::borderColor();
    if (m_params.active) {
        border = kManageBlue;
        border.setAlphaF(0.24);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(hovered() || hasFocus() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    // The half-pixel inset centres the 1 px pen inside the widget, so the border stays crisp and
    // its outer edge is not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QColor fg = foreground();
    const QRectF icon(16, (height() - 20) / 2.0, 20, 20);
    if (!m_params.asset.isEmpty()) SvgAssetWidget::paint(p, icon, m_params.asset, icon.width(), fg);
    // `QRectF::right()` is x plus width, so the icon ends at 36 and the text starts at 50. An
    // active tile stops its text at width - 40, 6 px short of the check mark that starts at width
    // - 34.
    const double left = icon.right() + 14;
    const double right = m_params.active ? width() - 40 : width() - 16;
    // Clamped because an active tile narrower than 90 px would give a negative width.
    const double room = std::max(0.0, right - left);
    const TextBlock title(m_params.title, room, {circle_detail::font(14, QFont::DemiBold), 0, 1, false});
    const TextBlock subtitle(m_params.subtitle, room, {circle_detail::font(12), 0, 1, false});
    // Title, a 4 px gap and subtitle are centred as one block. With text heights of 20 and 17 in a
    // 62 px tile, the total is 41, the title starts at 10.5 and the subtitle at 34.5.
    const double total = title.height() + 4 + subtitle.height();
    const double top = (height() - total) / 2;
    title.paint(p, QRectF(left, top, room, title.height()), fg);
    subtitle.paint(p, QRectF(left, top + title.height() + 4, room, subtitle.height()), CircleStyle::mutedTextColor());
    if (m_params.active)
        SvgAssetWidget::paint(p, QRectF(width() - 34, (height() - 18) / 2.0, 18, 18), QStringLiteral("assets/svgs/check_mark.svg"), 18,
                              kManageBlue);
}

// ---- the manage dialog ---------------------------------------------------------------------------

CirclePostManagePanel::CirclePostManagePanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag)
    : CircleDialogPanel(12), m_logic(std::move(logic)), m_tag(std::move(tag))
{
    // Only the width of this result is used, so the height arguments are placeholders. `fitHeight`
    // sets the real height once the tiles exist.
    setFixedWidth(CircleDialogKit::panelSize(kManageWidth, 1, 0.94, 1).width());
    QVBoxLayout *column = circleColumn(this, QMargins(20, 16, 14, 16), 12);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(circle_detail::label(QStringLiteral("社区管理"), 16, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    m_close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    // The handler keeps its own copy of the tag and so needs nothing from the panel.
    const QString closing = m_tag;
    connect(m_close, &QAbstractButton::clicked, this, [closing] { dismissManageTag(closing); });
    header->addWidget(m_close);
    column->addLayout(header);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Must come last: `rebuild` fills `m_scroll` and ends in `fitHeight`, which reads the layout,
    // the scroll area and the close button.
    rebuild();
}

// Finds a tile by its exact current title, or returns null. Toggles change title with state, so
// "关闭评论" is no longer found once comments are closed and the list is rebuilt. The pointer is good
// only until the next rebuild.
CircleManageActionTile *CirclePostManagePanel::tile(const QString &title) const
{
    for (CircleManageActionTile *t : m_tiles)
        if (t->params().title == title) return t;
    return nullptr;
}

// Condenses what the tiles depend on: status, seven flags in the listed order, busy, and own post.
// For status S with only `top` set, idle, on the user's own post, it gives "S|0100000-a". Without
// logic or post it is empty. Any further state that `rebuild` starts to read must be added here,
// or `refresh` will miss its changes.
QString CirclePostManagePanel::signature() const
{
    const auto logic = m_logic.lock();
    if (!logic || !logic->state().post) return {};
    const CirclePostEntity &post = *logic->state().post;
    QString key = post.status.value_or(QString()) + QLatin1Char('|');
    for (const std::optional<bool> &flag :
         {post.commentClosed, post.top, post.bottom, post.feedSelfOnly, post.essence, post.announcement, post.activity})
        key += manageFlag(flag) ? QLatin1Char('1') : QLatin1Char('0');
    key += logic->state().actionBusy ? QLatin1Char('b') : QLatin1Char('-');
    key += logic->isAuthorSelf() ? QLatin1Char('a') : QLatin1Char('-');
    return key;
}

// Skipping the rebuild when nothing visible changed also keeps the scroll position, hover and
// focus of the present tiles.
void CirclePostManagePanel::refresh()
{
    if (signature() != m_signature) rebuild();
}

void CirclePostManagePanel::rebuild()
{
    // Recorded before building, so the next `refresh` compares against the state these tiles show.
    // The tile list is emptied here too, as its pointers belong to the body about to be discarded.
    m_signature = signature();
    m_tiles.clear();
    m_busyShown = false;
    // The tapped tile may still be on the stack: the old list goes later.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        // `takeWidget` hands the body over to this code, which must therefore delete it. Leaving
        // it in place would not do, because `setWidget` deletes the previous widget immediately.
        old->deleteLater();
    }
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 6, 0), 8);
    const auto logic = m_logic.lock();
    if (logic && logic->state().post) {
        const CirclePostEntity &post = *logic->state().post;
        const std::weak_ptr<CirclePostDetailLogic> weak = m_logic;
        const auto add = [&](const QString &asset, const QString &title, const QString &subtitle, bool active, bool danger,
                             std::function<void(CirclePostDetailLogic &)> onTap) {
            auto *tile = new CircleManageActionTile({asset, title, subtitle, active, danger});
            // The lock keeps the logic alive for the length of the call. If the logic is already
            // gone, the tap does nothing.
            connect(tile, &QAbstractButton::clicked, tile, [weak, onTap] {
                if (auto l = weak.lock()) onTap(*l);
            });
            column->addWidget(tile);
            m_tiles.append(tile);
        };
        const QString status = post.status.value_or(QString());
        if (status == QLatin1String(CirclePostEntity::kStatusPublished)) {
            // The tile captures the state it was drawn with and asks for the opposite, so a tap
            // requests what its title says even if the post has changed meanwhile.
            const bool closed = manageFlag(post.commentClosed);
            add(closed ? QStringLiteral("assets/svgs/circle_menu_forum.svg") : QStringLiteral("assets/svgs/circle_menu_comments_off.svg"),
                closed ? QStringLiteral("开启评论") : QStringLiteral("关闭评论"),
                closed ? QStringLiteral("允许继续新增评论和回复") : QStringLiteral("关闭后现有评论保留"), closed, false,
                [closed](CirclePostDetailLogic &l) { l.confirmToggleCommentClosed(!closed); });
            // One toggle for a mark. With `top` off, the tile reads "设为社区置顶" and a tap calls
            // `confirmMarkPost("top", true, label)`; with it on, the tile is active, reads
            // "取消社区置顶" and passes false.
            const auto addMark = [&](const QString &markType, const QString &asset, const std::optional<bool> &field,
                                     const QString &offTitle, const QString &onTitle, const QString &subtitle) {
                const bool on = manageFlag(field);
                const QString label = CirclePostDetailLogic::markLabel(markType);
                add(asset, on ? onTitle : offTitle, subtitle, on, false,
                    [markType, on, label](CirclePostDetailLogic &l) { l.confirmMarkPost(markType, !on, label); });
            };
            addMark(QStringLiteral("top"), QStringLiteral("assets/svgs/circle_menu_pin.svg"), post.top, QStringLiteral("设为社区置顶"),
                    QStringLiteral("取消社区置顶"), QStringLiteral("社区置顶和沉底互斥"));
            addMark(QStringLiteral("bottom"), QStringLiteral("assets/svgs/arrow_bottom.svg"), post.bottom, QStringLiteral("设为沉底"),
                    QStringLiteral("取消沉底"), QStringLiteral("沉底和社区置顶互斥"));
            const bool limited = manageFlag(post.feedSelfOnly);
            // Unlike the other toggles, this one passes no target value: the logic works out the
            // direction itself.
            add(limited ? QStringLiteral("assets/svgs/eye_close.svg") : QStringLiteral("assets/svgs/eye_open.svg"),
                limited ? QStringLiteral("恢复社区列表曝光") : QStringLiteral("限制曝光"),
                limited ? QStringLiteral("当前仅作者会在社区首页列表刷到") : QStringLiteral("不影响搜索、话题、个人主页和直达详情"), limited,
                false, [](CirclePostDetailLogic &l) { l.confirmToggleFeedVisibility(); });
            addMark(QStringLiteral("essence"), QStringLiteral("assets/svgs/learning_star.svg"), post.essence, QStringLiteral("设为精华"),
                    QStringLiteral("取消精华"), QStringLiteral("用于标记高质量内容"));
            addMark(QStringLiteral("announcement"), QStringLiteral("assets/svgs/circle_campaign.svg"), post.announcement,
                    QStringLiteral("设为公告"), QStringLiteral("取消公告"), QStringLiteral("展示在社区置顶"));
            addMark(QStringLiteral("activity"), QStringLiteral("assets/svgs/circle_event.svg"), post.activity, QStringLiteral("设为活动"),
                    QStringLiteral("取消活动"), QStringLiteral("展示为活动帖子"));
            add(QStringLiteral("assets/svgs/circle_detail_hidden.svg"), QStringLiteral("隐藏帖子"), QStringLiteral("隐藏后用户端不可见"), false,
                true, [](CirclePostDetailLogic &l) { l.confirmUpdatePostStatus(4); });
            // Managers are not offered to mute themselves, which is why the signature includes
            // `isAuthorSelf`.
            if (!logic->isAuthorSelf())
                add(QStringLiteral("assets/svgs/learning_volume_off.svg"), QStringLiteral("禁言作者"), QStringLiteral("默认禁言 1 天，可填写原因"),
                    false, true, [](CirclePostDetailLogic &l) { circle_detail::showMuteAuthorDialog(l); });
        }
        if (status == QLatin1String(CirclePostEntity::kStatusHidden))
            add(QStringLiteral("assets/svgs/eye_open.svg"), QStringLiteral("恢复展示"), QStringLiteral("恢复后用户端可见"), false, false,
                [](CirclePostDetailLogic &l) { l.confirmUpdatePostStatus(2); });
        // Outside the status checks, so a post whose status is missing or is neither published nor
        // hidden still gets this one tile.
        add(QStringLiteral("assets/svgs/circle_menu_delete.svg"), QStringLiteral("删除帖子"), QStringLiteral("删除后不再展示，不能继续互动"),
            false, true, [](CirclePostDetailLogic &l) { l.confirmDeletePost(); });
        if (logic->state().actionBusy) {
            auto *busy = new QWidget;
            busy->setObjectName(QStringLiteral("circleManageBusy"));
            QHBoxLayout *row = circleRow(busy, QMargins(4, 4, 0, 0), 8);
            row->addWidget(new CircleSpinner(16, CircleStyle::secondaryTextColor()));
            row->addWidget(circle_detail::label(QStringLiteral("处理中"), 13, QFont::Normal, CircleStyle::secondaryTextColor()), 1);
            column->addWidget(busy);
            m_busyShown = true;
        }
    }
    column->addStretch(1);
    m_scroll->setWidget(body);
    // Needs the finished body in place, since the height comes from its size hint.
    fitHeight();
}

// Fits the panel to its content up to a height limit; beyond that the list scrolls. `chrome` is
// the margins, the one gap and the header, taken as the close button's height. With a limit of 500
// and chrome of 80, content of 700 gives a list of 420 and a panel of 500, while content of 200
// gives 200 and 280. The list keeps at least one tile's 62 px, but the panel itself still stops at
// the limit.
void CirclePostManagePanel::fitHeight()
{
    const QSize window = CircleDialogKit::panelSize(100000, 100000, 1, kManageHeightShare);
    QWidget *body = m_scroll->widget();
    const int content = body ? body->sizeHint().height() : 0;
    const QMargins margins = layout()->contentsMargins();
    const int chrome = margins.top() + margins.bottom() + layout()->spacing() + m_close->sizeHint().height();
    m_scroll->setFixedHeight(std::max(62, std::min(content, window.height() - chrome)));
    setFixedHeight(std::min(window.height(), chrome + m_scroll->height()));
}

void circle_detail::showManageDialog(CirclePostDetailLogic &logic)
{
    // Rights are checked as the dialog opens; `refreshManageDialog` checks them again while it
    // stays open.
    if (!logic.state().post || !logic.isCommunityManager()) return;
    const QString tag = logic.manageDialogTag();
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    DialogLayer::show({
        .builder = [weak, tag](const DialogHandle &) -> QWidget * { return new CirclePostManagePanel(weak, tag); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

void circle_detail::refreshManageDialog(CirclePostDetailLogic &logic)
{
    const DialogHandle open = DialogLayer::find(logic.manageDialogTag());
    // The cast gives null when there is no content or it is some other widget, so calling this
    // with no manage dialog open is harmless.
    auto *panel = dynamic_cast<CirclePostManagePanel *>(open.content());
    if (!panel || !open.isOpen()) return;
    // Another account (or none) took over: its tiles are not this user's to offer.
    if (!logic.isCommunityManager()) {
        open.close();
        return;
    }
    panel->refresh();
}

// ---- the mute dialog ------------------------------------------------------------------------------

CirclePostMutePanel::CirclePostMutePanel(std::weak_ptr<CirclePostDetailLogic> logic, QString tag)
    : CircleDialogPanel(12), m_logic(std::move(logic)), m_tag(std::move(tag))
{
    setFixedWidth(390);
    QVBoxLayout *column = circleColumn(this, QMargins(22, 20, 22, 18), 14);
    column->addWidget(circle_detail::label(QStringLiteral("禁言作者 1 天"), 16, QFont::DemiBold, ThemeUtil::titleColor()));
    m_field = new QTextEdit;
    m_field->setAcceptRichText(false);
    m_field->setPlainText(QString::fromUtf8(CirclePostDetailLogic::kMuteReasonPrefill));
    m_field->setPlaceholderText(QStringLiteral("填写禁言原因"));
    m_field->setFixedHeight(88);
    m_field->setFont(circle_detail::font(13.5));
    // The border is written as #AARRGGBB to keep its alpha, which plain `name()` would drop. The
    // colours are read once, when the panel is built.
    m_field->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid %1; border-radius: 8px; padding: 6px 8px; "
                                          "background: %2; color: %3; }")
                               .arg(CircleStyle::borderColor().name(QColor::HexArgb), ThemeUtil::pageBgColor().name(),
                                    ThemeUtil::titleColor().name()));
    // Key presses must be seen before the editor handles them, or Enter would insert a line break.
    m_field->installEventFilter(this);
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    const QString tagCopy = m_tag;
    m_cancel = circle_detail::dialogButton(QStringLiteral("取消"), [tagCopy] { dismissManageTag(tagCopy); });
    m_confirm = circle_detail::dialogButton(QStringLiteral("禁言"), [this] { confirm(); }, true, true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
}

// Reason and logic are copied to locals before the dismissal, so nothing after it touches the
// panel. A reason of only spaces or line breaks is trimmed and passed on as an empty string.
void CirclePostMutePanel::confirm()
{
    const QString reason = m_field->toPlainText().trimmed();
    const std::weak_ptr<CirclePostDetailLogic> weak = m_logic;
    dismissManageTag(m_tag);
    if (auto logic = weak.lock()) logic->muteAuthor(reason);
}

bool CirclePostMutePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter mutes; Shift+Enter starts a new line of the reason.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Covers the main and the keypad Enter. Only Shift is tested, so Ctrl+Enter mutes as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            confirm();
            // Consumes the key, so the editor adds no line break.
            return true;
        }
    }
    return CircleDialogPanel::eventFilter(watched, event);
}

void CirclePostMutePanel::showEvent(QShowEvent *event)
{
    CircleDialogPanel::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // `setPlainText` leaves the cursor at the start; moving it to the end lets typing continue the
    // prefilled reason.
    m_field->moveCursor(QTextCursor::End);
}

void circle_detail::showMuteAuthorDialog(CirclePostDetailLogic &logic)
{
    if (!logic.state().post) return;
    const QString tag = logic.muteDialogTag();
    // The builder captures the logic weakly, so an open dialog does not keep it alive.
    const std::weak_ptr<CirclePostDetailLogic> weak = logic.weak_from_this();
    DialogLayer::show({
        .builder = [weak, tag](const DialogHandle &) -> QWidget * { return new CirclePostMutePanel(weak, tag); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}
