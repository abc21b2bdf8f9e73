// Start-up and shutdown of the front-end.

#include "ftform1.h"
#include "mon_application.h"

#include <memory>

int main()
{
  const auto APPLICATION = std::make_unique<TMonApplication>();
  be_app->GetAppInfo(&SAPPINFO);
  SET_APP_DIRECTORY(SAPPINFO.ref, SAPPINFO.ref.name != nullptr ? SAPPINFO.ref.name : "");
  FORM1 = new TForm1("KorVanis Front-end", B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_QUIT_ON_WINDOW_CLOSE,
                     B_CURRENT_WORKSPACE);
  FORM1->Show();
  be_app->Run();
  be_app->HideCursor();
  be_app->ShowCursor();
  FORM1 = nullptr; // TODO release per the kit's disposal rules
  return 0;
}
