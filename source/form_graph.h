#pragma once
// The comparison chart: the user's six results beside three reference computers, each bar a
// percentage of the first reference computer's result.

#include "graph_chart.h"

#include "View.h"
#include "Window.h"

class BButton;
class BMessage;

class TMyGraph : public BView {
public:
  TMyGraph(BRect FRAME, const char *NAME, uint32 RESIZING_MODE, uint32 FLAGS);
  // The whole chart on every call, whatever UPDATE_RECT holds.
  void Draw(BRect UPDATE_RECT) override;

private:
  void AFFICHE_QUI_TITRE(int32 COL, const char *NOM, rgb_color COULEUR);
  void AFFICHE_QUI(int32 COL, int32 NOTEST, rgb_color COULEUR, int32 VAL_POURCENTAGE);
};

class TForm_Graph : public BWindow {
public:
  TForm_Graph(); // hidden until shown
  void MessageReceived(BMessage *MESSAGE) override;

  TMyGraph *AVIEW;  // owned by the window
  BButton *BUTTON2; // "Ok", a child of AVIEW
};

// The one graph window, made by the first complete test and kept to the end.
// Its colours NOIR and COL1 to COL4 come with graph_chart.h.
extern TForm_Graph *GRAPH;
