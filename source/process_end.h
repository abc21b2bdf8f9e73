#pragma once
// Work that has to be done however this process ends on its own account: by returning from
// main or calling exit anywhere, or by an exception that nothing catches, which would otherwise
// abort at once.

// ACTION runs once the process ends, the last registered first. It may run on any thread, and
// more than once when one way of ending leads to another.
void AT_PROCESS_END(void (*ACTION)());
