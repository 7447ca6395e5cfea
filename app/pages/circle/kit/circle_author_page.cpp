/*
 * Parses a reply into a temporary list first and touches the caller's list and counters only
 * afterwards, so a parse failure leaves them as they were.
 */
#include "pages/circle/kit/circle_author_page.h"

#include "entity/circle/circle_page.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_list_loader.h"
#include "utils/log_util.h"

bool circleMergeAuthorPage(const ResponseEntity &reply, const QString &list, QList<CircleAuthorEntity> &users, int &page,
                           int &totalPages)
{
    // This refusal is silent; only an exception during reading is logged.
    if (reply.status != 200 || !reply.data.is_object()) return false;
    try {
        const PageEntity read = circlePageFromJson(reply.data);
        QList<CircleAuthorEntity> incoming;
        // Entries that are not objects are skipped without failing the page.
        for (const core::Json &item : read.list)
            if (item.is_object()) incoming.append(CircleAuthorEntity::fromJson(item));
        // Users are matched by id. Whether to replace or add is decided by the page number in the
        // reply, not by the caller's `page`.
        mergeCircleItems(users, incoming, [](const CircleAuthorEntity &u) { return u.id; }, read.currentPage == 1);
        page = int(read.currentPage);
        totalPages = int(read.totalPage);
        return true;
    } catch (const std::exception &e) {
        LogUtil::w(list + QStringLiteral("无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}
