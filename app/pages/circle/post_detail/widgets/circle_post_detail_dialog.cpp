/*
 * Shows a post's detail as a dialog and keeps it in step with its logic. show() gives DialogLayer
 * a builder for the content widget, whose constructor creates the logic, lays out top bar, body
 * and bottom bar, connects the logic's callbacks and then starts it. When the logic reports a
 * change, apply() reads the state and brings the body, the comments and the bottom bar up to date,
 * in that order, since the comments need the scroll view that the body step sets up. Parts are
 * rebuilt only when what they were built from has changed. The destructor disconnects the
 * callbacks before it disposes of the logic.
 */
#include "pages/circle/post_detail/widgets/circle_post_detail_dialog.h"

#include "core/async.h"
#include "pages/circle/circle_community_dialogs.h"
#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/moderation/circle_post_manage_dialog.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_comments.h"
#include "pages/circle/post_detail/widgets/circle_post_detail_parts.h"
#include "pages/circle/composer/circle_comment_composer.h"
#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/post_detail/circle_post_detail_rules.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/composer/circle_comment_composer_widget.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"
#include "widget/separator_line.h"
#include "widget/ui_animation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Room around the panel for its painted shadow. The outer layout's margins and fitToWindow() must
// both use it, or the panel would not come out at its computed size.
constexpr int kShadowMargin = 24;
const QColor kBrand = QColor::fromRgba(0xFF0099FF);


// The composer's scroll area: as high as the composer, at most `maxHeight`.
class CircleDetailComposerArea : public QScrollArea {
public:
    // A function and not a number, so the limit is worked out again at each fit() and follows the
    // window's height.
    std::function<int()> maxHeight;
    // With a limit of 360 a composer that wants 160 gets 160, and one that wants 520 gets 360 and
    // scrolls. Until both the widget and the limit are set there is nothing to fit.
    void fit()
    {
        if (!widget() || !maxHeight) return;
        setFixedHeight(std::min(widget()->sizeHint().height(), maxHeight()));
    }

protected:
    // Qt posts a LayoutRequest to the composer when its layout needs redoing, for instance as its
    // text grows, and the area then takes the new height. The base class runs first and its answer
    // is returned, so the scroll area's own handling stays as it is.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
        return handled;
    }
};

// Starts the dismissal without waiting for it, so that plain click handlers can use it.
void dismissTag(const QString &tag)
{
    core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("CirclePostDetail.dismiss"));
}

} // namespace

// ---- the dialog ------------------------------------------------------------------------

DialogHandle CirclePostDetailDialog::show(std::shared_ptr<CircleCommunityDialogs> dialogs,
                                          std::shared_ptr<CirclePostDetailActions> actions) const
{
    // The builder works on a copy because it may run when this object is gone: in
    // registerJumpTarget() the dialog is a local variable.
    const CirclePostDetailOptions options = *this;
    return DialogLayer::show({
        .builder = [options, dialogs, actions](const DialogHandle &) -> QWidget * {
            return new CirclePostDetailDialogContent(options, dialogs, actions);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 66), // black at 26 %
        .tag = QString::fromLatin1(CirclePostDetailLogic::kDialogTagPrefix) + QString::number(postId),
        .clickMaskDismiss = true,
    });
}

void CirclePostDetailDialog::registerJumpTarget(std::shared_ptr<CircleCommunityDialogs> dialogs)
{
    // The handler shares ownership of the dialogs object, which therefore lives as long as the
    // handler stays registered.
    AppJumpUtil::setTargetHandler(QString::fromLatin1(kJumpTarget), [dialogs](QVariantMap params) -> QCoro::Task<> {
        const std::optional<qint64> id = AppJumpUtil::circlePostId(params);
        // Jump parameters without a usable post id are dropped and no dialog opens.
        if (!id) co_return;
        CirclePostDetailDialog dialog;
        dialog.postId = *id;
        dialog.show(dialogs);
        co_return;
    });
}

// ---- the content -----------------------------------------------------------------------

struct CirclePostDetailDialogContent::Shown {
    // What the post header was last built from; applyBody() builds it again when one of these
    // differs. The fields are filled by position there, and several neighbours are bools, so a
    // change of order here would swap values without an error.
    std::optional<CirclePostEntity> post;
    QList<qint64> ticked;
    bool voting = false;
    bool supporting = false;
    bool canSupport = false;
    bool author = false;
    bool manager = false;
    bool dark = false;
    // Compares field by field, so a new field takes part without further work.
    bool operator==(const Shown &other) const = default;
};

CirclePostDetailDialogContent::CirclePostDetailDialogContent(CirclePostDetailOptions options,
                                                             std::shared_ptr<CircleCommunityDialogs> dialogs,
                                                             std::shared_ptr<CirclePostDetailActions> actions, QWidget *parent)
    : QWidget(parent)
{
    // The logic must exist before the rows, which keep a weak pointer to it, and before the button
    // handlers below.
    m_logic = CirclePostDetailLogic::create(this, std::move(options), std::move(dialogs), std::move(actions));
    m_rows = std::make_unique<CirclePostDetailCommentRows>(m_logic);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    m_panel = new CircleDialogPanel(8);
    // The shadow is painted below the panel from a cached image (paintEvent): a graphics
    // effect would render and blur the whole panel again on every frame of a spinner.
    m_panel->setGraphicsEffect(nullptr);
    outer->addWidget(m_panel);
    QVBoxLayout *column = circleColumn(m_panel, QMargins(0, 0, 0, 0), 0);

    // Top bar, 54 high.
    auto *topBar = new QWidget;
    topBar->setFixedHeight(54);
    QHBoxLayout *bar = circleRow(topBar, QMargins(20, 0, 14, 0), 6);
    bar->addWidget(circle_detail::label(QStringLiteral("帖子详情"), 17, QFont::DemiBold, ThemeUtil::titleColor()), 1);
    // The handlers take a weak pointer, so a button does not keep the logic alive.
    const std::weak_ptr<CirclePostDetailLogic> weak = m_logic;
    m_manage = new CircleDialogIconButton(QStringLiteral("assets/svgs/circle_detail_admin.svg"), QStringLiteral("社区管理"));
    connect(m_manage, &QAbstractButton::clicked, this, [weak] {
        if (auto l = weak.lock()) circle_detail::showManageDialog(*l);
    });
    m_more = new CircleDialogIconButton(QStringLiteral("assets/svgs/more.svg"), QStringLiteral("更多操作"));
    connect(m_more, &QAbstractButton::clicked, this, [this, weak] {
        if (auto l = weak.lock()) l->openMoreMenu(m_more);
    });
    m_refresh = new CircleDialogIconButton(QStringLiteral("assets/svgs/reference_refresh.svg"), QStringLiteral("刷新"));
    connect(m_refresh, &QAbstractButton::clicked, this, [weak] {
        if (auto l = weak.lock()) l->loadDetail();
    });
    m_close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    connect(m_close, &QAbstractButton::clicked, this, [weak] {
        if (auto l = weak.lock()) l->close();
    });
    for (QAbstractButton *b : {m_manage, m_more, m_refresh, m_close}) bar->addWidget(b);
    column->addWidget(topBar);
    column->addWidget(separatorLine(nullptr));

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the body all the height that the top and bottom bars leave.
    column->addLayout(m_bodyLayout, 1);

    column->addWidget(separatorLine(nullptr));
    m_bottomBar = new QWidget;
    m_bottomLayout = new QVBoxLayout(m_bottomBar);
    m_bottomLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_bottomBar);

    // These callbacks hold a bare pointer to this widget, which is why the destructor has to clear
    // them. They are all set before start(), so the first change the logic reports already reaches
    // the screen.
    m_logic->onChanged = [this] { apply(); };
    // No value while the scroll view is missing or hidden, so the logic can tell "no position"
    // from a position at the top.
    m_logic->scrollOffset = [this]() -> std::optional<double> {
        if (!m_scroll || !m_scroll->isVisible()) return std::nullopt;
        return double(m_scroll->verticalScrollBar()->value());
    };
    m_logic->jumpToOffset = [this](double offset) {
        if (!m_scroll) return;
        // The bar's maximum is right only after the new content has been laid out; without this
        // the jump would be limited by the old height. With a maximum of 600 an offset of 900 ends
        // at 600.
        m_scroll->relayout();
        QScrollBar *bar = m_scroll->verticalScrollBar();
        bar->setValue(int(std::clamp(offset, 0.0, double(bar->maximum()))));
    };
    m_logic->scrollToCommentsHeader = [this] { scrollToCommentsHeader(); };
    // The order of the arguments differs between the two sides: the callback starts with the
    // title, _showConfirmDialog() with the button text. Three of them are strings, so a mix-up
    // would still compile.
    m_logic->confirm = [this](const QString &title, const QString &message, const QString &confirmText, bool danger,
                              std::function<void()> onConfirm) {
        _showConfirmDialog(confirmText, message, std::move(onConfirm), title, danger);
    };
    m_logic->showRedPacketReward = [](qint64 gold) { _showRedPacketRewardDialog(gold); };

    fitToWindow();
    // Draws the state before anything is loaded, so the widgets are there when start() begins to
    // change it.
    apply();
    m_logic->start();
}

CirclePostDetailDialogContent::~CirclePostDetailDialogContent()
{
    // The callbacks go first, so that nothing done below, dispose() included, can call back into a
    // widget that is being destroyed.
    m_logic->onChanged = nullptr;
    m_logic->scrollOffset = nullptr;
    m_logic->jumpToOffset = nullptr;
    m_logic->scrollToCommentsHeader = nullptr;
    m_logic->confirm = nullptr;
    m_logic->showRedPacketReward = nullptr;
    if (m_scrollAnimation) m_scrollAnimation->stop();
    // m_rows is a member and dies before the QWidget base class deletes the child widgets. The
    // scroll view would be left with a pointer to rows that no longer exist.
    if (m_scroll) m_scroll->setRows(nullptr);
    m_logic->dispose();
}

void CirclePostDetailDialogContent::fitToWindow()
{
    const QSize panel = CircleDialogKit::panelSize(920, 100000, 0.86, 0.86);
    // The margin counts on both sides: a panel 920 wide makes this widget 968 wide.
    setFixedSize(panel + QSize(2 * kShadowMargin, 2 * kShadowMargin));
}

void CirclePostDetailDialogContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void CirclePostDetailDialogContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    UiStyle::paintShadow(p, QRectF(m_panel->geometry()), 8, QColor(0, 0, 0, 46), 16, 0, QPointF(0, 0)); // black at 18 %
}

// Finds the post header by its object name. Headers waiting for deletion are still children, which
// is why applyBody() takes their name away.
QWidget *CirclePostDetailDialogContent::header() const
{
    if (!m_scroll || !m_scroll->header()) return nullptr;
    return m_scroll->header()->findChild<QWidget *>(QStringLiteral("circleDetailHeader"));
}

bool CirclePostDetailDialogContent::spinnerShown() const
{
    // The scroll view is ruled out first, so a spinner in the comment header is not mistaken for
    // the loading page.
    if (!m_body || m_body == m_scroll) return false;
    // The ring has no meta-object of its own: told apart by type.
    for (QWidget *child : m_body->findChildren<QWidget *>())
        if (dynamic_cast<CircleSpinner *>(child)) return true;
    return false;
}

QString CirclePostDetailDialogContent::placeholderText() const
{
    // The cast gives null for a missing body, the loading page and the scroll view, and all of
    // these yield no text.
    const auto *empty = dynamic_cast<const EmptyDataPlaceholder *>(m_body);
    return empty ? empty->text() : QString();
}

void CirclePostDetailDialogContent::apply()
{
    const CirclePostDetailState &state = m_logic->state();
    const bool held = state.post.has_value();
    m_manage->setVisible(held && m_logic->isCommunityManager());
    m_more->setVisible(held);
    // The order matters: applyBody() decides whether m_body is the scroll view or a placeholder,
    // and applyComments() acts on that.
    applyBody();
    applyComments();
    applyBottomBar();
    // The manage dialog is a dialog of its own, opened from the top bar, so the change is passed
    // on to it here.
    circle_detail::refreshManageDialog(*m_logic);
}

void CirclePostDetailDialogContent::applyBody()
{
    const CirclePostDetailState &state = m_logic->state();
    if (!state.post) {
        // Forgetting what was shown makes sure the next post gets a new header, even if it equals
        // the last one.
        m_shown.reset();
        const bool loading = state.loadingDetail;
        // True when the right placeholder is already up: the spinner while loading, the text
        // otherwise. Leaving it alone keeps the spinner from starting over at each change.
        const bool same = m_body && m_body != m_scroll && (loading ? spinnerShown() : !placeholderText().isEmpty());
        if (same) return;
        if (m_body && m_body != m_scroll) {
            // deleteLater() acts only once control is back in the event loop, so the old page is
            // hidden now to make way for the new one.
            m_body->hide();
            m_body->deleteLater();
        }
        // Unlike the placeholders the scroll view is only hidden, and is shown again when a post
        // arrives.
        if (m_scroll) m_scroll->hide();
        if (loading) {
            m_body = new QWidget;
            auto *centre = new QVBoxLayout(m_body);
            centre->addStretch(1);
            centre->addWidget(new CircleSpinner(26, kBrand), 0, Qt::AlignHCenter);
            centre->addStretch(1);
        } else {
            m_body = new EmptyDataPlaceholder(QString::fromUtf8(CirclePostDetailLogic::kMissing));
        }
        m_bodyLayout->addWidget(m_body);
        return;
    }
    // Coming from the loading page or the missing text: that page goes, and the scroll view takes
    // its place as m_body.
    if (m_body && m_body != m_scroll) {
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    // Made once, with the first post, and kept for the dialog's life.
    if (!m_scroll) {
        m_scroll = new CirclePostDetailScrollView;
        m_scroll->setRetention(true);
        m_scroll->setRows(m_rows.get());
        // The scroll view's header is this container, with the post header on top and the comment
        // header below it, so the two can be rebuilt independently.
        auto *container = new QWidget;
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        m_scroll->setHeader(container);
        m_bodyLayout->addWidget(m_scroll);
    }
    m_scroll->show();
    m_body = m_scroll;

    Shown shown{state.post,
                state.selectedPollOptionIds,
                state.votingPoll,
                state.supportingAuthor,
                m_logic->canSupportAuthor(),
                m_logic->isAuthorSelf(),
                m_logic->isCommunityManager(),
                ThemeUtil::isDarkMode()};
    // Most changes, such as a comment page arriving, leave these values equal; the header then
    // keeps its widgets and whatever state they hold.
    if (m_shown && *m_shown == shown) return;
    m_shown = std::make_unique<Shown>(std::move(shown));
    QWidget *container = m_scroll->header();
    auto *layout = static_cast<QVBoxLayout *>(container->layout());
    if (QWidget *old = header()) {
        old->hide();
        // The old header stays a child until it is deleted, and header() would still find it by
        // name.
        old->setObjectName(QString());
        old->deleteLater();
    }
    QWidget *built = circle_detail::buildHeader(*m_logic);
    // Index 0 keeps the post header above the comment header, which applyComments() appends at the
    // end.
    layout->insertWidget(0, built);
    // Shown now, not on the next turn of the event loop: the scroll view measures the
    // header in this pass to keep the reader's place.
    built->show();
    ++m_headerBuilds;
}

QWidget *CirclePostDetailDialogContent::commentFooter() const
{
    // Null until the first post has brought the scroll view into being.
    return m_scroll ? m_scroll->footer() : nullptr;
}

void CirclePostDetailDialogContent::applyComments()
{
    if (!m_scroll || m_body != m_scroll) {
        // Without a post on screen the remembered signatures are dropped, so the comment header
        // and footer are both built again when one returns.
        m_commentsHeaderSignature.clear();
        m_commentFooterSignature.clear();
        return;
    }
    const CirclePostDetailState &state = m_logic->state();
    const QString headerSignature = circle_detail::commentsHeaderSignature(*m_logic);
    // Replacing the header only on a new signature keeps its buttons in place through changes that
    // do not concern them.
    if (headerSignature != m_commentsHeaderSignature || !m_commentsHeader) {
        m_commentsHeaderSignature = headerSignature;
        auto *layout = static_cast<QVBoxLayout *>(m_scroll->header()->layout());
        if (m_commentsHeader) {
            m_commentsHeader->hide();
            m_commentsHeader->setObjectName(QString());
            m_commentsHeader->deleteLater();
        }
        m_commentsHeader = circle_detail::commentsHeaderWidget(*m_logic);
        layout->addWidget(m_commentsHeader);
        // Shown at once for the same reason as the post header: configure() at the end of this
        // method needs its real height.
        m_commentsHeader->show();
    }
    const QString footerSignature = circle_detail::commentFooterSignature(*m_logic);
    if (footerSignature != m_commentFooterSignature) {
        m_commentFooterSignature = footerSignature;
        m_scroll->setFooter(circle_detail::commentFooterWidget(*m_logic));
    }
    // Must run before keys() below, which reads the list made here.
    m_rows->update();
    QSet<QString> relocated;
    // The ids are turned into the same form as the row keys, so the scroll view can match them
    // with its rows.
    for (const qint64 id : state.retainExcludedIds) relocated.insert(CirclePostDetailLogic::commentKey(id));
    // Tells one list from another: a new session, sort order, author filter or API makes a
    // different list. The page is left out on purpose of the comparison, so loading more comments
    // still counts as the same list.
    const QVariant identity = QStringLiteral("%1|%2|%3|%4")
                                  .arg(state.sessionGeneration)
                                  .arg(state.commentSortType)
                                  .arg(state.onlyAuthorComments)
                                  .arg(m_logic->useManageApi());
    // Comes last, when header, footer and rows are all in their new form.
    m_scroll->configure(state.commentRetainVersion, identity, m_rows->keys(), relocated);
}

void CirclePostDetailDialogContent::scrollToCommentsHeader()
{
    if (!m_scroll || !m_commentsHeader) return;
    // Positions are read below, so the layout has to be current first.
    m_scroll->relayout();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // mapTo() gives the place relative to what is visible, and adding the bar's value makes it a
    // place in the content. A header 300 below the viewport's top with the bar at 500 lies at 800.
    // In a viewport 600 high, 6 % is 36, so the target is 764 and a little space stays above the
    // header.
    const int top = m_commentsHeader->mapTo(m_scroll->viewport(), QPoint(0, 0)).y() + bar->value();
    const int target = std::clamp(top - int(std::round(m_scroll->viewport()->height() * 0.06)), 0, bar->maximum());
    const int from = bar->value();
    if (target == from) return;
    if (!m_scrollAnimation) m_scrollAnimation = std::make_unique<UiAnimation>(280, this);
    // The same animation object serves all scrolls, so a run still in progress is stopped before
    // it gets a new start and target.
    m_scrollAnimation->stop();
    m_scrollAnimation->setCurve(QEasingCurve(QEasingCurve::OutCubic));
    m_scrollAnimation->setValue(0);
    // Guards against a frame that arrives after the scroll view is gone.
    QPointer<CirclePostDetailScrollView> scroll = m_scroll;
    UiAnimation *animation = m_scrollAnimation.get();
    // Stays set for the length of the run and is taken back by the last frame in the callback
    // below.
    m_scroll->setScrollAnimating(true);
    m_scrollAnimation->onChanged = [scroll, animation, from, target] {
        if (!scroll) return;
        // The eased value sets the position, while the plain progress decides when the run is
        // over. From 200 to 764, an eased value of 0.5 puts the bar at 482.
        const double t = animation->curved();
        scroll->verticalScrollBar()->setValue(int(std::round(from + (target - from) * t)));
        if (animation->value() >= 1.0) scroll->setScrollAnimating(false);
    };
    m_scrollAnimation->forward();
}

// 45 % of the window, kept between 120 and 400: a height of 800 gives 360, 1000 gives 400 and 200
// gives 120. Without a host the window is taken as 800 high.
int CirclePostDetailDialogContent::composerMaxHeight() const
{
    const DialogLayerHost *host = DialogLayer::host();
    const int window = host ? host->height() : 800;
    return std::clamp(int(window * 0.45), 120, 400);
}

void CirclePostDetailDialogContent::applyBottomBar()
{
    const CirclePostDetailState &state = m_logic->state();
    const std::optional<CirclePostEntity> &post = state.post;
    const bool commentable = m_logic->canCreateComment();
    const bool interact = m_logic->canInteract();
    const std::weak_ptr<CirclePostDetailLogic> weak = m_logic;
    const QString notice = commentable ? QString() : CirclePostDetailRules::bottomNoticeText(post);
    // The notice text is part of the mode, so a different reason for not commenting rebuilds the
    // bar as well.
    const QString mode = commentable ? QStringLiteral("composer") : QStringLiteral("notice:") + notice;

    if (mode != m_bottomMode || !m_bottomContent) {
        // The bar is built again only when its kind changes, so the composer keeps its
        // focus, its open panel and its caret across every other change.
        m_bottomMode = mode;
        if (m_bottomContent) {
            m_bottomContent->hide();
            m_bottomContent->deleteLater();
        }
        // Both point into the content that is about to be deleted. They stay null in notice mode,
        // and the test at the end of this method relies on that.
        m_composerArea = nullptr;
        m_composerWidget = nullptr;
        m_bottomContent = new QWidget;
        // The three buttons are children of the old content and go with it, so they are made anew
        // in both modes.
        m_commentButton = new CircleDetailActionButton;
        connect(m_commentButton, &QAbstractButton::clicked, m_commentButton, [weak] {
            if (auto l = weak.lock()) l->scrollToComments();
        });
        m_favoriteButton = new CircleDetailActionButton;
        connect(m_favoriteButton, &QAbstractButton::clicked, m_favoriteButton, [weak] {
            if (auto l = weak.lock()) l->toggleFavorite();
        });
        m_likeButton = new CircleDetailActionButton;
        connect(m_likeButton, &QAbstractButton::clicked, m_likeButton, [weak] {
            if (auto l = weak.lock()) l->toggleLike();
        });
        // Has no parent yet. The composer branch hands it to its column, and the notice branch,
        // which puts the buttons in its own row, has to delete it.
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        if (commentable) {
            m_bottomNotice.clear();
            QVBoxLayout *column = circleColumn(m_bottomContent, QMargins(20, 10, 20, 10), 8);
            auto *area = new CircleDetailComposerArea;
            area->maxHeight = [this] { return composerMaxHeight(); };
            area->setObjectName(QStringLiteral("circleDetailComposerArea"));
            area->setFrameShape(QFrame::NoFrame);
            area->setWidgetResizable(true);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->viewport()->setAutoFillBackground(false);
            // The widget works on the logic's composer and reports back through two callbacks: one
            // sends the comment, the other drops the reply target.
            m_composerWidget = new CircleCommentComposerWidget(
                m_logic->composer(), m_logic->options().postId, std::nullopt,
                [weak] {
                    if (auto l = weak.lock()) l->submitComment();
                },
                [weak] {
                    if (auto l = weak.lock()) l->clearReplyTarget();
                });
            area->setWidget(m_composerWidget);
            // The scroll area paints the composer's background by default: the bar's shows.
            m_composerWidget->setAutoFillBackground(false);
            // The area resizes itself on the composer's LayoutRequest events, which it sees only
            // as an event filter of that widget.
            m_composerWidget->installEventFilter(area);
            m_composerArea = area;
            column->addWidget(area);
            buttons->addStretch(1);
            buttons->addWidget(m_commentButton);
            buttons->addWidget(m_favoriteButton);
            buttons->addWidget(m_likeButton);
            column->addLayout(buttons);
        } else {
            m_bottomNotice = notice;
            m_bottomContent->setFixedHeight(62);
            QHBoxLayout *row = circleRow(m_bottomContent, QMargins(20, 0, 20, 0), 10);
            row->addWidget(circle_detail::softNotice(m_bottomNotice), 0, Qt::AlignVCenter);
            row->addStretch(1);
            row->addWidget(m_commentButton);
            row->addWidget(m_favoriteButton);
            row->addWidget(m_likeButton);
            delete buttons;
        }
        m_bottomLayout->addWidget(m_bottomContent);
    }

    // From here on the code runs at every change, so counts and marks are updated without a
    // rebuild. The comment button is passed true whatever the rights are, since it only scrolls;
    // the other two depend on canInteract().
    m_commentButton->setState(true, QString::fromLatin1(CircleSvgIcon::kComment),
                              CircleStyle::formatCount(post ? post->commentCount.value_or(0) : 0), false, false);
    // Without a post or without the flag this counts as not a favourite; the like mark below works
    // the same way.
    const bool favorited = post && post->favorited.value_or(false);
    m_favoriteButton->setState(interact,
                               QString::fromLatin1(favorited ? CircleSvgIcon::kFavoriteFill : CircleSvgIcon::kFavorite),
                               favorited ? QStringLiteral("已收藏") : QStringLiteral("收藏"), state.favoriteBusy, favorited);
    const bool liked = post && post->liked.value_or(false);
    m_likeButton->setState(interact, QString::fromLatin1(liked ? CircleSvgIcon::kLikeFill : CircleSvgIcon::kLike),
                           CircleStyle::formatCount(post ? post->likeCount.value_or(0) : 0), state.likeBusy, liked);
    if (m_composerWidget) {
        // Stays empty when there is no reply target. A target whose author or nick is missing or
        // blank gets the general word for a user, so the composer still shows that a reply is
        // being written.
        std::optional<QString> nick;
        if (state.replyTarget) {
            const auto &author = state.replyTarget->author;
            nick = author && author->nick && !author->nick->isEmpty() ? *author->nick : QStringLiteral("用户");
        }
        m_composerWidget->setReplyTargetNick(nick);
        // Area and composer are set and cleared together, so the cast is valid whenever there is a
        // composer. The fit comes after the nick because the reply line can change the height the
        // composer wants.
        static_cast<CircleDetailComposerArea *>(m_composerArea)->fit();
    }
}

// ---- the small dialogs -----------------------------------------------------------------

void CirclePostDetailDialogContent::_showConfirmDialog(const QString &confirmText, const QString &message,
                                                       std::function<void()> onConfirm, const QString &title, bool danger)
{
    // Taken when the question opens and tested when it is answered. The handlers below hold copies
    // and no pointer to this widget, so they do not depend on the detail staying open.
    const AccountRequestGuard::Check check = m_logic->accountRequest();
    const QString tag = m_logic->confirmDialogTag();
    // A fading question still takes clicks and Enter: its action runs once.
    const auto answered = std::make_shared<bool>(false);
    const auto confirm = [tag, check, onConfirm, answered] {
        if (*answered) return;
        *answered = true;
        // The question is dismissed first, so it is already on its way out if the action opens
        // another dialog.
        dismissTag(tag);
        // An account change while the question was open drops the action.
        if (check() && onConfirm) onConfirm();
    };
    DialogLayer::show({
        .builder = [confirm, tag, title, message, confirmText, danger, answered](const DialogHandle &) -> QWidget * {
            auto *text = new CircleDetailText(message, circle_detail::font(13.5), 1.55, CircleStyle::secondaryTextColor());
            // Cancelling sets the same flag as confirming, so a confirm that still arrives while
            // the card fades has no effect. The flag is shared through a pointer because the
            // handlers are copied, and all copies must see one value.
            const auto cancel = [tag, answered] {
                *answered = true;
                dismissTag(tag);
            };
            return circle_detail::confirmCard(title, text, confirmText, danger, cancel, confirm);
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

void CirclePostDetailDialogContent::_showRedPacketRewardDialog(qint64 gold)
{
    // Uses nothing of this widget, only the tag and the amount, so the reward can stay up when the
    // detail closes.
    const QString tag = QString::fromLatin1(CirclePostDetailDialog::kRewardTag);
    DialogLayer::show({
        .builder = [tag, gold](const DialogHandle &) -> QWidget * {
            QWidget *card = circle_detail::smallCard([tag] { dismissTag(tag); });
            card->setFixedWidth(320);
            QVBoxLayout *column = circleColumn(card, QMargins(24, 26, 24, 22), 10);
            auto *icon = CircleSvgIcon::squared(QString::fromLatin1(CircleSvgIcon::kRedPacket), 28, Qt::white);
            // Draws the coloured disc behind the icon. It fills its own rect, so it is round only
            // because the size set below is square; the 28 icon in a disc of 56 leaves 14 on all
            // sides.
            struct Round : QWidget {
                using QWidget::QWidget;
                void paintEvent(QPaintEvent *) override
                {
                    QPainter p(this);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(Qt::NoPen);
                    p.setBrush(CirclePostCardModel::redAccent());
                    p.drawEllipse(QRectF(rect()));
                }
            };
            auto *round = new Round;
            round->setFixedSize(56, 56);
            auto *roundLayout = new QVBoxLayout(round);
            roundLayout->setContentsMargins(0, 0, 0, 0);
            roundLayout->addWidget(icon, 0, Qt::AlignCenter);
            column->addWidget(round, 0, Qt::AlignHCenter);
            column->addWidget(circle_detail::label(QStringLiteral("获得积分红包"), 16, QFont::DemiBold, ThemeUtil::titleColor()),
                              0, Qt::AlignHCenter);
            // An amount of 5 reads "+5 积分".
            column->addWidget(circle_detail::label(QStringLiteral("+%1 积分").arg(gold), 28, QFont::Bold,
                                                   CirclePostCardModel::redAccent()),
                              0, Qt::AlignHCenter);
            auto *note = static_cast<QLabel *>(circle_detail::label(QStringLiteral("回复已发布，积分已发放到你的账户。"), 13, QFont::Normal,
                                                                    CircleStyle::secondaryTextColor(), true));
            note->setAlignment(Qt::AlignCenter);
            column->addWidget(note);
            column->addSpacing(6);
            // Closes by tag, like the card's own callback above.
            QAbstractButton *ok = circle_detail::dialogButton(QStringLiteral("知道了"), [tag] { dismissTag(tag); }, true);
            column->addWidget(ok);
            return card;
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 46), // black at 18 %
        .tag = tag,
        .clickMaskDismiss = true,
    });
}
