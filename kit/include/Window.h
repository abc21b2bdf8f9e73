#pragma once
#include "Looper.h"
#include "Rect.h"

class BView;

enum window_type {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_ASYNCHRONOUS_CONTROLS = 0x00080000,
  B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

enum : uint32 { B_CURRENT_WORKSPACE = 0, B_ALL_WORKSPACES = 0xffffffff };

// A window on the screen, with its own thread on which its messages are handled.
//
// What the program may rely on:
//  - The frame is the content area in screen coordinates, with inclusive edges.
//  - The first Show() starts the window's thread; messages posted before wait in the queue. Each is
//    handled there, in order, with the window locked; an exception thrown by a handler drops that one
//    message. Show() and Hide() nest.
//  - Calls from any thread into the window and its views are done on the main thread and return when
//    done. A handler that blocks for minutes stops only this window's messages: the window still
//    repaints, and other windows go on.
//  - Quit() disposes of the window exactly once. From the window's own thread it returns, and the window
//    goes when the current handler returns; from another thread it returns once the window has gone
//    (on the main thread at once, which never waits for a window's thread). Never delete a window.
//  - The close box sends B_QUIT_REQUESTED; B_QUIT_ON_WINDOW_CLOSE posts B_QUIT_REQUESTED to be_app when
//    the window quits. A B_MODAL_WINDOW has no close box; closed by the window manager anyway, it is
//    hidden, not disposed of. While shown, it takes the input from the other windows.
class BWindow : public BLooper {
 public:
  BWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  virtual ~BWindow();

  virtual void Show();  // the first Show starts the window's thread
  virtual void Hide();
  bool IsHidden() const;
  virtual void Quit();
  virtual bool QuitRequested();
  virtual void MessageReceived(BMessage* message);
  virtual void DispatchMessage(BMessage* message, BHandler* handler);

  void AddChild(BView* child, BView* before = nullptr);
  bool RemoveChild(BView* child);
  int32 CountChildren() const;
  BView* ChildAt(int32 index) const;
  BView* FindView(const char* name) const;
  BView* CurrentFocus() const;

  status_t AddToSubset(BWindow* window);  // a modal window stays in front of its subset
  void UpdateIfNeeded();                  // draws pending updates now

  BRect Frame() const;  // screen coordinates
  BRect Bounds() const;
  void MoveTo(BPoint where);
  void MoveTo(float x, float y);
  void ResizeTo(float width, float height);
  const char* Title() const;
  void SetTitle(const char* title);
  window_type Type() const;
  uint32 Flags() const;
  uint32 Workspaces() const;

  struct Data;  // the kit's side of the window; not for the application
  Data* WindowData() const { return fWindowData; }

 private:
  Data* fWindowData;
};
