#pragma once

// The personal reminders as the main page takes them: the scope that keeps the counts
// fresh around the page, the badge on the user card's avatar and the account card's
// reminder rows. Registered with the main page at start-up.

struct MainPageReminderParts;

MainPageReminderParts personalReminderParts();
