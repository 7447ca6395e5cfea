/*
 * Turns the box of the current pet dialog session into margins measured from the edges of the
 * window. Nothing is kept between calls, so a caller has to ask again after a resize.
 */
#include "pages/pet/kit/pet_window_insets.h"

#include "pages/pet/pet_dialog_session.h"

#include <QWidget>

#include <algorithm>

PetWindowInsets PetWindowInsets::of(const QWidget *context)
{
    PetWindowInsets out;
    const QWidget *window = context ? context->window() : nullptr;
    if (!window) return out;
    out.size = QSizeF(window->size());
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    // Without a session the rectangle is null, so the emptiness test below leaves the insets at
    // zero.
    const QRect rect = session ? session->rect() : QRect();
    const double left = rect.left(), top = rect.top();
    // Added up from the width because QRect::right() is one less than the true edge.
    const double right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    // Without a box: the window's own safe area, which a desktop window does not have.
    if (left >= right || top >= bottom) return out;
    // For a window 1200 wide and a box from 300 to 900, left and right are both 300. A box
    // reaching past an edge gives 0 there.
    out.insets = QMarginsF(std::max(0.0, left), std::max(0.0, top), std::max(0.0, out.size.width() - right),
                           std::max(0.0, out.size.height() - bottom));
    return out;
}
