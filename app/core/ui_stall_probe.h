#pragma once

// A measuring aid for the UI thread, off unless the environment asks for it: with
// SORV_STALL_PROBE set to a file path, a heartbeat on the UI thread writes every gap of the
// event loop over 16 ms to that file, with the UI thread's CPU time over the gap, the last
// event the loop started delivering before it, and call stacks of the UI thread sampled by
// a watchdog thread while the gap lasted (module + offset, for addr2line). bench/ui_stalls
// reads the file. Nothing of it runs when the variable is unset.

namespace core {

// Starts the probe once, on the UI thread, when SORV_STALL_PROBE names a file; returns
// whether it runs.
bool startUiStallProbeIfAsked();

} // namespace core
