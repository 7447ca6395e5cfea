#pragma once

// The pull of the service's trash: the log of records erased on any device. Each page
// of entries is applied in one transaction that removes the erased rows and what hangs
// on them (a book's characters, foreshadows and mind maps; a chapter's mentions and the
// bindings that point into it), after the deletion keeper has moved rows with local
// changes out of the way. Then each kind's ids are announced as a syncing event.

#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class SyncUtil;
struct WriterTransaction;
enum class SyncDataCategory;

class SyncPullTrash {
public:
    static constexpr int kPageSize = 1000;
    static constexpr const char *kTransactionFailed = "事务操作失败";

    // One erasable kind: its code in the log, its name (the deletion map's key) and the
    // category of its syncing event.
    struct Kind {
        QString code;
        QString name;
        SyncDataCategory category;
    };
    // The twelve kinds in the order their syncing events are fired (characters before
    // character groups before relations).
    static const std::vector<Kind> &kinds();
    // The kind of a code ("0" … "12", no "4"); none for any other code.
    static std::optional<Kind> kindOf(const QString &code);

    // The deletion steps of one page inside its transaction (kind name → erased ids):
    // every live mind map is read once for all the page's chapters.
    static QCoro::Task<void> applyPage(WriterTransaction transaction, QMap<QString, QStringList> erased);

    // Pages of 1000 entries from `afterUsn`; a full pull reads nothing here (true).
    static QCoro::Task<bool> pullTrash(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                       WriterSession session);
};
