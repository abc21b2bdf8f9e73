// Start-up bench on the kit: the front-end's main window, shown once; the process ends at its first
// painted frame (see first_frame.h). Its peer, direct_qt.cpp, builds the same 21 views with Qt alone.
#include <Application.h>

#include "first_frame.h"
#include "ftform1.h"

int main() {
  BApplication application("application/x-vnd.KorVanis-StartupBench");
  ExitAtFirstFrame();
  auto* window = new TForm1("KorVanis Front-end", B_TITLED_WINDOW,
                            B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE, B_CURRENT_WORKSPACE);
  window->Show();
  application.Run();
  return 0;
}
