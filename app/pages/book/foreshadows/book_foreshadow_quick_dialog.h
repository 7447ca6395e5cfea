#pragma once

// The small read-only view of a foreshadow that opens on a click on its highlighted
// text: heading with the status, the note and the planted text; "编辑伏笔" opens the
// edit dialog.

#include "entity/foreshadow/book_foreshadow_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>

#include <functional>

class BookForeshadowQuickDialog {
public:
    static constexpr int kWidth = 390;
    static constexpr int kMaxHeight = 540;

    BookForeshadowEntity foreshadow;
    std::function<void()> onEdit{};

    static QString tagFor(const QString &foreshadowId) { return QStringLiteral("book-foreshadow-quick-") + foreshadowId; }
    // 0xFF0099FF for 待回收, the subtitle colour for 已回收, else the title colour.
    static QColor statusColor(qint64 status);

    DialogHandle show() const;
};
