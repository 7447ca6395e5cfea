#pragma once

// One paged list of community users under a title: a user's friends, followers or
// followed users, the users who liked a post, or the signed-in user's block list. Each
// row shows the user (avatar, nickname, badges, a meta line) and one action: follow /
// unfollow in the ordinary lists, unblock in the block list. A click on a row opens the
// user's profile; changes made there flow back into the list.
//
// The state follows the account: an account change empties the list and reloads it
// once the new session is ready (the block list only while someone is signed in);
// replies of an earlier account or an overtaken load change nothing.

#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/circle/circle_post_entity.h"
#include "pages/circle/kit/circle_hover.h"
#include "pages/circle/kit/circle_user_identity.h"
#include "pages/circle/kit/circle_paged_list_dialog.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class AccountRefreshBinding;
class CircleCommunityDialogs;
class DialogHandle;
struct ResponseEntity;

class CircleUserListDialog {
public:
    using TopicCallback = std::function<void(const CircleTopicEntity &)>;
    static constexpr const char *kTagPrefix = "circle_user_list_dialog_";
    static constexpr int kPageSize = 20;
    static constexpr int kLoadMoreDistance = 160;
    static constexpr const char *kBlocked = "已拉黑";
    static constexpr const char *kUnblocked = "已移出黑名单";

    CircleUserListDialog(std::shared_ptr<CircleCommunityDialogs> dialogs, QString title, API api, QString emptyText,
                         bool isBlockList, std::function<void()> onChanged = {}, TopicCallback onTopicSelected = {});

    // Opens the profiles.
    std::shared_ptr<CircleCommunityDialogs> dialogs;

    // Opens it on the dialog layer; never checks for an open one with the same tag.
    DialogHandle show() const;
    QString tag() const;

    // The row's meta line: region, "好友" or "关注了你", the bio, joined by " · ";
    // "暂无简介" when there is none of them.
    static QString _userMeta(const CircleAuthorEntity &user);
    // The follow button's label: empty for the own row, "处理中" while busy, else "互关",
    // "已关注", "回关" or "关注".
    static QString followLabel(const CircleAuthorEntity &user, bool busy);

    QString title;
    API api;
    QString emptyText;
    bool isBlockList = false;
    std::function<void()> onChanged;
    TopicCallback onTopicSelected;
};

// The action button of a row: danger (unblock), selected (followed) or plain.
class CircleUserActionButton : public CircleHoverable<QAbstractButton> {
    Q_OBJECT
public:
    enum class Style { plain, selected, danger };
    explicit CircleUserActionButton(QWidget *parent = nullptr);
    void setLook(const QString &label, Style style, bool actionable);
    Style look() const { return m_style; }
    bool actionable() const { return m_actionable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style = Style::plain;
    bool m_actionable = true;
};

// One user of a list.
class CircleUserListRow : public CirclePlacedRow<CircleHoverable<QWidget>> {
    Q_OBJECT
public:
    explicit CircleUserListRow(QWidget *parent = nullptr);
    // `button` empty: no action button.
    void bind(const CircleAuthorEntity &user, const QString &button, CircleUserActionButton::Style style,
              bool actionable, std::function<void()> onOpen, std::function<void()> onAction);

    const CircleAuthorEntity &user() const { return m_user; }
    QString metaText() const { return m_meta; }
    // The button's label, empty when the row has none.
    QString buttonText() const;
    CircleUserActionButton *button() const { return m_button; }
    // Opens the profile (a click on the row).
    void open();

    static constexpr int kHeight = 62;
    static constexpr int kGapBelow = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeChildren() override;

    CircleAuthorEntity m_user;
    QString m_meta;
    CircleUserIdentity m_identity;
    CircleUserActionButton *m_button = nullptr;
    std::function<void()> m_onOpen;
    std::function<void()> m_onAction;
};

// The dialog's content and state.
class CircleUserListContent : public CirclePagedListDialog, private CircleRetainedRows {
    Q_OBJECT
public:
    explicit CircleUserListContent(CircleUserListDialog params, QWidget *parent = nullptr);
    ~CircleUserListContent() override;

    void _loadList(bool reset);
    void _toggleFollow(qint64 userId);
    void _toggleBlock(qint64 userId);
    void _refreshAfterChildChanged();
    void _handleTopicSelected(const CircleTopicEntity &topic);
    void onAccountRefresh();
    void onAccountInvalidated();
    // Opens the profile of the listed user.
    void openProfile(qint64 userId);

    const QList<CircleAuthorEntity> &users() const { return m_users; }
    const QSet<qint64> &busyIds() const { return m_busy; }
    const CircleUserListDialog &params() const { return m_params; }
    AccountRefreshBinding *binding() const { return m_binding; }
    // The label and style the row of `user` shows now (empty: no button).
    QString buttonLabel(const CircleAuthorEntity &user) const;
    // The rows bound now (those in view).
    QList<CircleUserListRow *> rows() const;
    // messageText(): "暂无…", "没有更多了", or empty.

    void applyPage(const ResponseEntity &reply);

protected:
    void takePage(const ResponseEntity &reply) override { applyPage(reply); }
    void requestPage(bool reset) override { _loadList(reset); }
    int itemCount() const override { return int(m_users.size()); }

private:
    int rowCount() const override;
    std::optional<QString> rowKey(int row) const override;
    qint64 rowRevision(int row) const override;
    QWidget *createRow(const QString &kind) override;
    void bindRow(QWidget *widget, int row) override;
    int measureRow(int row, int width) override;

    int indexOf(qint64 userId) const;
    // Marks the user busy and answers the account check of the request, or nothing when
    // it may not be sent (the login opens for a guest).
    std::optional<AccountRequestGuard::Check> beginToggle(qint64 userId);
    void endToggle(qint64 userId);

    CircleUserListDialog m_params;
    std::shared_ptr<CircleCommunityDialogs> m_dialogs;
    AccountRefreshBinding *m_binding = nullptr;
    QList<CircleAuthorEntity> m_users;
    QHash<qint64, qint64> m_revisions;
    qint64 m_revision = 0;
    QSet<qint64> m_busy;
};
