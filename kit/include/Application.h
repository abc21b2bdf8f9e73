#pragma once
#include "Entry.h"
#include "Looper.h"

class BWindow;

enum { B_MIME_TYPE_LENGTH = 240 };

struct app_info {
  app_info();
  thread_id thread;
  team_id team;
  port_id port;
  uint32 flags;
  entry_ref ref;  // the running executable
  char signature[B_MIME_TYPE_LENGTH];
};

// The application object: one per process, reachable as be_app. Run() is the event loop on the calling thread.
class BApplication : public BLooper {
 public:
  explicit BApplication(const char* signature);
  virtual ~BApplication();

  virtual thread_id Run();  // returns when the application has quit
  virtual void Quit();
  virtual bool QuitRequested();  // asks every window
  virtual void ReadyToRun();
  virtual void MessageReceived(BMessage* message);
  virtual void DispatchMessage(BMessage* message, BHandler* handler);

  status_t GetAppInfo(app_info* info) const;
  void HideCursor();
  void ShowCursor();
  bool IsCursorHidden() const;
  int32 CountWindows() const;
  BWindow* WindowAt(int32 index) const;

 private:
  struct AppData;
  AppData* fAppData;
};

extern BApplication* be_app;
