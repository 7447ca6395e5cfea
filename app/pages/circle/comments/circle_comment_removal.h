#pragma once

// Takes a comment deleted on the service out of a loaded comment list: a root comment
// with all its replies, or one reply. Answers the ids that went, so the caller can drop
// them from its busy and expanded sets; empty when nothing matched.

#include "entity/circle/circle_comment_entity.h"

#include <QList>
#include <QSet>

QSet<qint64> removeCircleComment(QList<CircleCommentEntity> &comments, qint64 commentId);
