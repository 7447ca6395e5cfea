// The virtual clock and the restored account for the reminder probe. The support
// library cannot be linked into a program of its own (it carries the tests' main),
// and its sources compile there in batches, so the probe compiles these two itself.
#include "../restored_account.cpp"
#include "../virtual_time.cpp"
