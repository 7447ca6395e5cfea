#pragma once

// What a pane's controller needs of the pane's view: the writing area's vertical scroll,
// the caret and selection geometry of the body text, and the keyboard focus of the two
// fields. The view (EditorBodyWidget) implements it and hands itself to the controller
// while it is shown; without a view the controller positions nothing.
//
// Body coordinates: 0 is the top of the body text, which starts 60 px (the title row)
// below the top of the scrolled content. Scroll offsets are in content coordinates.

#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

class EditorPaneViewAccess {
public:
    static constexpr qreal kTitleRowHeight = 60;

    virtual ~EditorPaneViewAccess() = default;

    // The scroll view is shown and laid out.
    virtual bool isScrollAttached() const = 0;
    virtual qreal scrollOffset() const = 0;
    virtual qreal maxScrollExtent() const = 0;
    virtual void jumpTo(qreal offset) = 0;
    // Scrolls over `durationMs` with an ease-in-out curve (at once when the platform asks
    // for reduced motion).
    virtual void animateTo(qreal offset, int durationMs) = 0;
    // As animateTo, but the target is asked again at every step and the last step lands
    // on it: a target measured in text whose heights are still estimated (a long chapter
    // laid out only where it was drawn) follows that text as the estimates turn exact.
    virtual void animateToTarget(std::function<qreal()> target, int durationMs) = 0;

    // The body text is laid out, so the geometry below answers.
    virtual bool isBodyLaidOut() const = 0;
    // The caret box at `offset`, in body coordinates; none while not laid out.
    virtual std::optional<QRectF> caretRect(int offset) = 0;
    // The line boxes of [from, to), in body coordinates; empty while not laid out.
    virtual QList<QRectF> selectionBoxes(int from, int to) = 0;

    virtual bool isTitleMounted() const = 0;
    virtual bool hasBodyFocus() const = 0;
    virtual bool hasTitleFocus() const = 0;
    virtual void focusBody() = 0;
    // Gives the body the keyboard focus when the author's keys would go nowhere better:
    // this is the active pane of a shown editor and no dialog waits for an answer.
    virtual void offerBodyFocus() = 0;
    virtual void focusTitle() = 0;
    virtual void unfocusFields() = 0;
    // Selects [from, to) of the title field.
    virtual void selectTitle(int from, int to) = 0;
};
