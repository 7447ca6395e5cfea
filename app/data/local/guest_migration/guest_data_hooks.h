#pragma once

// Puts the guest-data work into the account session's hooks: sealing, merging, the
// pending check and the local-data progress the session publishes around a merge.

struct AccountHooks;

void installGuestDataHooks(AccountHooks &hooks);
