/*
 * Shows the choice between the two times and stores the answer for the account session in which it
 * was opened. The session generation read on opening travels with the selection callback into the
 * save, which checks it again. Notifications from the time logic trigger a check that closes the
 * layer once that session is no longer current. Objects must be owned by a shared_ptr, because the
 * callback and the save take pointers from the object itself.
 */
#include "pages/book/catalogue/time/book_menu_time_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/book/catalogue/time/book_menu_time_logic.h"
#include "pages/book/catalogue/time/book_menu_time_util.h"
#include "utils/log_util.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

namespace {

// Counts from 1, so the first tag is "book-menu-time-1". Distinct tags keep one dialog from seeing
// or dismissing another's layer.
quint64 nextBookMenuTimeDialogNumber()
{
    static quint64 number = 0;
    return ++number;
}

} // namespace

BookMenuTimeDialog::BookMenuTimeDialog(std::function<bool()> ownerCheck, std::shared_ptr<BookMenuTimeLogic> timeLogic)
    : m_ownerCheck(std::move(ownerCheck)), m_timeLogic(std::move(timeLogic)),
      m_tag(QStringLiteral("book-menu-time-") + QString::number(nextBookMenuTimeDialogNumber()))
{
    // The listener holds a bare `this`, so dispose must cancel the subscription before the object
    // goes; the destructor sees to that.
    if (m_timeLogic) m_logicSubscription = m_timeLogic->changes().listen([this] { watchSession(); });
}

BookMenuTimeDialog::~BookMenuTimeDialog()
{
    dispose();
}

bool BookMenuTimeDialog::isCurrent(qint64 generation) const
{
    // A missing owner check counts as no owner.
    if (m_disposed || !m_ownerCheck || !m_ownerCheck()) return false;
    return Account::instance().isReadyForGeneration(generation);
}

QCoro::Task<> BookMenuTimeDialog::show()
{
    if (m_disposed || m_showing || !m_ownerCheck || !m_ownerCheck()) co_return;
    // m_showing only covers the opening itself; this test covers a layer that is still on screen.
    if (DialogLayer::isShowing(selectionTag())) co_return;
    m_showing = true;
    try {
        const qint64 generation = Account::instance().sessionGeneration();
        if (isCurrent(generation)) openChoice(generation);
    } catch (...) {
        // Without this reset a failed opening would make later calls return at once.
        m_showing = false;
        throw;
    }
    m_showing = false;
}

void BookMenuTimeDialog::openChoice(qint64 generation)
{
    if (!isCurrent(generation)) return;
    m_shownGeneration = generation;
    // The open layer does not keep the dialog object alive; if it is gone by the time of the
    // choice, nothing is stored.
    std::weak_ptr<BookMenuTimeDialog> weak = weak_from_this();
    SingleSelectionDialog{
        .tag = selectionTag(),
        .title = QStringLiteral("目录时间显示"),
        .items = {QStringLiteral("修改时间"), QStringLiteral("创建时间")},
        .selectedIndex = BookMenuTimeUtil::showCreatedAt() ? 1 : 0,
        .onSelected =
            [weak, generation](int index) {
                if (auto self = weak.lock())
                    core::spawnDetached(self->save(index, generation), QStringLiteral("BookMenuTimeDialog.save"));
            },
    }
        .show();
}

QCoro::Task<> BookMenuTimeDialog::save(int index, qint64 generation)
{
    if (!isCurrent(generation)) co_return;
    // Keeps the object alive across the wait, so the handler below can still use it.
    auto self = shared_from_this();
    try {
        QCoro::Task<bool> store = BookMenuTimeUtil::setShowCreatedAt(index == 1, generation);
        co_await std::move(store);
    } catch (...) {
        LogUtil::e(QStringLiteral("保存目录时间显示失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        // The session may have changed during the write; the failure is logged either way, but the
        // toast is only for the session that made the choice.
        if (self->isCurrent(generation))
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存设置失败，请重试")),
                                QStringLiteral("BookMenuTimeDialog.save"));
    }
}

void BookMenuTimeDialog::watchSession()
{
    if (!m_shownGeneration || isCurrent(*m_shownGeneration)) return;
    // Cleared first, so later notifications do nothing until a choice is opened again.
    m_shownGeneration.reset();
    dismissOverlays();
}

void BookMenuTimeDialog::dismissOverlays()
{
    for (const QString &tag : {selectionTag() + QStringLiteral("-dropdown"), selectionTag()}) {
        // The layer may have closed by itself, which leaves m_shownGeneration set, so this is
        // tested before dismissing.
        if (DialogLayer::isShowing(tag)) core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookMenuTimeDialog"));
    }
}

void BookMenuTimeDialog::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_logicSubscription.cancel();
    dismissOverlays();
}
