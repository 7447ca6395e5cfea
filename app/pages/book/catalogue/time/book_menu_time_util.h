#pragma once

// Which time the catalogue rows show under their titles (creation or last change), the
// text of it, and a process-wide counter that tells every open catalogue to redraw
// when the choice changes.

#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

struct ChapterEntity;

class BookMenuTimeUtil {
public:
    static constexpr const char *kShowCreatedAtKey = "showBookMenuCreatedAt";

    // The stored choice; absent reads as false (modification times).
    static bool showCreatedAt();
    // Stores the choice for the account session of `sessionGeneration`: false, and
    // nothing stored, when that session is no longer current or not ready. A failed
    // write of the settings store passes to the caller.
    static QCoro::Task<bool> setShowCreatedAt(bool value, qint64 sessionGeneration);
    static QString format(const ChapterEntity &chapter);

    // Raised by every stored change of the choice.
    static EditorChangeNotifier &changes();
    static quint64 changeCount();
};
