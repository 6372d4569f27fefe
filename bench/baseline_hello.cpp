// Baseline for the start-up benchmark: a C++ program that only prints a line.
#include <cstdio>

int main() {
  std::fputs("hello, world\n", stdout);
  return 0;
}
