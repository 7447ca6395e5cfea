#include "widget/sync/conflict_chapter_list_dialog.h"

#include "core/async.h"
#include "core/singletons.h"
#include "widget/hud_util.h"

namespace {

ConflictChapterListDialog::Presenter &conflictListPresenterSlot()
{
    static ConflictChapterListDialog::Presenter presenter;
    return presenter;
}
const bool kConflictListPresenterReset = core::registerSingletonReset([] { conflictListPresenterSlot() = {}; });

} // namespace

void ConflictChapterListDialog::show()
{
    if (const auto &presenter = conflictListPresenterSlot()) {
        presenter();
        return;
    }
    core::spawnDetached(HUDUtil::showToast(QStringLiteral("冲突章节列表暂不可用，请稍后重试")),
                        QStringLiteral("ConflictChapterListDialog"));
}

void ConflictChapterListDialog::setPresenter(Presenter presenter)
{
    conflictListPresenterSlot() = std::move(presenter);
}
