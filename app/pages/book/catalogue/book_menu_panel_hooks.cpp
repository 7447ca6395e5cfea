/*
 * Lends two handlers to the menu's slots and takes them back. Release passes clearHandler the same
 * shared pointers that setHandler got, so a slot's current handler can be compared with the one
 * lent here.
 */
#include "pages/book/catalogue/book_menu_panel_hooks.h"

void BookMenuPanelHooks::installHandlers(std::shared_ptr<BookMenuLogic> menu, BookMenuLogic::Slot createSlot,
                                         BookMenuLogic::Slot moreSlot, std::function<void(QWidget *)> create,
                                         std::function<void(QWidget *)> more)
{
    // Needs the old menu, slots and handlers, so it runs before they are overwritten.
    release();
    m_menu = std::move(menu);
    m_createSlot = createSlot;
    m_moreSlot = moreSlot;
    m_create = std::make_shared<std::function<void(QWidget *)>>(std::move(create));
    m_more = std::make_shared<std::function<void(QWidget *)>>(std::move(more));
    if (!m_menu) return;
    m_menu->setHandler(m_createSlot, m_create);
    m_menu->setHandler(m_moreSlot, m_more);
}

void BookMenuPanelHooks::release()
{
    if (m_menu && !m_menu->isClosed()) {
        m_menu->clearHandler(m_createSlot, m_create);
        m_menu->clearHandler(m_moreSlot, m_more);
    }
    m_menu.reset();
    m_create.reset();
    m_more.reset();
}
