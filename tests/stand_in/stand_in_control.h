#pragma once

// The control routes: a person or a test plays the service's other side through them
// (faults of an area, another member in a room, the friend's pet). See README.md.

#include "fake_service/fake_service.h"

namespace standin {

class Relay;
struct World;

void routeControls(fake::Service &front, Relay &relay, World &world);

} // namespace standin
