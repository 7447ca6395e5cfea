/*
 * Merges account events and changes of the stored time choice into one notifier, which stays
 * silent after disposal.
 */
#include "pages/book/catalogue/time/book_menu_time_logic.h"

#include "pages/book/catalogue/time/book_menu_time_util.h"

BookMenuTimeLogic::BookMenuTimeLogic() : m_accountWatch([this] { refresh(); })
{
    m_choiceSubscription = BookMenuTimeUtil::changes().listen([this] { refresh(); });
}

BookMenuTimeLogic::~BookMenuTimeLogic()
{
    dispose();
}

void BookMenuTimeLogic::refresh()
{
    if (!m_disposed) m_changes.notify();
}

void BookMenuTimeLogic::onLifecycleChanged(bool resumed)
{
    m_accountWatch.onLifecycleChanged(resumed);
}

void BookMenuTimeLogic::dispose()
{
    if (m_disposed) return;
    // Set before the sources are cancelled, so a refresh arriving meanwhile notifies nobody.
    m_disposed = true;
    m_accountWatch.cancel();
    m_choiceSubscription.cancel();
    m_changes.dispose();
}
