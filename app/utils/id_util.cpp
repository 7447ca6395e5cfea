#include "utils/id_util.h"

#include <QUuid>

QString IDUtil::getId()
{
    // QUuid draws version-4 UUIDs from the system's secure random source.
    return QUuid::createUuid().toString(QUuid::Id128);
}
