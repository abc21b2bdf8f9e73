#include "form_graph.h"

#include "test_catalogue.h"

#include "Button.h"
#include "InterfaceDefs.h"
#include "Message.h"

#include <memory>

TForm_Graph *GRAPH = nullptr;

const rgb_color NOIR = {0, 0, 0, 255};
const rgb_color COL1 = {255, 0, 0, 255};
const rgb_color COL2 = {0, 255, 0, 255};
const rgb_color COL3 = {0, 0, 255, 255};
const rgb_color COL4 = {255, 0, 255, 255};

TMyGraph::TMyGraph(BRect FRAME, const char *NAME, uint32 RESIZING_MODE, uint32 FLAGS)
    : BView(FRAME, NAME, RESIZING_MODE, FLAGS)
{
}

void TMyGraph::Draw(BRect)
{
}

TForm_Graph::TForm_Graph()
    : BWindow(BRect(200, 100, 600, 650), "Graph compare", B_MODAL_WINDOW, B_NOT_RESIZABLE | B_QUIT_ON_WINDOW_CLOSE,
              B_CURRENT_WORKSPACE)
{
  auto VIEW = std::make_unique<TMyGraph>(BRect(0, 0, 500, 550), "aView", B_FOLLOW_ALL, B_WILL_DRAW);
  VIEW->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AddChild(VIEW.get());
  AVIEW = VIEW.release();
  auto OK = std::make_unique<BButton>(BRect(340, 520, 390, 540), "Button2", "Ok", new BMessage(MSG_OK),
                                      B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
  OK->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
  AVIEW->AddChild(OK.get());
  BUTTON2 = OK.release();
}

void TForm_Graph::MessageReceived(BMessage *MESSAGE)
{
  BWindow::MessageReceived(MESSAGE);
  if (MESSAGE->what == MSG_OK)
    Hide();
}
