#pragma once

// What the post detail hands to screens built elsewhere: editing the post and sharing
// it. Tests record the calls with a double.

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
};
