#pragma once

// Stand-ins for the editor's controllers that are not built yet. The editor page
// registers and removes them in their places, so its order and its lookups are the real
// ones; each holds only what the page, the pane manager and the panes call, keeps no
// behaviour of its own beyond that, and is replaced by its real class when that lands
// (the names are the real names, inside this namespace so the two never meet).
//
// What the author sees meanwhile: no side bar panels. The catalogue, the writing
// statistics, the idle reminder, the top bar's controller (with the writing lock), the
// hot keys, the find-and-replace box, the full-book search and the sensitive-word detection are the real ones,
// some named here under their old stand-in names.

#include "entity/book/book_entity.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "data/search/book_search_loader.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "platform/hot_key_util.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/statistics/editor_work_surface.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class RichTextEditingController;

namespace editor_stand_in {

// ---- the bottom bar (writing statistics) and the idle reminder ----------------------------
// Built: the real controllers under their own names.
using EditorBottomBarLogic = ::EditorBottomBarLogic;
using EditorFishingReminderLogic = ::EditorFishingReminderLogic;
using EditorReminderPauseToken = ::EditorReminderPauseToken;

// ---- the top bar and the writing lock ----------------------------------------------------
using EditorTopBarLogic = ::EditorTopBarLogic;

// ---- search ------------------------------------------------------------------------------
// The chapter's find-and-replace box is built: the real controller under its own name.
using EditorSearchBoxLogic = ::EditorSearchBoxLogic;

// The full-book search panel and the global search's targets are built: the real
// classes under their own names.
using BookFullSearchLogic = ::BookFullSearchLogic;

// ---- the right side bar and its panels ------------------------------------------------------
// The side bar is built: the real controller under its own name.
using RightSidebarLogic = ::RightSidebarLogic;

// The reference pane is built: the real controller under its own name.
using EditorReferenceLogic = ::EditorReferenceLogic;

// The AI correction panel is built: the real controller under its own name.
using TextSmartCorrectionLogic = ::TextSmartCorrectionLogic;

// ---- per pane: sensitive words ---------------------------------------------------------------
// Sensitive-word detection is built: the real per-pane controller.
using EditorSensitiveLogic = ::EditorSensitiveLogic;

// ---- global hot keys -------------------------------------------------------------------------
using EditorHotKeyType = ::HotKeyType;

} // namespace editor_stand_in
