// The account tests' set-up (settings store, fake service with its accounts, the
// account session with recording hooks) is shared with this program rather than copied.
#include "account/account_test_support.cpp"
