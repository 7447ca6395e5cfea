// The database tests' helpers (running a Task to its end, a driven account session,
// raw connections) are shared with this program rather than copied.
#include "database/db_test_support.cpp"
