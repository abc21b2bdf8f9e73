/*
 * Passes the application's events on to the framework and derives the program's directory from its
 * executable's path.
 */
#include "mon_application.h"

#include "ftform1.h"

#include "Path.h"

TMonApplication::TMonApplication() : BApplication("application/x-vnd.Zentrilo") {}

void TMonApplication::MessageReceived(BMessage *MESSAGE) { BApplication::MessageReceived(MESSAGE); }

bool TMonApplication::QuitRequested() { return BLooper::QuitRequested(); }

void TMonApplication::ReadyToRun() { BApplication::ReadyToRun(); }

void SET_APP_DIRECTORY(entry_ref REF, std::string NAME)
{
  BPath PATH;
  if (PATH.SetTo(&REF) != B_OK)
    return;
  // No length limit: the path is used whole.
  const std::string S = PATH.Path();
  if (S.size() <= NAME.size())
    return;
  // Only the name is cut, so the slash stays: "/apps/gui" less "gui" gives "/apps/".
  APP_DIRECTORY = S.substr(0, S.size() - NAME.size());
}
