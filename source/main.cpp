// Start-up and shutdown of the front-end.

#include "ftform1.h"
#include "mon_application.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

int main(int ARGC, char **ARGV)
{
  // Answered before any window or display is needed; every other argument is ignored.
  if (ARGC == 2 && std::strcmp(ARGV[1], "--version") == 0) {
    return std::printf("korvanis-gui %s\n", KORVANIS_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    const auto APPLICATION = std::make_unique<TMonApplication>();
    be_app->GetAppInfo(&SAPPINFO);
    SET_APP_DIRECTORY(SAPPINFO.ref, SAPPINFO.ref.name != nullptr ? SAPPINFO.ref.name : "");
    FORM1 = new TForm1("KorVanis Front-end", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE,
                       B_CURRENT_WORKSPACE);
    FORM1->Show();
    be_app->Run();
    be_app->HideCursor();
    be_app->ShowCursor();
    // A main window that quit is gone already; one still open, because a quit request from
    // elsewhere ended the loop, is disposed of with the application object.
    FORM1 = nullptr;
  } catch (const std::exception &FAILURE) {
    // Only building the application or its window can fail here.
    std::fprintf(stderr, "korvanis-gui: %s\n", FAILURE.what());
    return 1;
  }
  return 0;
}
