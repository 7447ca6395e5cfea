#pragma once

// A page of community users from the service (friends, followers, …), merged into what a
// list holds: the first page replaces the list, a later one adds the users not yet in it.

#include "entity/circle/circle_social_entities.h"

#include <QList>
#include <QString>

struct ResponseEntity;

// True when the reply carried a readable page; one that cannot be read is logged as
// "<list>无法读取" and changes nothing.
bool circleMergeAuthorPage(const ResponseEntity &reply, const QString &list, QList<CircleAuthorEntity> &users, int &page,
                           int &totalPages);
