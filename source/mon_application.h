#pragma once
// The application object and how the application finds its own directory.

#include "Application.h"
#include "Entry.h"

#include <string>

class TMonApplication : public BApplication {
public:
  TMonApplication(); // under the application's signature

  void MessageReceived(BMessage *MESSAGE) override;
  // Consents at once, without asking the windows.
  bool QuitRequested() override;
  void ReadyToRun() override;
};

// APP_DIRECTORY := the directory of the executable REF names, ending in "/"; NAME is the
// executable's own file name. Unchanged when REF names no path.
void SET_APP_DIRECTORY(entry_ref REF, std::string NAME);
