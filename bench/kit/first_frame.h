#pragma once
// For the start-up bench: once the first window of the process has been painted, prints
// "first_frame_us N" (microseconds since the launcher's clock reading in BENCH_LAUNCH_NS, taken on
// CLOCK_MONOTONIC just before it started the process) and ends the process at once, so that what is
// measured is start-up alone. Call it after the Qt application object exists, before its event loop.
void ExitAtFirstFrame();
