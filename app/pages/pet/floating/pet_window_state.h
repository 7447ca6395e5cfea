#pragma once

// Whether the main window is visible and in the foreground, for the pet: the coordinator
// refreshes and observes only while the author can see the pet. Started once, when the
// floating pet or the courtyard first appears; never stopped. UI thread only.

#include "data/pet/pet_change_notifier.h"
#include "pages/pet/kit/pet_change_source.h"

#include <memory>

class PetWindowObserver;

class PetWindowState : public PetChangeSource {
public:
    static PetWindowState &instance();
    PetWindowState();
    ~PetWindowState();

    // The first call tells the coordinator it is not in front, starts it and starts the
    // window observer; later calls do nothing.
    void start();
    bool started() const { return m_observer != nullptr; }
    bool visible() const { return m_visible; }
    bool foreground() const { return m_foreground; }
    PetWindowObserver *observer() const { return m_observer.get(); }

private:
    void publish(bool visible, bool foreground);

    bool m_visible = false;
    bool m_foreground = false;
    std::unique_ptr<PetWindowObserver> m_observer;
};
