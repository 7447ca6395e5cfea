/*
 * Places a caller-built card beside an anchor and attaches it to the dialog layer. show() takes
 * the window's size, insets and keyboard height, and place() turns them into a width, a height
 * limit and a side. The layer's builder then makes the card, and targetAdjust uses the card's own
 * height to work out the final position.
 */
#include "pages/pet/kit/pet_hint_popover.h"

#include "pages/pet/kit/pet_window_insets.h"
#include "pages/pet/pet_dialog_session.h"
#include "utils/motion_preferences.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Example: window 400 × 600 without padding or keyboard, target at (300, 500) sized 60 × 40. The
// bounds are 12 to 388, so the width is 240. Above there are 480 px, below 40, so it goes above
// with a limit of 300. The centre 330 is clamped to 268, and left is 148.
std::optional<PetHintPlacement> PetHintPlacement::place(QSizeF window, QMarginsF padding, double keyboard, QRectF target)
{
    const double left = padding.left() + 12;
    const double right = window.width() - padding.right() - 12;
    const double width = std::min(right - left, double(kMaxWidth));
    const double above = std::max(0.0, target.top() - padding.top() - 20);
    // The larger of the bottom padding and the keyboard counts, not their sum.
    const double below = std::max(0.0, window.height() - std::max(padding.bottom(), keyboard) - target.top() - target.height() - 20);
    const double height = std::min(std::max(above, below), double(kMaxHeight));
    if (width <= 0 || height <= 0) return std::nullopt;
    PetHintPlacement placement;
    placement.width = int(std::floor(width));
    placement.maxHeight = int(std::floor(height));
    placement.below = above <= below;
    const double centre = std::clamp(target.center().x(), left + width / 2, right - width / 2);
    placement.left = int(std::round(centre - width / 2));
    return placement;
}

QString PetHintPopover::tag(const QString &prefix)
{
    // The counter runs across all prefixes, so two calls do not produce the same number.
    static quint64 serial = 0;
    const QString tag = prefix + QString::number(++serial);
    const std::shared_ptr<PetDialogSession> session = PetDialogSession::current();
    // A session may hand back a different string, so callers must use the returned tag.
    return session ? session->own(tag, PetDialogSession::EntryKind::popup) : tag;
}

std::unique_ptr<DialogHandle> PetHintPopover::show(QWidget *anchor, QWidget *panel, const QString &tag,
                                                   std::function<QWidget *(const PetHintPlacement &place)> build)
{
    const PetWindowInsets window = PetWindowInsets::of(anchor);
    const QRectF rect(QPointF(anchor->mapTo(anchor->window(), QPoint(0, 0))), QSizeF(anchor->size()));
    const std::optional<PetHintPlacement> placement = PetHintPlacement::place(window.size, window.insets, window.keyboard, rect);
    if (!placement) return nullptr;
    const PetHintPlacement place = *placement;
    // Carries the card from the builder to targetAdjust. It is null until the card is built and
    // again once the card is destroyed.
    auto bubble = std::make_shared<QPointer<QWidget>>();
    DialogOptions options;
    options.tag = tag;
    options.maskColor = QColor(Qt::transparent);
    options.clickMaskDismiss = true;
    options.backDismiss = true;
    options.animationMs = (MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation()) ? 0 : 100;
    options.animation = DialogAnimation::Fade;
    options.instantClose = true;
    // The mask closes the bubble outside the panel only: the panel itself stays usable.
    options.maskHole = DialogOptions::holeOver(panel);
    options.builder = [build = std::move(build), place, bubble](const DialogHandle &) {
        QWidget *card = build(place);
        *bubble = card;
        return card;
    };
    // The layer hangs the bubble under the point returned, centred on the anchor: move that
    // point so the bubble lands where the placement says.
    options.targetAdjust = [place, rect, bubble](QPoint, QSize size) {
        // The height matters when the bubble sits above: for a target top of 500 and a 100 px
        // card, top is 500 - 8 - 100 = 392.
        const int height = *bubble ? std::min((*bubble)->sizeHint().height(), place.maxHeight) : 0;
        return QPoint(place.left + place.width / 2 - size.width() / 2, place.top(rect, height) - size.height());
    };
    return std::make_unique<DialogHandle>(DialogLayer::attach(anchor, options));
}
