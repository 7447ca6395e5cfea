/*
 * Ties a book dialog's logic to the time its dialog is open. start() registers for identity
 * repairs and begins the subclass's load(); close() ends the registration and stops redraws for
 * good. The object must be owned by a shared_ptr before start(), because the repair listener
 * reaches it through weak_from_this().
 */
#include "pages/book/characters/list/book_character_book_dialog_logic.h"

#include "core/async.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "widget/hud_util.h"

BookCharacterBookDialogLogic::BookCharacterBookDialogLogic(QString bookId, std::function<void()> onChanged,
                                                           QString name)
    : m_bookId(std::move(bookId)), m_onChanged(std::move(onChanged)), m_name(std::move(name))
{
}

BookCharacterBookDialogLogic::~BookCharacterBookDialogLogic()
{
    close();
}

void BookCharacterBookDialogLogic::start()
{
    std::weak_ptr<BookCharacterBookDialogLogic> weak = weak_from_this();
    m_repairOwner = std::make_unique<QObject>();
    SyncUtil::instance().registerIdentityRepairListener(
        m_repairOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            if (const auto self = weak.lock()) self->handleIdentityRepair(result);
        }));
    core::spawnDetached(load(), m_name + QStringLiteral(".start"));
}

void BookCharacterBookDialogLogic::close()
{
    if (m_closed) return;
    m_closed = true;
    // There is no owner if start() never ran, and SyncUtil is asked for only while it still
    // exists.
    if (m_repairOwner && SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
    onRedraw = nullptr;
}

void BookCharacterBookDialogLogic::redraw()
{
    if (m_closed) return;
    // Calls a copy, because the callback may lead to close(), which clears onRedraw while it is
    // still running.
    if (const auto callback = onRedraw) callback();
}

void BookCharacterBookDialogLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), m_name + QStringLiteral(".toast"));
}
