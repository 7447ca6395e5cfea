#pragma once

// The more menu of a post in a list (the feed, a profile's posts, search results): which
// entries it offers to whom, and each action with its confirmation, its request, the
// change of the shared post object, its toast and the callback to the caller
// (`onPostUpdated`: redraw the post; `onPostRemoved`: reload the list). Also the
// confirmation dialog of these actions and the report dialog opened from the list.

#include "entity/circle/circle_post_entity.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QColor;
class QWidget;

enum class CirclePostMoreAction {
    promote,
    share,
    toggleProfilePin,
    toggleComment,
    deletePost,
    toggleFollow,
    reportPost,
    reportAuthor,
    blockAuthor,
};

using CirclePostPtr = std::shared_ptr<CirclePostEntity>;

struct CirclePostMoreMenuOptions {
    // Given (true or false) only where the post may be pinned on the own profile.
    std::optional<bool> profilePinned;
    bool profilePinBusy = false;
    std::function<void()> onProfilePin;
};

class CirclePostActionUtil {
public:
    static constexpr const char *kConfirmTag = "circle_post_action_confirm_dialog";
    static constexpr double kMenuWidth = 124;

    using MenuOptions = CirclePostMoreMenuOptions;

    // The post is the signed-in user's: its author's `self`, or the author's id.
    static bool isOwn(const CirclePostEntity &post);
    static QList<CirclePostMoreAction> postMoreActions(const CirclePostEntity &post, std::optional<bool> profilePinned);
    static QString label(CirclePostMoreAction action, const CirclePostEntity &post, const MenuOptions &options);
    static QString iconOf(CirclePostMoreAction action);

    // Shows the menu (nothing when it has no entry); the chosen action runs only while
    // `caller` is still alive.
    static void showPostMoreMenu(QWidget *caller, QWidget *anchor, std::optional<QPoint> position, CirclePostPtr post,
                                 std::function<void()> onPostUpdated, std::function<void()> onPostRemoved,
                                 MenuOptions options = {});
    static void handlePostMoreAction(CirclePostMoreAction action, CirclePostPtr post, std::function<void()> onPostUpdated,
                                     std::function<void()> onPostRemoved, std::function<void()> onProfilePin);

    // The report dialog of the list (tag "circle_post_action_report_dialog").
    static void showReportDialog(std::optional<qint64> targetId, const QString &targetType, const QString &title);

    // The confirmation: the action runs after the confirm button, which closes it first.
    static void _showConfirmDialog(const QString &confirmText, const QString &message, std::function<void()> action,
                                   const QString &title, bool danger = false);

    static void _confirmBlockAuthor(CirclePostPtr post, std::function<void()> onPostRemoved);
    static void _toggleFollowAuthor(CirclePostPtr post, std::function<void()> onPostUpdated);
    static void _confirmDeletePost(CirclePostPtr post, std::function<void()> onPostRemoved);
    static void _confirmToggleCommentClosed(CirclePostPtr post, std::function<void()> onPostUpdated);

    // A menu row's content: the icon, then the label on one line, both in `color`.
    static QWidget *menuRow(const QString &icon, const QString &label, const QColor &color);

    // Sets the author's follow state from a follow reply's data (true = following).
    static void applyFollow(CirclePostEntity &post, bool following);
};
