#include "pages/circle/comments/circle_comment_removal.h"

QSet<qint64> removeCircleComment(QList<CircleCommentEntity> &comments, qint64 commentId)
{
    QSet<qint64> removed;
    comments.removeIf([&](const CircleCommentEntity &root) {
        if (root.id != commentId) return false;
        removed.insert(commentId);
        for (const CircleCommentEntity &reply : root.replies)
            if (reply.id) removed.insert(*reply.id);
        return true;
    });
    for (CircleCommentEntity &root : comments) {
        const qsizetype before = root.replies.size();
        root.replies.removeIf([&](const CircleCommentEntity &reply) { return reply.id == commentId; });
        if (root.replies.size() != before) removed.insert(commentId);
    }
    return removed;
}
