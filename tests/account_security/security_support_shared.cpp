// The account forms' set-up is shared with this program rather than copied.
#include "account/account_test_support.cpp"
#include "account_ui/account_ui_support.cpp"
