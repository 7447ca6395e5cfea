#pragma once

// Saves an open mind map as one PNG picture in a file the author chooses. Each wait
// (rendering, the save dialog, writing) is followed by asking whether the export may go
// on, so an export whose page closed, reloaded or went under a sync ends quietly.

#include "platform/file_dialog_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace mind_map {
class MindMapController;
}

class BookMindMapImageExportUtil {
public:
    BookMindMapImageExportUtil() = delete;

    // The first 20 code points of the title, made a file name ("脑图" when nothing is
    // left), and ".png".
    static QString suggestedFileName(const QString &title);
    static QList<FileTypeGroup> fileTypes();
    // Replaces the file at `path` only once the whole picture is on disk; the error text
    // when it could not.
    static std::optional<QString> writeFile(const QString &path, const QByteArray &bytes);

    // Every expected failure ends in a toast, or silently, and does not fail the future.
    static QCoro::Task<> save(mind_map::MindMapController &controller, std::function<bool()> isCurrent, QString title);
};
