#pragma once

// The jump from a foreshadow's plant or payoff anchor to its place in the chapter: the
// anchor is found again in the chapter's stored text (never in a pane's unsaved text,
// so what the author typed since does not move the found place), the chapter is shown
// in the active pane with the anchored text selected, marked in the catalogue and as
// the book's recent chapter, and the text gets the keyboard focus.

#include "entity/foreshadow/book_foreshadow_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

// What the jump needs of the editor around it. The production one finds the editor's
// controllers in the locator; tests put a double in its place.
class ForeshadowNavigationEditor {
public:
    virtual ~ForeshadowNavigationEditor() = default;
    // The pane manager shows the chapter (in the pane that already shows it, made
    // active, or in the active pane); false when it did not.
    virtual QCoro::Task<bool> openChapterInActivePane(QString chapterId) = 0;
    // The active pane selects [start, start + length) of the chapter.
    virtual QCoro::Task<bool> selectInActivePane(QString chapterId, int start, int length) = 0;
    virtual void updateActiveChapter(const QString &chapterId) = 0;
    virtual QCoro::Task<> updateBookRecentChapterId(QString chapterId) = 0;
    virtual void focusActivePane() = 0;

    // None while no editor page is open.
    static std::shared_ptr<ForeshadowNavigationEditor> fromLocator();
};

class ForeshadowChapterNavigation {
public:
    // True when the chapter is shown with the anchor text selected. Refused (false): no
    // chapter id, a chapter missing, in the trash or erased, an anchor not found or
    // found at two equally good places, an editor that does not show the chapter. An
    // error of the editor is logged and answered false.
    static QCoro::Task<bool> open(BookForeshadowEntity foreshadow, ForeshadowAnchorType type);

    // Replaces the locator's editor (tests); null puts it back.
    static void installEditor(std::shared_ptr<ForeshadowNavigationEditor> editor);
};
