// The service for servers: headless only, without any GUI library.
#include "app/program.h"

int main(int argc, char** argv) {
  return quitandeiro::RunProgram(argc, argv, nullptr);
}
