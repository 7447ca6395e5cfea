/*
 * Shows the community messages in a dialog with three tabs, marks them read one by one or in bulk,
 * and leads from a message to its post or to a detail popup. Pages arrive in applyPage and fill
 * m_messages, while the unread counts come from PersonalReminderController, whose changed signal
 * triggers rebuild. A tap goes through _tapMessage, where the static predicates of
 * CircleMessageDialog choose the destination. Both ways of marking read run through
 * runMessageRead, which reports to the controller before it touches the content. Code that changes
 * m_messages also raises m_revision, from which the row revisions are derived.
 */
#include "pages/circle/messages/circle_message_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/reminder/personal_reminder_controller.h"
#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"
#include "pages/circle/post_detail/logics/circle_post_detail_logic.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_account_binding.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/count_badge.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"
#include "widget/text_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

void messageToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleMessageDialog.toast"));
}

// The position in this list is the tab number used throughout: 0 sends no type filter, while 1 and
// 2 are sent as the type and compared with messageType. Reordering the labels would detach them
// from their contents.
const QStringList kTabLabels{QStringLiteral("全部"), QStringLiteral("互动"), QStringLiteral("系统")};

// Any tab other than 1 and 2 gets the overall count.
int tabUnread(int tab)
{
    const PersonalReminderController &reminder = PersonalReminderController::instance();
    if (tab == 1) return reminder.userUnreadCount();
    if (tab == 2) return reminder.systemUnreadCount();
    return reminder.unreadCount();
}

// ---- parts -----------------------------------------------------------------------------

// A tab chip with its unread badge after the label.
class MessageTabChip : public CircleHoverable<QAbstractButton> {
public:
    // Label, count and selection are fixed for the life of a chip, so applyTabs builds new chips
    // when one of them changes. m_current is set in the initialiser list because labelFont()
    // already depends on it when the width is measured here.
    MessageTabChip(const QString &label, bool current, int count, QWidget *parent = nullptr)
        : CircleHoverable<QAbstractButton>(parent), m_current(current)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
        m_badge = new CountBadge({count, current ? ThemeUtil::titleColor() : ThemeUtil::pageBgColor()}, this);
        // The badge exists even for a count of 0 and is merely hidden, so count() and badge() have
        // an object to ask.
        m_badge->setVisible(count > 0);
        const int text = QFontMetrics(labelFont()).horizontalAdvance(label);
        const int badge = count > 0 ? CountBadge::diameterFor(count) + 6 : 0;
        // The 32 are 16 px of padding on either side. With a 26 px label and a 16 px badge the
        // width is 26 + 22 + 32 = 80; the badge starts at 16 + 26 + 6 = 48 and ends at 64, which
        // leaves the right padding free.
        setFixedWidth(text + badge + 32);
        m_badge->setGeometry(16 + text + 6, (32 - CountBadge::diameterFor(count)) / 2, CountBadge::diameterFor(count),
                             CountBadge::diameterFor(count));
    }
    // isVisibleTo asks whether the badge would show along with the chip, so the count is right
    // even while the dialog itself is not on screen; isVisible would give 0 then.
    int count() const { return m_badge->isVisibleTo(this) ? m_badge->badgeCount() : 0; }
    CountBadge *badge() const { return m_badge; }

protected:
    QFont labelFont() const { return CircleLabels::font(13, m_current ? QFont::DemiBold : QFont::Medium); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? ThemeUtil::titleColor() : (hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor()));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        p.setFont(labelFont());
        p.setPen(m_current ? ThemeUtil::containerColor() : ThemeUtil::titleColor());
        // The rectangle also spans the badge's place. The text keeps clear of it because it is
        // left-aligned and the fixed width was measured with the same font.
        p.drawText(QRect(16, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_current;
    CountBadge *m_badge;
};

// "全部已读" / "标记中".
class MessageTextAction : public CircleHoverable<QAbstractButton> {
public:
    explicit MessageTextAction(QWidget *parent = nullptr) : CircleHoverable<QAbstractButton>(parent) { setFixedHeight(30); }
    // The width follows the label, with 8 px on either side, so the button changes size between
    // its two texts. The font measured here has to stay the one paintEvent draws with, or the text
    // is cut off.
    void setLook(const QString &label, bool enabled)
    {
        setText(label);
        setAccessibleName(label);
        setEnabled(enabled);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFixedWidth(QFontMetrics(CircleLabels::font(12.5, QFont::Medium)).horizontalAdvance(label) + 16);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(CircleLabels::font(12.5, QFont::Medium));
        QColor colour = ThemeUtil::placeholderColor();
        if (isEnabled()) colour = hovered() ? CircleDialogKit::accentBlue() : CircleStyle::secondaryTextColor();
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
};

// The gap belongs to the row: measure() adds it below the card, and painting and hit testing take
// it off again. All three have to use the same value.
constexpr int kRowGap = 10;
constexpr int kRowPadding = 14;
constexpr int kIconSide = 38;

// Actions that lead to the post for every user. An action about a post that is not listed here
// opens it for managers only, see opensPost.
const QSet<QString> &postActions()
{
    static const QSet<QString> actions{
        QStringLiteral("comment_post"), QStringLiteral("reply_comment"), QStringLiteral("comment_support"),
        QStringLiteral("comment_mention"), QStringLiteral("comment_delete"), QStringLiteral("post_like"),
        QStringLiteral("post_mention"), QStringLiteral("post_support"), QStringLiteral("review_pass"),
        QStringLiteral("review_reject"), QStringLiteral("post_mark"), QStringLiteral("post_hide"),
        QStringLiteral("post_restore")};
    return actions;
}

} // namespace

// ---- row ---------------------------------------------------------------------------------

CircleMessageRow::CircleMessageRow(QWidget *parent) : CircleHoverable<QWidget>(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// Takes over everything paintEvent needs, so a row widget can be bound again to another message.
// The previous tap callback is replaced along with the data.
void CircleMessageRow::bind(const CircleMessageEntity &message, bool opensPost, std::function<void()> onTap)
{
    m_message = message;
    m_opensPost = opensPost;
    m_onTap = std::move(onTap);
    // A message without a type counts as type 1, a user message. The same default is used for the
    // icon, for marking read and for the bulk update.
    const bool system = message.messageType.value_or(1) == 2;
    m_colour = system ? CircleDialogKit::orange() : CircleDialogKit::accentBlue();
    m_icon = CircleMessageDialog::iconFor(message);
    setAccessibleName(message.title.value_or(QString()));
    update();
}

QString CircleMessageRow::linkText() const
{
    return m_opensPost ? QStringLiteral("打开相关帖子") : QStringLiteral("点击查看消息详情");
}

void CircleMessageRow::tap()
{
    if (m_onTap) m_onTap();
}

// Adds up the same vertical steps paintEvent draws, so a change to one has to be made in the
// other. Content 40 px high gives 14 + 22 + 4 + 40 + 6 + 18 + 14 + 10 = 128; the 0.5 rounds
// fractional text heights to the nearest pixel.
int CircleMessageRow::measure(const CircleMessageEntity &message, int width)
{
    // This is the room paintEvent computes from the left edge: for a width of 700 both get 700 -
    // 28 - 38 - 12 = 622. A different width here would wrap the text differently and give a wrong
    // height.
    const double textWidth = std::max(0, width - 2 * kRowPadding - kIconSide - 12);
    const TextBlock content(message.content.value_or(QString()), textWidth, {CircleLabels::font(13), 1.45, 3, true});
    return int(kRowPadding + 22 + 4 + content.height() + 6 + 18 + kRowPadding + kRowGap + 0.5);
}

void CircleMessageRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A message without a read flag is shown as unread, with the tinted border and the red dot.
    const bool unread = !m_message.read.value_or(false);
    // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF card = QRectF(0, 0, width(), height() - kRowGap).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = CircleStyle::borderColor();
    if (unread) {
        border = CircleDialogKit::accentBlue();
        border.setAlphaF(0.22);
    }
    p.setPen(QPen(border, 1));
    p.setBrush(hovered() ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    p.drawRoundedRect(card, 8, 8);

    QColor wash = m_colour;
    wash.setAlphaF(0.11);
    const QRectF circle(kRowPadding, kRowPadding, kIconSide, kIconSide);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawEllipse(circle);
    SvgAssetWidget::paint(p, circle, m_icon, 20.0, m_colour);
    if (unread) {
        p.setBrush(CircleDialogKit::red());
        // The dot sits in the top right corner of the icon circle, from x = 44 to 52. It has no
        // outline because the pen was switched off for the circle above.
        p.drawEllipse(QRectF(circle.right() - 8, circle.top(), 8, 8));
    }

    const double left = kRowPadding + kIconSide + 12;
    const double room = std::max(0.0, width() - left - kRowPadding);
    const QFont timeFont = CircleLabels::font(11.5);
    const QString time = CircleTimeUtil::format(m_message.createdAt);
    // The time's width plus 10 px is taken from the title, so a long title ends before the time.
    // Without a time the title gets the whole line.
    const double timeWidth = time.isEmpty() ? 0 : TextBlock::advance(timeFont, time) + 10;
    const TextBlock title(m_message.title.value_or(QString()), std::max(0.0, room - timeWidth),
                          {CircleLabels::font(14.5, QFont::DemiBold), 0, 1, false});
    title.paint(p, QRectF(left, kRowPadding, room - timeWidth, 22), ThemeUtil::titleColor());
    if (!time.isEmpty()) {
        p.setFont(timeFont);
        p.setPen(CircleStyle::mutedTextColor());
        p.drawText(QRectF(left, kRowPadding, room, 22), Qt::AlignRight | Qt::AlignVCenter, time);
    }
    const TextBlock content(m_message.content.value_or(QString()), room, {CircleLabels::font(13), 1.45, 3, true});
    const double contentTop = kRowPadding + 22 + 4;
    content.paint(p, QRectF(left, contentTop, room, content.height()), CircleStyle::secondaryTextColor());
    const double linkTop = contentTop + content.height() + 6;
    p.setFont(m_opensPost ? CircleLabels::font(12.5, QFont::Medium) : CircleLabels::font(12));
    p.setPen(m_opensPost ? CircleDialogKit::accentBlue() : CircleStyle::mutedTextColor());
    p.drawText(QRectF(left, linkTop, room, 18), Qt::AlignLeft | Qt::AlignVCenter, linkText());
}

void CircleMessageRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The gap below the card does not react, and neither does a release after the pointer was
    // dragged off the card.
    if (event->button() == Qt::LeftButton && QRect(0, 0, width(), height() - kRowGap).contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

// ---- dialog ----------------------------------------------------------------------------

CircleMessageDialog::CircleMessageDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, int initialTab,
                                         std::function<void()> onRefresh, TopicCallback onTopicSelected)
    : dialogs(std::move(dialogs)), initialTab(std::clamp(initialTab, 0, 2)), onRefresh(std::move(onRefresh)), onTopicSelected(std::move(onTopicSelected))
{
}

void CircleMessageDialog::show() const
{
    const QString tag = QString::fromLatin1(kTag);
    if (DialogLayer::isShowing(tag)) return;
    // The builder gets its own copy of the parameters, so it does not depend on this object still
    // existing when it runs.
    const CircleMessageDialog params = *this;
    circleShowCentred(tag,
                      [params](const DialogHandle &) -> QWidget * { return new CircleMessageContent(params); },
                      QColor(0, 0, 0, 66)); // black at 26 %
}

// Both parts are required: a message marked as a post but without an id has nothing to open. The
// other predicates test this first, which is why _tapMessage may dereference relatedId after
// opensPost.
bool CircleMessageDialog::concernsPost(const CircleMessageEntity &message)
{
    return message.relatedType.value_or(QString()) == QLatin1String("post") && message.relatedId.has_value();
}

bool CircleMessageDialog::opensPost(const CircleMessageEntity &message, bool manager)
{
    if (!concernsPost(message)) return false;
    const QString action = message.actionType.value_or(QString());
    // Tested before the manager rule, so a mute notice shows its detail popup to managers as well.
    if (action == QLatin1String("user_mute")) return false;
    return postActions().contains(action) || manager;
}

// Covers the comment actions only. A post_like message, for example, opens the post without
// scrolling to the comments.
bool CircleMessageDialog::scrollsToComments(const CircleMessageEntity &message)
{
    if (!concernsPost(message)) return false;
    static const QSet<QString> actions{QStringLiteral("comment_post"), QStringLiteral("reply_comment"),
                                       QStringLiteral("comment_support"), QStringLiteral("comment_mention"),
                                       QStringLiteral("comment_delete")};
    return actions.contains(message.actionType.value_or(QString()));
}

// Names the actions after which the page behind the dialog is refreshed: a removed comment, a
// review result or a changed post state. Likes, mentions and new comments are left out.
// comment_delete also counts for scrollsToComments, so such a tap does both.
bool CircleMessageDialog::refreshesPage(const CircleMessageEntity &message)
{
    if (!concernsPost(message)) return false;
    static const QSet<QString> actions{QStringLiteral("comment_delete"), QStringLiteral("review_pass"),
                                       QStringLiteral("review_reject"), QStringLiteral("post_mark"),
                                       QStringLiteral("post_hide"), QStringLiteral("post_restore")};
    return actions.contains(message.actionType.value_or(QString()));
}

// The action decides first and the message type is the fallback. post_mark and post_mention, for
// example, have no icon of their own and get the bell for type 2 or the chat icon otherwise.
QString CircleMessageDialog::iconFor(const CircleMessageEntity &message)
{
    const QString action = message.actionType.value_or(QString());
    if (action == QLatin1String("post_like") || action == QLatin1String("comment_support"))
        return QString::fromLatin1(CircleSvgIcon::kLike);
    if (action == QLatin1String("post_support")) return QString::fromLatin1(CircleSvgIcon::kRedPacket);
    if (action == QLatin1String("comment_post") || action == QLatin1String("reply_comment"))
        return QString::fromLatin1(CircleSvgIcon::kComment);
    if (action == QLatin1String("review_pass") || action == QLatin1String("post_restore"))
        return QStringLiteral("assets/svgs/circle_check_circle.svg");
    if (action == QLatin1String("review_reject") || action == QLatin1String("post_hide")
        || action == QLatin1String("comment_delete"))
        return QStringLiteral("assets/svgs/circle_detail_error.svg");
    return message.messageType.value_or(1) == 2 ? QStringLiteral("assets/svgs/circle_bell.svg")
                                                : QStringLiteral("assets/svgs/circle_chat.svg");
}

// ---- content ---------------------------------------------------------------------------

namespace {

CirclePagedListDialog::Params messageListParams()
{
    auto params = CirclePagedListDialog::Params::titled(
        CircleDialogKit::panelSize(760, 680, 0.86, 0.86), QStringLiteral("assets/svgs/circle_mail.svg"),
        QStringLiteral("互动消息"), QMargins(18, 12, 12, 0), QStringLiteral("暂无消息"),
        QString::fromLatin1(CircleMessageDialog::kTag), QStringLiteral("CircleMessageDialog"));
    params.frame.titleSize = 17;
    params.frame.makeTall();
    params.body = CirclePagedListDialog::Body::retained;
    params.spinnerSize = 26;
    params.stateMargins = QMargins(0, 0, 0, 12);
    params.rowsStayWhileLoading = true;
    params.footer.loadingHeight = 46;
    params.footer.moreHeight = 46;
    params.footer.endHeight = 0;
    params.loadMoreDistance = CircleMessageDialog::kLoadMoreDistance;
    params.inclusiveDistance = false;
    return params;
}

} // namespace

// The initial tab is read from m_params, since the parameter has been moved from by then. The
// read-all button and the tab row have to exist before the final rebuild(), which fills both.
CircleMessageContent::CircleMessageContent(CircleMessageDialog params, QWidget *parent)
    : CirclePagedListDialog(messageListParams(), parent), m_params(std::move(params)), m_tab(m_params.initialTab)
{
    auto *readAll = new MessageTextAction;
    connect(readAll, &QAbstractButton::clicked, this, [this] { _readAll(); });
    m_readAll = readAll;
    frame().buttons->insertWidget(0, readAll);

    // The tabs sit between the top bar and the list.
    auto *tabBar = new QWidget;
    tabBar->setFixedHeight(50);
    m_tabRow = new QHBoxLayout(tabBar);
    m_tabRow->setContentsMargins(18, 0, 18, 0);
    m_tabRow->setSpacing(8);
    // The separator goes in right after the tab bar, at the next index, so it ends up between the
    // tabs and the list.
    frame().column->insertWidget(2, tabBar);
    frame().column->insertWidget(3, separatorLine(nullptr));
    attachRows(this);

    const QPointer<CircleMessageContent> self(this);
    m_binding = circleAccountBinding(this, self, &CircleMessageContent::onAccountInvalidated,
                                     &CircleMessageContent::onAccountRefresh, &CircleMessageContent::rebuild);
    // The controller is shared by the whole program and can change its counts from elsewhere; the
    // rebuild brings the tab badges and the read-all button in line.
    m_reminderConnection = connect(&PersonalReminderController::instance(), &PersonalReminderController::changed, this,
                                   [this] { rebuild(); });
    _loadUnreadCounts(false);
    _loadMessages(true);
    rebuild();
}

CircleMessageContent::~CircleMessageContent()
{
    // The controller outlives this dialog, so its signal is cut before the members that rebuild()
    // uses are gone. The rows are detached because the base class is destroyed after this part,
    // when the row methods here can no longer be called.
    disconnect(m_reminderConnection);
    attachRows(nullptr);
}

// Unlike the first load and the account refresh, this passes force for the counts.
void CircleMessageContent::refreshList()
{
    _loadUnreadCounts(true);
    _loadMessages(true);
}

// Without a user or a role the answer is false, so the narrower rules of opensPost apply.
bool CircleMessageContent::isManager() const
{
    const auto &user = Account::instance().user();
    return user && user->communityRole.value_or(QString()) == QLatin1String("1");
}

void CircleMessageContent::_loadUnreadCounts(bool force)
{
    QCoro::Task<bool> refreshing = PersonalReminderController::instance().refreshMessages(force);
    // Wraps the Task<bool> in a task without a result for spawnDetached. The inner task is passed
    // as a parameter, not captured, because a coroutine keeps its parameters in its own frame
    // while the lambda object is gone when this method returns.
    auto run = [](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); };
    core::spawnDetached(run(std::move(refreshing)), QStringLiteral("CircleMessageDialog.counts"));
}

void CircleMessageContent::_loadMessages(bool reset)
{
    if (!Account::instance().isLogin()) return;
    core::Json query{{"pageSize", CircleMessageDialog::kPageSize}};
    // The "全部" tab leaves the type out, so the request is not narrowed; tab 2 sends type=2.
    if (m_tab > 0) query["type"] = m_tab;
    loadPage(reset, API::getCircleMessageList(), query);
}

void CircleMessageContent::applyPage(const ResponseEntity &reply)
{
    circleTakePage(reply, m_messages, [](const CircleMessageEntity &m) { return m.id; }, paging(),
                   QStringLiteral("社区消息列表"));
    // Raised before finishPage so that rowRevision already gives new values when the page is
    // shown.
    ++m_revision;
    finishPage();
}

// A click on the current tab does nothing. Otherwise the chips are redrawn before the request
// starts, so the selection is visible while the new list is loading.
void CircleMessageContent::selectTab(int tab)
{
    if (tab == m_tab || tab < 0 || tab > 2) return;
    m_tab = tab;
    rebuild();
    _loadMessages(true);
}

// Changes the data only; the caller follows with rebuild(). An id that is no longer in the list
// changes no message.
void CircleMessageContent::setRead(qint64 id)
{
    for (CircleMessageEntity &message : m_messages)
        if (message.id == id) message.read = true;
    ++m_revision;
}

void CircleMessageContent::_tapMessage(const CircleMessageEntity &message)
{
    _markMessageRead(message);
    // onRefresh is foreign code and may close this dialog, so the pointer is tested after the call
    // and before any member is used again.
    const QPointer<CircleMessageContent> self(this);
    if (CircleMessageDialog::refreshesPage(message) && m_params.onRefresh) m_params.onRefresh();
    if (!self) return;
    if (!CircleMessageDialog::opensPost(message, isManager())) {
        _showMessageDetail(message);
        return;
    }
    CirclePostDetailOptions options;
    options.postId = *message.relatedId;
    options.onFeedRefresh = m_params.onRefresh;
    options.onRefresh = m_params.onRefresh;
    options.onTopicSelected = [self](const CircleTopicEntity &topic) {
        if (self) self->_handleTopicSelected(topic);
    };
    options.scrollToComments = CircleMessageDialog::scrollsToComments(message);
    options.openInManageMode = isManager();
    // A given openPost takes over the opening completely; otherwise the post dialog is shown from
    // here with the same options.
    if (m_params.openPost) {
        m_params.openPost(options);
        return;
    }
    CirclePostDetailDialog dialog;
    // The cast limits the assignment to the options part that the dialog inherits.
    static_cast<CirclePostDetailOptions &>(dialog) = options;
    dialog.show(m_params.dialogs);
}

namespace {

// What one request needs after this call stack is gone. id counts for a single message, tab for a
// bulk run, and all chooses between the two.
struct MessageReadRun {
    QPointer<CircleMessageContent> content;
    AccountRequestGuard::Check check;
    std::shared_ptr<MessageReadOperation> operation;
    int tab = 0;
    qint64 id = 0;
    bool all = false;
};

} // namespace

// Sends the request, reports the outcome to the controller and only then hands the reply to apply.
// The parameters are taken by value, so they live in the coroutine frame while the request is
// running.
static QCoro::Task<> runMessageRead(MessageReadRun run, std::function<void(const ResponseEntity &)> apply)
{
    // The controller stays strong: it hears the outcome even when the dialog has closed.
    const std::shared_ptr<PersonalReminderController> reminder = PersonalReminderController::instancePtr();
    std::optional<ResponseEntity> reply;
    std::exception_ptr error;
    try {
        if (run.all) {
            core::Json query = nullptr;
            if (run.tab > 0) query = core::Json{{"type", run.tab}};
            QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::readAllCircleMessage(), query);
            reply = co_await std::move(sending);
        } else {
            QCoro::Task<std::optional<ResponseEntity>> sending = circleSend(API::readCircleMessage(run.id));
            reply = co_await std::move(sending);
        }
    } catch (...) {
        // The exception is kept because co_await is not allowed inside a catch handler, and the
        // controller has to hear of the failure before the error travels on.
        error = std::current_exception();
    }
    // Reached on every outcome, so an operation that was begun is also finished. An exception or a
    // missing reply leaves reply empty and is reported as a failure.
    QCoro::Task<bool> finishing = reminder->finishMessageRead(run.operation, reply && reply->status == 200);
    co_await std::move(finishing);
    if (error) std::rethrow_exception(error);
    // The apply callbacks use their content pointer without testing it and rely on this line.
    // Nothing suspends between the test and the call, so no other await may be put between them.
    if (!reply || !run.content || !run.check()) co_return;
    apply(*reply);
}

void CircleMessageContent::_markMessageRead(const CircleMessageEntity &message)
{
    // Nothing is sent for a message already read, nor for one without an id, which the request
    // could not name.
    if (message.read.value_or(false) || !message.id) return;
    const int type = message.messageType.value_or(1) == 2 ? MessageReadOperation::systemMessages
                                                          : MessageReadOperation::userMessages;
    auto operation = PersonalReminderController::instance().beginMessageRead(type, false, QString::number(*message.id));
    // Without an operation from the controller no request is sent.
    if (!operation) return;
    const qint64 id = *message.id;
    const QPointer<CircleMessageContent> self(this);
    // Only the id is captured, because the list may have been loaded anew before the reply
    // arrives; setRead then looks the message up again.
    std::function<void(const ResponseEntity &)> apply = [self, id](const ResponseEntity &reply) {
        if (reply.status == 200) {
            self->setRead(id);
            self->rebuild();
        } else {
            messageToast(circleReplyText(reply));
        }
    };
    core::spawnDetached(runMessageRead({self, m_binding->accountRequest(), operation, 0, id, false}, std::move(apply)),
                        QStringLiteral("CircleMessageDialog.read"));
}

void CircleMessageContent::_readAll()
{
    // The same condition greys out the button in rebuild(). It is repeated here so that a second
    // run cannot start while one is marked as running.
    if (m_markingAll || PersonalReminderController::instance().unreadCount() < 1) return;
    auto operation = PersonalReminderController::instance().beginMessageRead(m_tab, true);
    if (!operation) return;
    const AccountRequestGuard::Check check = m_binding->accountRequest();
    m_markingAll = true;
    rebuild();
    // The tab is remembered because the user may switch while the request runs. The reply applies
    // to the tab it was sent for: sent from tab 2, it leaves messages of type 1 unread.
    const int tab = m_tab;
    const QPointer<CircleMessageContent> self(this);
    std::function<void(const ResponseEntity &)> apply = [self, tab](const ResponseEntity &reply) {
        self->m_markingAll = false;
        if (reply.status == 200) {
            for (CircleMessageEntity &message : self->m_messages)
                if (tab == 0 || message.messageType.value_or(1) == tab) message.read = true;
            ++self->m_revision;
            messageToast(QString::fromUtf8(CircleMessageDialog::kAllRead));
        } else {
            messageToast(circleReplyText(reply));
        }
        self->rebuild();
    };
    core::spawnDetached(runMessageRead({self, check, operation, tab, 0, true}, std::move(apply)),
                        QStringLiteral("CircleMessageDialog.readAll"));
}

void CircleMessageContent::_handleTopicSelected(const CircleTopicEntity &topic)
{
    // Copied first, since dismissing the dialog may destroy this object and m_params with it.
    // After the dismissal only the local copy is used.
    const CircleMessageDialog::TopicCallback onTopic = m_params.onTopicSelected;
    const QString tag = QString::fromLatin1(CircleMessageDialog::kTag);
    if (DialogLayer::isShowing(tag))
        core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleMessageDialog.topic"));
    if (onTopic) onTopic(topic);
}

void CircleMessageContent::_showMessageDetail(const CircleMessageEntity &message)
{
    // The id in the tag keeps the popups of different messages apart. Messages without an id share
    // the tag ending in 0.
    const QString tag = QString::fromLatin1(CircleMessageDialog::kDetailTagPrefix) + QString::number(message.id.value_or(0));
    // The dereference is reached only for a title that is not empty, which also means that it
    // exists.
    const QString title = message.title.value_or(QString()).isEmpty() ? QStringLiteral("消息详情") : *message.title;
    const QString createdAt = message.createdAt.value_or(QString());
    const QString time = createdAt.isEmpty() ? QString() : CircleTimeUtil::format(createdAt);
    const QString content = message.content.value_or(QString());
    // The builder captures plain strings and not the message or this object, so the popup does not
    // depend on the list behind it.
    circleShowCentred(tag, [tag, title, time, content](const DialogHandle &) -> QWidget * {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("circle_message_detail"));
            const QSize size = CircleDialogKit::panelSize(430, 360, 0.82, 0.76);
            box->setFixedWidth(size.width());
            // The width is fixed but the height is only capped, so a short message gets a small
            // box and a long one scrolls.
            box->setMaximumHeight(size.height());
            QVBoxLayout *column = circlePanelColumn(box, 8, QMargins(18, 12, 10, 16), 8);
            auto *head = new QHBoxLayout;
            const QFont titleFont = CircleLabels::font(16, QFont::DemiBold);
            auto *heading = PlainTextLabel::create(title, titleFont, ThemeUtil::titleColor());
            heading->setObjectName(QStringLiteral("title"));
            heading->setWordWrap(true);
            // Room for two lines of the title; anything beyond is cut off, so the head cannot push
            // the content out.
            heading->setMaximumHeight(QFontMetrics(titleFont).lineSpacing() * 2 + 2);
            head->addWidget(heading, 1);
            auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), 30);
            QObject::connect(close, &QAbstractButton::clicked, close, [tag] {
                core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CircleMessageDialog.detail"));
            });
            head->addWidget(close, 0, Qt::AlignTop);
            column->addLayout(head);
            if (!time.isEmpty()) {
                auto *when = PlainTextLabel::create(time, CircleLabels::font(12), CircleStyle::mutedTextColor());
                when->setObjectName(QStringLiteral("time"));
                column->addWidget(when);
            }
            QScrollArea *scroll = circleClearScroll();
            auto *text = PlainTextLabel::create(content, CircleLabels::font(14), ThemeUtil::titleColor());
            text->setObjectName(QStringLiteral("content"));
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            scroll->setWidget(text);
            // Has to come after setWidget, which turns the background filling on.
            text->setAutoFillBackground(false); // the popup's panel shows through
            column->addWidget(scroll, 1);
            return box;
        }, QColor(0, 0, 0, 46)); // black at 18 %
}

void CircleMessageContent::onAccountRefresh()
{
    if (!Account::instance().isLogin()) return;
    _loadUnreadCounts(false);
    _loadMessages(true);
}

// Drops what belongs to the previous account: the loader is invalidated first, then the messages
// and the paging state are cleared.
void CircleMessageContent::onAccountInvalidated()
{
    loader().invalidate();
    m_messages.clear();
    paging().clear();
    // Reset here because a reply dropped by the account check in runMessageRead does not reach the
    // callback that clears the flag.
    m_markingAll = false;
    ++m_revision;
}

// ---- view ------------------------------------------------------------------------------

void CircleMessageContent::applyTabs()
{
    // Sums up what the chips show: tab 1 in light mode with counts 5, 3 and 2 gives "10|5|3|2".
    // The theme is part of it because the badge colours are set when a chip is built.
    QString signature = QString::number(m_tab) + QString::number(ThemeUtil::isDarkMode());
    for (int tab = 0; tab < 3; ++tab) signature += QLatin1Char('|') + QString::number(tabUnread(tab));
    // rebuild() runs on every change of the counts or the list. Stopping here keeps the existing
    // chips, and with them their hover state, when nothing they show has changed.
    if (signature == m_tabSignature) return;
    m_tabSignature = signature;
    circleClearLayout(m_tabRow);
    m_tabChips.clear();
    for (int tab = 0; tab < 3; ++tab) {
        auto *chip = new MessageTabChip(kTabLabels[tab], tab == m_tab, tabUnread(tab));
        connect(chip, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        m_tabRow->addWidget(chip);
        m_tabChips << chip;
    }
    m_tabRow->addStretch(1);
}

// Common end of the state changes: it brings the tabs, the read-all button and the list in line
// with the members. Calling it once too often does no harm to the tabs, which compare their
// signature first.
void CircleMessageContent::rebuild()
{
    applyTabs();
    static_cast<MessageTextAction *>(m_readAll)
        ->setLook(m_markingAll ? QStringLiteral("标记中") : QStringLiteral("全部已读"),
                  !m_markingAll && PersonalReminderController::instance().unreadCount() >= 1);
    rebuildBody();
}

int CircleMessageContent::rowCount() const
{
    return int(m_messages.size());
}

// A message without an id has no key. value() gives an empty message for a row out of range, which
// ends the same way.
std::optional<QString> CircleMessageContent::rowKey(int row) const
{
    const auto &id = m_messages.value(row).id;
    return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
}

qint64 CircleMessageContent::rowRevision(int row) const
{
    // Doubling leaves the lowest bit for the read flag: at revision 3 a row gives 6 unread and 7
    // read, and revision 4 starts at 8. So two different states of a row do not share a number.
    return m_revision * 2 + (m_messages.value(row).read.value_or(false) ? 1 : 0);
}

QWidget *CircleMessageContent::createRow(const QString &)
{
    return new CircleMessageRow;
}

void CircleMessageContent::bindRow(QWidget *widget, int row)
{
    const CircleMessageEntity message = m_messages.value(row);
    const QPointer<CircleMessageContent> self(this);
    // The row keeps its own copy of the message, so a tap acts on what was bound even if the list
    // has moved since. The manager role is read at binding time for the link text and again in
    // _tapMessage for the tap itself.
    static_cast<CircleMessageRow *>(widget)->bind(message, CircleMessageDialog::opensPost(message, isManager()), [self, message] {
        if (self) self->_tapMessage(message);
    });
}

int CircleMessageContent::measureRow(int row, int width)
{
    return CircleMessageRow::measure(m_messages.value(row), width);
}

QWidget *CircleMessageContent::rowWidget(int row) const
{
    return list()->rowWidget(row);
}

// Reads the labels and badge texts back from the chips and not from the controller, so it gives
// what is really shown. A hidden badge counts as 0.
QList<QPair<QString, QString>> CircleMessageContent::tabs() const
{
    QList<QPair<QString, QString>> shown;
    for (QWidget *w : m_tabChips) {
        auto *chip = static_cast<MessageTabChip *>(w);
        shown.append({chip->text(), CountBadge::textFor(chip->count())});
    }
    return shown;
}
