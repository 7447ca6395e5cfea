#pragma once

// Which courtyard scenes are on screen, so that a refresh can tell the service that the
// courtyard is being looked at. The scenes add and remove themselves.

#include "core/json/json.h"

#include <QSet>

class PetCourtyardPresence {
public:
    void setVisible(const void *scene, bool visible);
    // At least one scene is visible.
    bool visible() const { return !m_scenes.isEmpty(); }
    // {"courtyard": true} when in front and a scene is visible; an empty query otherwise.
    core::Json query(bool foreground) const;
    // The query a request was sent with lacked "courtyard" and would carry it now.
    bool needsFollowUp(const core::Json &sentQuery, bool foreground) const;

private:
    QSet<const void *> m_scenes;
};
