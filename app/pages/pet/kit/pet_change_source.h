#pragma once

// What a pet controller offers the views that follow it: listen() for its changes. The
// controller tells of a change through m_changes.

#include "data/pet/pet_change_notifier.h"

#include <functional>

class PetChangeSource {
public:
    [[nodiscard]] PetChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

protected:
    PetChangeNotifier m_changes;
};
