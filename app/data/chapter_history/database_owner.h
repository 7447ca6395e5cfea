#pragma once

// The owner of the database the writing data goes to now: the logged-in user's id, or
// 0 for the guest. History and replay settings are kept per owner, and the replay
// recorder writes only while the owner it was made for is the current one.

#include <QtGlobal>

qint64 currentDatabaseOwner();
