#pragma once

// The pictures the stand-in's world shows (avatars, post pictures, covers), drawn at
// start and served by the front at /media/<name>, and a four-second lesson video
// (/media/lesson.mkv).

#include "fake_service/fake_service.h"

namespace standin {

class Relay;

void serveMedia(fake::Service &front, Relay &relay);

} // namespace standin
