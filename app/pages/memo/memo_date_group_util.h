#pragma once

// The date texts of the memo list: the section a note falls under and the short time on
// its row. Days are counted between local midnights (a daylight-saving day is still one
// day), so a note from 23:59 yesterday is "昨天" at 00:01. Times are milliseconds since
// the epoch; "now" is the application clock's unless given.

#include <QString>

class MemoDateGroupUtil {
public:
    static QString label(qint64 timeMs);
    static QString label(qint64 timeMs, qint64 nowMs);
    static QString listTimeLabel(qint64 timeMs);
    static QString listTimeLabel(qint64 timeMs, qint64 nowMs);
};
