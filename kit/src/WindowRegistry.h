#pragma once
// Every window that exists, and the application that a window asks to quit. The registry's lock is
// held only for a moment and never while waiting for anything, so any thread may take it; a window
// in the registry has not yet begun to be disposed of.
#include <functional>
#include <vector>

#include "SupportDefs.h"

class BLooper;
class BWindow;

namespace kit {

void AddWindow(BWindow* window);
void RemoveWindow(BWindow* window);

// The windows as they are now, in the order they were made; any of them may go meanwhile.
std::vector<BWindow*> WindowsNow();
int32 CountWindows();
BWindow* WindowAt(int32 index);
// Calls `visit` for each window with the registry locked, so none can go meanwhile. `visit` must
// neither wait nor make or dispose of a window.
void ForEachWindow(const std::function<void(BWindow*)>& visit);
// Calls `visit` with the registry locked if `window` is still there; returns whether it was.
bool WithWindow(BWindow* window, const std::function<void()>& visit);

// The application object while it exists: posts B_QUIT_REQUESTED to it, unless there is none.
void SetApplication(BLooper* application);
void AskApplicationToQuit();

}  // namespace kit
