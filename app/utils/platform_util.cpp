/*
 * The choice falls at compile time, so one build returns one fixed code.
 */
#include "utils/platform_util.h"

#include <QtGlobal>

int PlatformUtil::getPlatform()
{
#ifdef Q_OS_MACOS
    return kMacOs;
#else
    return kOther;
#endif
}
