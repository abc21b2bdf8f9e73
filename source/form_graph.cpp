/*
 * Paints a legend and six groups of four bars, each bar placed by BAR_RECT() from its series and
 * test number. Stored series bring their own percentages; the user's are worked out from RESULTAT
 * while drawing, so the chart shows what RESULTAT holds at that moment. Ok hides the window, which
 * keeps GRAPH usable for the next press.
 */
#include "form_graph.h"

#include "test_catalogue.h"

#include "Button.h"
#include "InterfaceDefs.h"
#include "Message.h"

#include <memory>
#include <string>

TForm_Graph *GRAPH = nullptr;

TMyGraph::TMyGraph(BRect FRAME, const char *NAME, uint32 RESIZING_MODE, uint32 FLAGS)
    : BView(FRAME, NAME, RESIZING_MODE, FLAGS)
{
}

void TMyGraph::AFFICHE_QUI_TITRE(int32 COL, const char *NOM, rgb_color COULEUR)
{
  // COL 1 gives a swatch from 20 to 30 and COL 4 one from 80 to 90, which leaves the title at
  // baseline 10 free.
  const float TOP = static_cast<float>(COL * 20);
  SetHighColor(COULEUR);
  FillRect(BRect(10, TOP, 20, TOP + 10), B_SOLID_HIGH);
  SetHighColor(NOIR);
  DrawString(NOM, BPoint(30, TOP + 10));
}

void TMyGraph::AFFICHE_QUI(int32 COL, int32 NOTEST, rgb_color COULEUR, int32 VAL_POURCENTAGE)
{
  // NOTEST must be a catalogue number, since the entry found is used directly. The caption is
  // drawn again for each series, at the same point.
  const std::string CAPTION(TEST_OF_NUMBER(NOTEST)->GRAPH_CAPTION);
  SetHighColor(NOIR);
  DrawString(CAPTION.c_str(), CAPTION_POINT(NOTEST));
  SetHighColor(COULEUR);
  // For COL 3, NOTEST 2 and 150 percent, the left edge is 240 + 2 x 30 = 300 and the top 250 - 150
  // = 100, so the bar fills (300, 100, 320, 250).
  FillRect(BAR_RECT(COL, NOTEST, VAL_POURCENTAGE, Bounds()), B_SOLID_HIGH);
}

void TMyGraph::Draw(BRect)
{
  SetHighColor(NOIR);
  DrawString("Graphics comparaison", BPoint(10, 10));
  for (std::size_t I = 0; I < CHART_SERIES.size(); ++I) {
    const std::string LEGEND(CHART_SERIES[I].LEGEND);
    AFFICHE_QUI_TITRE(static_cast<int32>(I + 1), LEGEND.c_str(), CHART_SERIES[I].COULEUR);
  }
  for (const TTestEntry &TEST : TEST_CATALOGUE) {
    const std::int32_t NOTEST = TEST.NUMBER;
    for (std::size_t I = 0; I < CHART_SERIES.size(); ++I) {
      const TChartSeries &SERIES = CHART_SERIES[I];
      const int32 VALUE = SERIES.STORED ? SERIES.STORED->at(static_cast<std::size_t>(NOTEST) - 1)
                                        : USER_PERCENTAGE(RESULTAT[NOTEST], NOTEST);
      AFFICHE_QUI(static_cast<int32>(I + 1), NOTEST, SERIES.COULEUR, VALUE);
    }
  }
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
