#pragma once

#include <QString>

namespace testenv {

// Points HOME and the XDG folders of the whole test process at a private folder.
void isolateProcess();
// Gives the current test fresh, empty HOME/XDG folders (called by the test main).
void beginTest();
// Resets singletons, clock and scheduler, and removes the test's folders.
void endTest();

// The current test's private root folder (HOME is <root>/home).
QString testRoot();

// Runs the event loop until `predicate` holds or `timeoutMs` of real time passed.
// For waiting on other processes and sockets only; logic under test uses virtual time.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

} // namespace testenv
