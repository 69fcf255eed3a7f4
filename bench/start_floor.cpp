// The floor of drive's start: a program that prints one line and exits, linked to the same shared
// libraries as drive (bench/CMakeLists.txt), so that timing `drive run` of a one-line script beside it
// leaves what drive itself adds (docs/performance.md, "Starting drive run").
#include <iostream>

int main() {
  std::cout << "0 passed, 0 failed\n";
  return 0;
}
