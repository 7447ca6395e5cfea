#pragma once

// The catalogue's + and ⋯ buttons act on the character, foreshadow or mind-map panel
// while that panel exists. The panel holds one of these: it hands the two actions to the
// catalogue and takes them back when released, unless a newer panel has taken the slots
// meanwhile (that panel keeps its own).

#include "pages/book/catalogue/book_menu_logic.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class BookMenuPanelHooks {
public:
    BookMenuPanelHooks() = default;
    BookMenuPanelHooks(const BookMenuPanelHooks &) = delete;
    BookMenuPanelHooks &operator=(const BookMenuPanelHooks &) = delete;
    ~BookMenuPanelHooks() { release(); }

    // Hands `create` and `more` (given the button as anchor) to the two slots of `menu`.
    // They are called only while `panel` lives. No menu: nothing is handed.
    template<typename Panel>
    void install(std::shared_ptr<BookMenuLogic> menu, Panel *panel, BookMenuLogic::Slot createSlot,
                 BookMenuLogic::Slot moreSlot, void (Panel::*create)(), void (Panel::*more)(QWidget *anchor))
    {
        QPointer<Panel> self(panel);
        installHandlers(std::move(menu), createSlot, moreSlot,
                        [self, create](QWidget *) {
                            if (self) (self.data()->*create)();
                        },
                        [self, more](QWidget *anchor) {
                            if (self) (self.data()->*more)(anchor);
                        });
    }

    // Takes the actions back from the catalogue (when it is still open).
    void release();

private:
    void installHandlers(std::shared_ptr<BookMenuLogic> menu, BookMenuLogic::Slot createSlot,
                         BookMenuLogic::Slot moreSlot, std::function<void(QWidget *)> create,
                         std::function<void(QWidget *)> more);

    std::shared_ptr<BookMenuLogic> m_menu;
    BookMenuLogic::Slot m_createSlot = BookMenuLogic::Slot::characterCreate;
    BookMenuLogic::Slot m_moreSlot = BookMenuLogic::Slot::characterMore;
    BookMenuLogic::Handler m_create;
    BookMenuLogic::Handler m_more;
};
