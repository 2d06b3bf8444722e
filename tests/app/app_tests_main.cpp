// The tests' entry: the window tests need one QApplication for the whole run, made only when a
// display is there.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> application;
  const char* display = std::getenv("DISPLAY");
  if (display && *display) application = std::make_unique<QApplication>(argc, argv);
  return RUN_ALL_TESTS();
}
