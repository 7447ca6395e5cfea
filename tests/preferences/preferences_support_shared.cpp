// The account tests' set-up and the account forms' window with its dialog layer are
// shared with this program rather than copied.
#include "account/account_test_support.cpp"
#include "account_ui/account_ui_support.cpp"
