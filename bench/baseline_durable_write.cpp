// Baseline for the save benchmark: writes the bytes of a version file
// durably (temporary file, flush to disk, rename) and does nothing else.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main() {
  static const char kContent[] = "major: 1\nminor: 2\npatch: 4\nprerelease: \"\"\n";
  char temp[] = "./.baseline-XXXXXX";
  int fd = mkstemp(temp);
  if (fd < 0) return 1;
  if (write(fd, kContent, sizeof kContent - 1) != sizeof kContent - 1) return 1;
  if (fsync(fd) != 0) return 1;
  close(fd);
  return rename(temp, "version.yaml") == 0 ? 0 : 1;
}
