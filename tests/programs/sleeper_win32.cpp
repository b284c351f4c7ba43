// A program for the Windows tests to start, find by name and stop: it only
// waits. Copies of it under other file names stand for programs of those
// names. It ends by itself after five minutes, so that a test that fails
// to stop it leaves nothing running for long.

#include <windows.h>

int main() {
  Sleep(5 * 60 * 1000);
  return 0;
}
