#pragma once

// The list of every chapter in sync conflict, opened by the cloud-sync button while the
// sync engine reports conflicts. A row opens the chapter's comparison; the two buttons keep
// the local versions or take the cloud's for all listed chapters at once, after a
// confirmation. The list reloads on every change of the engine's conflict data and keeps
// the ids the engine replaces; a chapter whose cloud copy went missing is fetched again or
// repaired. Escape closes it; a click outside does not.

class ConflictChapterListDialog {
public:
    static constexpr const char *kTag = "conflict_chapter_list";
    static constexpr int kMaxWidth = 400;
    static constexpr int kRowHeight = 50;

    // Opens the list (nothing when it is open already).
    static void show();
};
