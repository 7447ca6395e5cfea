#pragma once

// "房间信息": the joined room as it was when the dialog opened, one labelled row per
// fact (SpellingRoomDialogLogic::roomInfoRows). 430 wide, at most min(0.78 × screen
// height, 620) high, rows scrolling; a click on the mask, Escape or the close icon
// closes it.

#include "entity/room/room_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

class SpellingRoomInfoDialog {
public:
    static constexpr const char *kTag = "spellingRoomInfoDialog";
    static constexpr int kWidth = 430;

    static DialogHandle show(const RoomEntity &room);
};
