#pragma once

// Helpers shared by the source files of EditorBodyTabLogic (editor_body_tab_logic*.cpp)
// and by nothing else: the other editor parts the pane reaches through the locator.

#include "core/locator.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"

#include <memory>

namespace {

inline std::shared_ptr<BookEditorLogic> paneBookEditor()
{
    return Get::isRegistered<BookEditorLogic>() ? Get::find<BookEditorLogic>() : nullptr;
}

inline std::shared_ptr<EditorBodyTabManagerLogic> paneManager()
{
    return Get::isRegistered<EditorBodyTabManagerLogic>() ? Get::find<EditorBodyTabManagerLogic>() : nullptr;
}

template<typename T>
std::shared_ptr<T> paneNeighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

} // namespace
