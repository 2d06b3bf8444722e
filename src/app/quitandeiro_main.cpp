// The desktop program: the window when a display is there, else the headless service.
#include "app/main_window.h"
#include "app/program.h"

int main(int argc, char** argv) {
  return quitandeiro::RunProgram(argc, argv, quitandeiro::RunWindow);
}
