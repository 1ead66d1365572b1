// Deverovu: compose a new picture from one source picture.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts("Deverovu: the main window is not built yet.");
  return 0;
}
