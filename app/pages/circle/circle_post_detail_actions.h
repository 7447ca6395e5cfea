#pragma once

// What the post detail hands to screens built elsewhere: editing the post, sharing it,
// moderating it. Each default says
// "该功能暂不可用" instead of pretending, until the screen that provides it replaces
// the entry; tests record the calls with a double.

#include "entity/circle/circle_post_entity.h"

#include <functional>

struct CirclePostEditorSubmitResult;

class CirclePostDetailActions {
public:
    virtual ~CirclePostDetailActions() = default;

    // The post editor on `post`; `onSubmitted` after a successful submission.
    virtual void editPost(const CirclePostEntity &post, std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted);
    // The share dialog of a published post; `onShared` once the service counted a share
    // (the dialog raises its own copy's count: the caller raises its record's).
    virtual void sharePost(const CirclePostEntity &post, std::function<void()> onShared);
    // The moderation dialog of a community manager; `onChanged` reloads the detail.
    virtual void openModeration(const CirclePostEntity &post, std::function<void()> onChanged);
    // Closes the moderation dialog of the post when it is open (before the editor opens).
    virtual void closeModeration(qint64 postId);

protected:
    virtual void unavailable();
};
