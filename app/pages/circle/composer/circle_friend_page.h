#pragma once

// A page of the author's mutual friends from the service, merged into what a picker holds:
// the first page replaces the list, a later one adds the friends not yet in it.

#include "entity/circle/circle_social_entities.h"

#include <QList>
#include <QString>

struct ResponseEntity;

// True when the reply carried a readable page; one that cannot be read is logged as
// "<list>无法读取" and changes nothing.
bool circleMergeFriendPage(const ResponseEntity &reply, const QString &list, QList<CircleAuthorEntity> &friends, int &page,
                           int &totalPages);
