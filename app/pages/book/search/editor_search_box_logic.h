#pragma once

// The chapter's find-and-replace box: one keyword searched in the body of the active
// editor pane, every match highlighted, a current match that follows the caret, stepping
// with wrap-around, replacing one match or all of them (each one undo step).
//
// One per editor page, registered in the locator beside the page's other controllers.
// It never keeps a pane: every operation asks the pane manager for the active one. While
// the box is shown it follows that pane's body (text changes recompute the matches,
// caret moves pick the current match); while hidden every request does nothing.
//
// The box floats over the editor area at a place kept as fractions of the area's size,
// so it keeps its relative place when the window is resized; a drag never takes it
// beyond the area's edges.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/editor/rich_text_annotation.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

class EditorBodyTabLogic;

class EditorSearchBoxLogic : public std::enable_shared_from_this<EditorSearchBoxLogic> {
public:
    static constexpr double kBoxWidth = 300.0;
    static constexpr double kBoxHeight = 180.0;
    static constexpr QRgb kMatchColor = 0xFF0099FF;
    static constexpr qreal kMatchOpacity = 0.2;
    // Longer bodies are searched on a worker when the author changes them.
    static constexpr qsizetype kWorkerSearchThreshold = 256 * 1024;

    EditorSearchBoxLogic();
    ~EditorSearchBoxLogic();

    // Locator hooks.
    void onInit() {}
    void onClose();
    bool isClosed() const { return m_closed; }

    // ---- the fields -------------------------------------------------------------------
    const QString &searchText() const { return m_searchText; }
    const QString &replaceText() const { return m_replaceText; }
    // The search field's listener runs on every change of its text.
    void setSearchText(const QString &text);
    void setReplaceText(const QString &text);
    // The view focuses the search field when asked (after the next frame).
    void setFocusSearchField(std::function<void()> focus) { m_focusSearchField = std::move(focus); }

    // ---- showing ----------------------------------------------------------------------
    void switchSearchBarDisplay();
    void openSearchBox();
    void closeSearchBox();
    bool isShown() const { return m_visible; }
    // The search field's listener: a new keyword makes the first match current.
    void onSearchContentChanged();
    // Recomputes the matches in the active pane's body. `isNeedAdjustIndex`: the body,
    // the pane or its chapter changed, so the current number is kept inside the matches.
    void detectSearchAnnotations(bool isNeedAdjustIndex = false, bool searchWordChanged = false);
    void scrollToCurrentAnnotationIndex();
    // The match containing the selection becomes current (the later of two adjacent).
    void onCursorChangedUpdateIndex(TextRange selection);
    void selectNext();
    void selectPrev();
    void replace();
    void replaceAll();
    // From the full-book search: shows the box and searches `text` in the chapter just
    // opened, after the next frame.
    void fullSearchHandle(const QString &text);

    const QList<RichTextAnnotation> &annotations() const { return m_annotations; }
    int currentIndex() const { return m_currentIndex; }
    bool hasMatches() const { return !m_annotations.isEmpty(); }
    bool hasCurrentMatch() const { return m_currentIndex >= 0 && m_currentIndex < m_annotations.size(); }
    // "i/n", or "0/0" without matches.
    QString counterText() const;

    // ---- placement --------------------------------------------------------------------
    // The area the box floats in, at every layout of it.
    void layoutArea(double width, double height);
    // The box's top-left corner in the area.
    QPointF boxOffset() const;
    QPointF position() const { return m_position; }
    void dragStart(QPointF pointer);
    void dragUpdate(QPointF pointer);
    void dragEnd();

    // "update": the box re-applies the state.
    EditorChangeNotifier &changes() { return m_changes; }

    // The matches of `keyword` in `text`, numbered, in the search style.
    static QList<RichTextAnnotation> matchesIn(const QString &text, const QString &keyword);

private:
    std::shared_ptr<EditorBodyTabLogic> activePane() const;
    void tellPane();
    void reportSurface();
    void requestSearchFieldFocus();
    void followActivePane();
    void onFollowedBodyChanged();
    void update() { m_changes.notify(); }
    void applyAnnotations(QList<RichTextAnnotation> annotations, bool isNeedAdjustIndex, bool searchWordChanged);
    void scheduleBackgroundSearch();
    static QCoro::Task<> runBackgroundSearch(std::shared_ptr<EditorSearchBoxLogic> self);

    QString m_searchText;
    QString m_replaceText;
    QString m_lastKeyword;
    QList<RichTextAnnotation> m_annotations;
    int m_currentIndex = -1;
    bool m_visible = false;
    bool m_closed = false;

    QPointF m_position;
    QPointF m_committedPosition;
    QPointF m_dragStart;
    double m_availableWidth = 0;
    double m_availableHeight = 0;

    std::function<void()> m_focusSearchField;
    EditorChangeNotifier m_changes;
    // The body the box follows while shown, and what of it was seen last.
    EditorChangeNotifier::Subscription m_bodySubscription;
    std::weak_ptr<EditorBodyTabLogic> m_followedPane;
    quint64 m_followedRevision = 0;
    bool m_inBodyChange = false;
    // Raised by every recomputation; a background scan applies only while it holds.
    quint64 m_searchGeneration = 0;
    quint64 m_backgroundRequest = 0;
    bool m_backgroundSearchRunning = false;
};
