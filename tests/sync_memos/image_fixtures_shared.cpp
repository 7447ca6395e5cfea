// The image tests' generated pictures are shared with this program rather than copied.
#include "images/image_fixtures.cpp"
