/*
 * Draws the credits at fixed positions in a single view and lets the Ok button put the window
 * away. A press reaches the window as MSG_OK, and the window hides itself instead of quitting, so
 * the object behind ABOUT can be shown again without being rebuilt.
 */
#include "form_about.h"

#include "about_texts.h"
#include "test_catalogue.h"

#include "Bitmap.h"
#include "Button.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "TranslationUtils.h"

#include <memory>

TForm_About *ABOUT = nullptr;

namespace {

// A missing or unreadable file is simply not drawn.
void DRAW_PICTURE(BView *VIEW, const char *FILENAME, BPoint WHERE)
{
  // The names start with "./", so they are looked up from the process's current directory, not
  // from APP_DIRECTORY. The caller owns the bitmap, and the unique_ptr frees it after each draw.
  const std::unique_ptr<BBitmap> PICTURE(BTranslationUtils::GetBitmapFile(FILENAME));
  if (PICTURE)
    VIEW->DrawBitmap(PICTURE.get(), WHERE);
}

} // namespace

TMyView1::TMyView1(BRect FRAME, const char *NAME, uint32 RESIZING_MODE, uint32 FLAGS)
    : BView(FRAME, NAME, RESIZING_MODE, FLAGS)
{
}

void TMyView1::Draw(BRect)
{
  DrawString("This application was written with :", BPoint(10, 10));
  DRAW_PICTURE(this, "./icones/zentrilo_image1.png", BPoint(10, 15));
  DrawString("KorVanis GUI Version 0.1", BPoint(80, 120));
  DRAW_PICTURE(this, "./icones/v3mem.jpeg", BPoint(80, 130));
  DrawString("This application used korvanis develloped by", BPoint(10, 240));
  DrawString("KorVanis project : " KORVANIS_HOMEPAGE, BPoint(10, 260));
  DrawString("Ported on BeOS by the KorVanis project", BPoint(10, 280));
}

TForm_About::TForm_About()
    : BWindow(BRect(200, 100, 500, 400), "About...", B_MODAL_WINDOW, B_NOT_RESIZABLE | B_QUIT_ON_WINDOW_CLOSE,
              B_CURRENT_WORKSPACE)
{
  auto VIEW = std::make_unique<TMyView1>(BRect(0, 0, 300, 300), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  AddChild(VIEW.get());
  // Released only after AddChild() has taken the view, so an exception before that point still
  // frees it.
  AVIEW = VIEW.release();
  auto OK = std::make_unique<BButton>(BRect(240, 270, 290, 290), "Button2", "Ok", new BMessage(MSG_OK),
                                      B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
  OK->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AVIEW->AddChild(OK.get());
  BUTTON2 = OK.release();
}

void TForm_About::MessageReceived(BMessage *MESSAGE)
{
  BWindow::MessageReceived(MESSAGE);
  if (MESSAGE->what == MSG_OK)
    Hide();
}
