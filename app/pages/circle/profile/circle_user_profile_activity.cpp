// The activity side of a community profile: the tab chips with the feed's filter menu,
// the list of post cards or comment cards on the shared sliver list, and its footer.

#include "pages/circle/profile/circle_user_profile_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/circle/profile/circle_user_profile_logic.h"
#include "pages/circle/profile/circle_profile_pin.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_time_util.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/kit/circle_author_badge_icon.h"
#include "pages/circle/feed/circle_card_revision.h"
#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/kit/circle_labels.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/feed/circle_feed_filter_menu.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/empty_data_placeholder.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The gap belongs to the card widget itself: the constructor adds it to the bottom margin (12 + 12
// = 24), and paintEvent and mouseReleaseEvent subtract it from the height. The three places have
// to agree, or the painted card, its content and its clickable area drift apart.
constexpr int kCommentGap = 12;

// Folds the comment's fields into one number that serves as the row's revision. Missing values
// count as their defaults, so an absent id equals 0 and an absent deleted flag equals false.
// Different comments can in principle give the same number, as with any hash.
qint64 commentFingerprint(const CircleCommentEntity &comment)
{
    size_t seed = qHash(comment.id.value_or(0));
    // The running seed is shifted and added into each step, so the order of the mix calls matters:
    // swapping two fields changes the result.
    const auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2); };
    mix(qHash(comment.content.value_or(QString())));
    mix(qHash(comment.createdAt.value_or(QString())));
    mix(comment.deleted.value_or(false) ? 2 : 1);
    mix(qHash(comment.postId.value_or(0)));
    mix(comment.author ? qHash(comment.author->nick.value_or(QString())) : 0);
    // The top bit is cleared so that the value is non-negative once it is read as a signed 64-bit
    // number.
    return static_cast<qint64>(seed & 0x7fffffffffffffffULL);
}

// One comment of the comments tab: author line, the comment cut to four lines, "查看原帖".
class ProfileCommentCard : public CircleHoverable<QWidget> {
public:
    explicit ProfileCommentCard(QWidget *parent = nullptr) : CircleHoverable<QWidget>(parent)
    {
        setCursor(Qt::PointingHandCursor);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(14, 12, 14, 12 + kCommentGap);
        m_layout->setSpacing(8);
    }

    // Can be called again on the same card for another comment: the child widgets are thrown away
    // and built anew, while the card and its layout stay. The logic is held weakly, so a card does
    // not keep the profile's state alive.
    void bind(const CircleCommentEntity &comment, const std::shared_ptr<CircleUserProfileLogic> &logic)
    {
        m_comment = comment;
        m_logic = logic;
        setObjectName(QStringLiteral("circle_profile_comment_card"));
        circleClearLayout(m_layout);
        const std::weak_ptr<CircleUserProfileLogic> weak = logic;
        auto *head = new QWidget(this);
        QHBoxLayout *line = circleRow(head, QMargins(0, 0, 0, 0), 6);
        const auto &author = comment.author;
        // Stays empty when the author or the author's id is missing; the avatar then gets no
        // callback. The id is copied out, because the callback runs long after `comment` has gone.
        std::function<void()> onAuthor;
        if (author && author->id) {
            const qint64 id = *author->id;
            onAuthor = [weak, id] {
                if (auto l = weak.lock()) l->openUserProfile(id);
            };
        }
        line->addWidget(new CircleAuthorAvatar(author, 28, onAuthor, head, 1.18));
        const UserNickname::Params nick = circleNickname(author, 13);
        auto *name = new UserNickname(nick, head);
        name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        line->addWidget(name);
        line->addWidget(new CircleAuthorBadgeIcon(author, 14, head));
        line->addStretch(1);
        line->addWidget(PlainTextLabel::create(CircleTimeUtil::format(comment.createdAt), CircleLabels::font(12),
                                               CircleStyle::mutedTextColor(), head));
        m_layout->addWidget(head);

        CircleCommentTextStyle style;
        style.fontSize = 13.5;
        style.lineHeight = 1.5;
        style.color = comment.deleted.value_or(false) ? CircleStyle::mutedTextColor() : CircleStyle::secondaryTextColor();
        auto *content = new CircleCommentContent(
            comment, style,
            [weak](qint64 userId) {
                if (auto l = weak.lock()) l->openUserProfile(userId);
            },
            false, 4, this);
        // A comment without an id takes the card's own address as its suffix, so two such cards
        // alive at once still have different object names.
        content->setObjectName(comment.id ? QStringLiteral("circle_profile_comment_%1").arg(*comment.id)
                                          : QStringLiteral("circle_profile_comment_%1").arg(quintptr(this)));
        m_layout->addWidget(content);
        // The link line is shown for comments that know their post, the same condition tap()
        // checks. It has no handler of its own; opening the post is the job of tap().
        if (comment.postId) {
            auto *origin = new QWidget(this);
            origin->setObjectName(QStringLiteral("circle_profile_comment_origin"));
            QHBoxLayout *originLine = circleRow(origin, QMargins(0, 0, 0, 0), 4);
            auto *icon = new CircleSvgIcon(QStringLiteral("assets/svgs/learning_article.svg"), 14,
                                           CircleDialogKit::accentBlue(), origin);
            icon->setFixedSize(14, 14);
            originLine->addWidget(icon);
            originLine->addWidget(PlainTextLabel::create(QStringLiteral("查看原帖"), CircleLabels::font(12, QFont::Medium),
                                                         CircleDialogKit::accentBlue(), origin));
            originLine->addStretch(1);
            m_layout->addWidget(origin);
        }
    }

    void tap()
    {
        auto logic = m_logic.lock();
        // The second argument is true here, as it is for the comment action of a post card in
        // bindRow; a plain tap on a post leaves it out.
        if (logic && m_comment.postId) logic->_openDetail(*m_comment.postId, true);
    }
    const CircleCommentEntity &comment() const { return m_comment; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        circlePaintCard(p, QRectF(0, 0, width(), height() - kCommentGap), hovered(), ThemeUtil::containerColor(), 10);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must land on the painted card. In a widget 100 high the card covers 88, so a
        // release in the lowest 12 pixels, or after dragging off the card, does nothing.
        if (event->button() == Qt::LeftButton && QRect(0, 0, width(), height() - kCommentGap).contains(event->position().toPoint()))
            tap();
        QWidget::mouseReleaseEvent(event);
    }

private:
    QVBoxLayout *m_layout;
    CircleCommentEntity m_comment;
    std::weak_ptr<CircleUserProfileLogic> m_logic;
};

} // namespace

// ---- filter bar ---------------------------------------------------------------------------

void CircleUserProfileContent::applyFilterBar()
{
    const CircleUserProfileLogic &l = *m_logic;
    const QStringList tabs = l._tabs();
    // The parts are the joined names, the tab index and the theme flag. With index 1 in dark mode
    // the text ends in "11", in light mode in "10". Anything else that should alter this bar has
    // to be added here, or the next line returns early.
    const QString signature = tabs.join(QLatin1Char('|')) + QString::number(l.tabIndex()) + QString::number(ThemeUtil::isDarkMode());
    if (signature == m_tabSignature) return;
    m_tabSignature = signature;
    circleClearLayout(m_tabRow);
    // The stored pointers refer to widgets that have just been cleared from the row, so both are
    // reset before the new ones are made. On the comments tab m_filter stays null, and
    // filterButton() returns null there.
    m_tabs.clear();
    m_filter = nullptr;
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    for (int i = 0; i < tabs.size(); ++i) {
        auto *chip = new CircleActionButton(CircleActionButton::Kind::chip, tabs[i]);
        chip->setChecked(i == l.tabIndex());
        connect(chip, &QAbstractButton::clicked, this, [this, i] { tapTab(i); });
        m_tabRow->addWidget(chip);
        m_tabs << chip;
    }
    m_tabRow->addStretch(1);
    if (l.tabIndex() != CircleUserProfileLogic::commentsTab) {
        auto *filter = new CircleActionButton(CircleActionButton::Kind::outline, QStringLiteral("筛选"),
                                              QStringLiteral("assets/svgs/sort.svg"));
        filter->setObjectName(QStringLiteral("circle_profile_filter"));
        connect(filter, &QAbstractButton::clicked, this, [this, filter] { _showFilterMenu(filter); });
        m_tabRow->addWidget(filter);
        m_filter = filter;
    }
}

void CircleUserProfileContent::tapTab(int index)
{
    // Choosing the tab in force changes nothing.
    if (index != m_logic->tabIndex()) m_logic->selectTab(index);
    // A click can flip a checkable chip even when the tab does not change. Emptying the signature
    // forces a rebuild, which sets each chip's checked state from the logic's index again.
    m_tabSignature.clear();
    applyFilterBar();
}

QStringList CircleUserProfileContent::tabLabels() const
{
    QStringList labels;
    for (CircleActionButton *chip : m_tabs) labels << chip->text();
    return labels;
}

QWidget *CircleUserProfileContent::filterButton() const
{
    return m_filter;
}

// Opens the menu beside the button and hands the choice to the logic later, without blocking. The
// current sort type and simple mode are read now, before the menu opens.
void CircleUserProfileContent::_showFilterMenu(QWidget *anchor)
{
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    const QPointer<QWidget> guard(anchor);
    // The lambda is a coroutine and captures nothing on purpose. Its parameters are copied into
    // the coroutine frame, whereas captures would live in the closure, which is destroyed when
    // this method returns while the menu may still be open.
    auto run = [](std::weak_ptr<CircleUserProfileLogic> weak, QPointer<QWidget> anchor, QString sort,
                  bool simple) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> showing = CircleFeedFilterMenu::show(anchor.data(), sort, simple);
        const std::optional<QString> chosen = co_await std::move(showing);
        // Either object may have gone while the menu was open, so both are checked after the wait.
        // A choice is dropped when nothing was picked, the logic has gone or the filter button has
        // been replaced.
        auto logic = weak.lock();
        if (chosen && logic && anchor) logic->_onFilterMenuSelected(*chosen);
    };
    QCoro::Task<> running = run(weak, guard, m_logic->sortType(), m_logic->simpleMode());
    core::spawnDetached(std::move(running), QStringLiteral("CircleUserProfile.filterMenu"));
}

// ---- list -----------------------------------------------------------------------------------

void CircleUserProfileContent::applyActivity()
{
    applyFilterBar();
    const CircleUserProfileLogic &l = *m_logic;
    const bool comments = l.tabIndex() == CircleUserProfileLogic::commentsTab;
    m_rowPosts = comments ? QList<std::shared_ptr<CirclePostEntity>>() : l.shownPosts();
    const bool empty = comments ? l.comments().isEmpty() : m_rowPosts.isEmpty();
    // An empty state means the list itself is shown. Loading wins over empty, so a reload shows
    // the spinner and not the "暂无" text. The tab name is part of the state, which tells an empty
    // posts tab from an empty comments tab.
    QString state;
    if (l.listLoading()) state = QStringLiteral("loading");
    else if (empty) state = QStringLiteral("empty:") + l._tabs().value(l.tabIndex());
    m_listState.showLoadingOrEmpty(state, m_listHost, l.listLoading(), QStringLiteral("暂无") + l._tabs().value(l.tabIndex()),
                                   24, QMargins(0, 0, 0, 12));
    m_list->setVisible(state.isEmpty());
    const QString footer = QStringLiteral("%1|%2|%3")
                               .arg(l.loadingMore())
                               .arg(l.currentPage() < l.totalPage())
                               .arg(ThemeUtil::isDarkMode());
    // The footer is replaced when its inputs change: loading more, further pages or the theme. For
    // example page 1 of 3 counts as having more, page 3 of 3 does not. Row changes alone leave it
    // in place, while relayout() runs each time.
    if (footer != m_footerSignature) {
        m_footerSignature = footer;
        m_list->setFooter(makeFooter());
    }
    m_list->relayout();
}

QWidget *CircleUserProfileContent::makeFooter()
{
    CircleListFooterParams footer{false, false, {}, 44, 48, 40, true};
    footer.loadingMore = m_logic->loadingMore();
    footer.hasMore = m_logic->currentPage() < m_logic->totalPage();
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    footer.onLoadMore = [weak] {
        if (auto logic = weak.lock()) logic->_loadList(false);
    };
    return circleListFooter(footer);
}

// Returns 0 during a load even if the logic still holds rows of the previous state, which agrees
// with the hidden list in applyActivity().
int CircleUserProfileContent::rowCount() const
{
    const CircleUserProfileLogic &l = *m_logic;
    if (l.listLoading()) return 0;
    return l.tabIndex() == CircleUserProfileLogic::commentsTab ? int(l.comments().size()) : int(m_rowPosts.size());
}

std::optional<QString> CircleUserProfileContent::rowKey(int row) const
{
    const CircleUserProfileLogic &l = *m_logic;
    if (l.tabIndex() == CircleUserProfileLogic::commentsTab) {
        // value() returns a temporary copy; binding the reference to its member keeps that whole
        // copy alive until the end of the block. A comment with id 42 gets the key "c42", one
        // without an id gets no key.
        const auto &id = l.comments().value(row).id;
        return id ? std::optional<QString>(QStringLiteral("c") + QString::number(*id)) : std::nullopt;
    }
    return CirclePostListItem::keyOf(m_rowPosts.value(row).get());
}

QString CircleUserProfileContent::rowKind(int) const
{
    // createRow() turns this name into a widget class and bindRow() casts by the same tab test, so
    // the three must change together. A wrong pairing would make the static_cast invalid.
    return m_logic->tabIndex() == CircleUserProfileLogic::commentsTab ? QStringLiteral("comment") : QStringLiteral("post");
}

qint64 CircleUserProfileContent::rowRevision(int row) const
{
    const CircleUserProfileLogic &l = *m_logic;
    if (l.tabIndex() == CircleUserProfileLogic::commentsTab) return commentFingerprint(l.comments().value(row));
    const auto post = m_rowPosts.value(row);
    if (!post) return 0;
    // The check of post->id matters: two empty optionals compare equal, so without it a post
    // lacking an id would match a pinned post lacking one. The pin state and the tab index (1 << 3
    // = 8, 2 << 3 = 16) are folded in below, because the same post is bound differently when
    // either changes.
    const bool pinned = l.profile() && l.profile()->profilePinnedPost && post->id
                        && l.profile()->profilePinnedPost->id == post->id;
    return circleCardRevision(*post, l.simpleMode()) ^ (pinned ? 0x5bd1e995 : 0) ^ (l.tabIndex() << 3);
}

QWidget *CircleUserProfileContent::createRow(const QString &kind)
{
    if (kind == QLatin1String("comment")) return new ProfileCommentCard;
    return new CirclePostListItem;
}

void CircleUserProfileContent::bindRow(QWidget *widget, int row)
{
    const CircleUserProfileLogic &l = *m_logic;
    const std::weak_ptr<CircleUserProfileLogic> weak = m_logic;
    if (l.tabIndex() == CircleUserProfileLogic::commentsTab) {
        static_cast<ProfileCommentCard *>(widget)->bind(l.comments().value(row), m_logic);
        return;
    }
    const auto post = m_rowPosts.value(row);
    if (!post) return;
    CirclePostListItemOptions options;
    options.post = post;
    options.simpleMode = l.simpleMode();
    // The pin mark needs the posts tab, a matching id and a post that may be pinned. measureRow()
    // repeats this expression; if they differ, the height is computed for another look than the
    // one bound.
    options.profilePinned = l.tabIndex() == CircleUserProfileLogic::postsTab && l.profile()
                            && l.profile()->profilePinnedPost && post->id
                            && l.profile()->profilePinnedPost->id == post->id && circleProfilePostPinnable(*post);
    const qint64 id = post->id.value_or(0);
    options.onTap = [weak, id] {
        if (auto logic = weak.lock()) logic->_openDetail(id);
    };
    // Holds the shared post itself, not its id, so the like is applied to this very entity even
    // after the list has moved on. The logic is captured weakly in all of these callbacks.
    options.onLike = [weak, post] {
        if (auto logic = weak.lock()) logic->_togglePostLike(post);
    };
    options.onComment = [weak, id] {
        if (auto logic = weak.lock()) logic->_openDetail(id, true);
    };
    if (post->author && post->author->id) {
        const qint64 authorId = *post->author->id;
        options.onAuthorTap = [weak, authorId] {
            if (auto logic = weak.lock()) logic->openUserProfile(authorId);
        };
    }
    options.onImagePreview = [weak](const QList<CirclePostImageEntity> &images, int index) {
        if (auto logic = weak.lock()) logic->_previewImage(images, index);
    };
    if (l.hasTopicNavigation())
        options.onTopicTap = [weak](const CircleTopicEntity &topic) {
            if (auto logic = weak.lock()) logic->_handleTopicSelected(topic);
        };
    options.onMore = [weak, post](QWidget *anchor, QPoint position) {
        if (auto logic = weak.lock()) logic->_showPostMoreMenu(post, anchor, position);
    };
    static_cast<CirclePostListItem *>(widget)->setOptions(std::move(options));
}

int CircleUserProfileContent::measureRow(int row, int width)
{
    const CircleUserProfileLogic &l = *m_logic;
    // No height is computed for comment cards; -1 is returned in place of one. Posts get theirs
    // from the card layout, without creating a widget.
    if (l.tabIndex() == CircleUserProfileLogic::commentsTab) return -1;
    const auto post = m_rowPosts.value(row);
    if (!post) return 0;
    const bool pinned = l.tabIndex() == CircleUserProfileLogic::postsTab && l.profile() && l.profile()->profilePinnedPost
                        && post->id && l.profile()->profilePinnedPost->id == post->id && circleProfilePostPinnable(*post);
    return CirclePostCardLayout::measure(*post, width, l.simpleMode(), false, pinned);
}

// ---- introspection ------------------------------------------------------------------------

QString CircleUserProfileContent::listMessage() const
{
    return m_listState.emptyText();
}

bool CircleUserProfileContent::listSpinnerShown() const
{
    return m_listState.spinnerShown();
}

QString CircleUserProfileContent::footerText() const
{
    // Visibility is tested relative to this widget, so the answer does not depend on the dialog
    // being on screen. While loading or empty the list is hidden and the text is empty.
    if (!m_list->isVisibleTo(this) || !m_list->footer()) return {};
    if (circleHasLoadMore(m_list->footer())) return QStringLiteral("加载更多");
    return circleEndNote(m_list->footer());
}
