// The database tests' helpers (log capture, raw connections, a driven account) are
// shared with this program rather than copied.
#include "database/db_test_support.cpp"
