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

// The application object: one per process, reachable as be_app. Make it first, on the main thread;
// Run() is the event loop on that thread, and the application's own messages are handled there.
//
// What the program may rely on:
//  - Without a display the constructor says so in one line on standard error and exits with status 1.
//  - SIGINT, SIGTERM and SIGHUP arrive as B_QUIT_REQUESTED; QuitRequested() true -> Quit() -> Run() returns.
//    A SIGHUP ignored when the application object is made (nohup) stays ignored.
//  - The program never deletes a window: a window is disposed of by the kit when it quits. Windows still
//    open when the application object is destroyed are disposed of then; one whose thread is busy in a
//    handler is not waited for, and its thread is left to end with the process.
//  - Quit() only ends Run(); the windows stay until the application object goes.
class BApplication : public BLooper {
 public:
  explicit BApplication(const char* signature);
  virtual ~BApplication();

  virtual thread_id Run();  // returns when the application has quit
  virtual void Quit();
  virtual bool QuitRequested();  // asks every window; one busy in a handler counts as a no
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
