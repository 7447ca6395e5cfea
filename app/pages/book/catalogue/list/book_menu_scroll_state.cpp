/*
 * Keeps at most one waiting reveal and decides how a list gets to it. reveal() replaces whatever
 * waited, pending() drops a request whose check fails, and consume() clears it once a list takes
 * it on. plan() turns a computed target into a jump, an animation or nothing.
 */
#include "pages/book/catalogue/list/book_menu_scroll_state.h"

#include <algorithm>
#include <cmath>

void BookMenuScrollState::reveal(std::optional<QString> rowId, BookMenuRevealOptions options)
{
    auto request = std::make_shared<BookMenuScrollRequest>();
    request->rowId = std::move(rowId);
    request->alignTop = options.alignTop;
    request->animated = options.animated;
    request->isCurrent = std::move(options.isCurrent);
    m_pending = std::move(request);
}

BookMenuScrollRequestPtr BookMenuScrollState::pending()
{
    if (m_pending && m_pending->isCurrent && !m_pending->isCurrent()) m_pending.reset();
    return m_pending;
}

bool BookMenuScrollState::consume(const BookMenuScrollRequestPtr &request)
{
    // Comparing pointers keeps a list that held on to an older request from clearing a newer one.
    if (!request || pending() != request) return false;
    m_pending.reset();
    return true;
}

double BookMenuScrollState::initialOffset(const BookMenuLayout &layout, double viewport)
{
    // Without a usable viewport the reveal stays pending for a later call.
    if (!std::isfinite(viewport) || viewport <= 0) return 0;
    const BookMenuScrollRequestPtr request = pending();
    const double start = layout.clampOffset(offset, viewport);
    if (!request) return start;
    consume(request);
    return layout.revealOffset(request->alignTop, request->rowId, start, viewport);
}

void BookMenuScrollState::replaceRowIds(const QHash<QString, QString> &oldToNew)
{
    const BookMenuScrollRequestPtr request = pending();
    if (!request || !request->rowId) return;
    const auto it = oldToNew.constFind(*request->rowId);
    if (it == oldToNew.cend()) return;
    // The request is shared and const, so a changed copy takes its place; a pointer taken earlier
    // no longer passes consume().
    auto replaced = std::make_shared<BookMenuScrollRequest>(*request);
    replaced->rowId = it.value();
    m_pending = std::move(replaced);
}

BookMenuRevealStep BookMenuRevealStep::plan(double current, double target, double viewport, bool animated,
                                            bool reduceMotion)
{
    BookMenuRevealStep step;
    step.target = target;
    const double distance = std::abs(target - current);
    if (!std::isfinite(distance) || distance < kMinimumDistance) return step;
    // With a viewport of 600, a move of 1200 can still animate and one of 1201 jumps.
    const bool withinTwoViewports = std::isfinite(viewport) && distance <= 2 * viewport;
    step.kind = animated && !reduceMotion && withinTwoViewports ? Kind::animate : Kind::jump;
    return step;
}

double BookMenuRevealStep::easeOutCubic(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return 1 - u * u * u;
}
