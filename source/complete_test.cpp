#include "ftform1.h"

#include "form_graph.h"

void TForm1::COMPLETE_TEST()
{
  if (GRAPH == nullptr) {
    GRAPH = new TForm_Graph();
    GRAPH->AddToSubset(this);
  }
  GRAPH->Show();
}
