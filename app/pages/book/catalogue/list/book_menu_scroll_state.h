#pragma once

// A catalogue list's remembered scroll offset and the reveal waiting for a list view to
// apply it. Owned by the catalogue controller, so it outlives the list views that come
// and go with tab, filter and book changes.

#include "pages/book/catalogue/list/book_menu_layout.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct BookMenuScrollRequest {
    std::optional<QString> rowId; // none: the top of the list
    bool animated = false;
    bool alignTop = false;
    // Answers whether the request still means something; a request without it always does.
    std::function<bool()> isCurrent;
};

using BookMenuScrollRequestPtr = std::shared_ptr<const BookMenuScrollRequest>;

struct BookMenuRevealOptions {
    bool alignTop = false;
    bool animated = false;
    std::function<bool()> isCurrent;
};

class BookMenuScrollState {
public:
    double offset = 0;

    void reveal(std::optional<QString> rowId, BookMenuRevealOptions options = {});
    // The pending request once validated: one whose check answers false is dropped.
    BookMenuScrollRequestPtr pending();
    // True (and the request cleared) only for the pending request itself, by identity.
    bool consume(const BookMenuScrollRequestPtr &request);
    void cancel() { m_pending.reset(); }
    // Where a list view that is being created starts: the remembered offset clamped to
    // the layout, or the pending reveal's target (which consumes it).
    double initialOffset(const BookMenuLayout &layout, double viewport);
    // Follows a row whose id changed (an identity repair) without losing the reveal.
    void replaceRowIds(const QHash<QString, QString> &oldToNew);

private:
    BookMenuScrollRequestPtr m_pending;
};

// What a list view does with a reveal once it knows its offset and viewport.
struct BookMenuRevealStep {
    enum class Kind { none, animate, jump };
    Kind kind = Kind::none;
    double target = 0;

    static constexpr int kAnimationMs = 240;
    static constexpr double kMinimumDistance = 0.5;

    // `target` is already clamped to the scroll range; short moves are dropped, moves
    // beyond two viewports (or with reduced motion) jump.
    static BookMenuRevealStep plan(double current, double target, double viewport, bool animated,
                                   bool reduceMotion);
    // Ease-out cubic of t in [0, 1].
    static double easeOutCubic(double t);
};
