#pragma once

// The hint popover of a panel's tile or row (the wardrobe's tile hints, the friends'
// gift notes): a card over its anchor on the dialog layer, placed by `PetHintPlacement`,
// fading in (at once under reduced motion) and closed by a click outside it within the
// panel, the back key or its owner. Its tag is owned by the open courtyard as a popup.

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DialogHandle;
class QWidget;

// Where a tile's or a note's hint bubble goes: at most 240 wide and 12 px inside the
// window's padding, below the target unless there is more room above (20-px margins,
// the keyboard counted at the bottom), at most 300 high, 8 px from the target, its centre
// on the target's centre but kept inside the bounds. None when the window leaves no room.
struct PetHintPlacement {
    static constexpr int kMaxWidth = 240;
    static constexpr int kMaxHeight = 300;
    static constexpr int kGap = 8;

    int width = 0;
    int maxHeight = 0;
    bool below = true;
    int left = 0; // the bubble's left edge, window coordinates

    // The bubble's top edge for its height.
    int top(const QRectF &target, int height) const
    {
        return below ? int(target.bottom()) + kGap : int(target.top()) - kGap - height;
    }
    static std::optional<PetHintPlacement> place(QSizeF window, QMarginsF padding, double keyboard, QRectF target);
};

struct PetHintPopover {
    // A new popover tag "<prefix><n>", owned by the open courtyard session when there is one.
    static QString tag(const QString &prefix);
    // Shows the card `build` makes for the placement over `anchor` under `tag`; none when
    // the window leaves no room. The mask lets clicks through everywhere but over `panel`.
    static std::unique_ptr<DialogHandle> show(QWidget *anchor, QWidget *panel, const QString &tag,
                                              std::function<QWidget *(const PetHintPlacement &place)> build);
};
