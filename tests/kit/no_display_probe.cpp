#include "Application.h"

// Makes the application object and nothing else.
int main() {
  BApplication app("application/x-vnd.kit-probe");
  return 0;
}
