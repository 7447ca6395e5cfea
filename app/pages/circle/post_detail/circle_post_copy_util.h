#pragma once

// The title a post shows and the text its "复制正文" puts on the clipboard.

#include "entity/circle/circle_post_entity.h"

#include <QString>

class CirclePostCopyUtil {
public:
    // The trimmed title, else summary, else content, else "无标题帖子".
    static QString displayTitle(const CirclePostEntity &post);
    // The trimmed content (empty when absent).
    static QString bodyText(const CirclePostEntity &post);
};
