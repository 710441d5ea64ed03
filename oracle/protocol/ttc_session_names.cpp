#include "ttc_session_names.h"

#include <unistd.h>

#include <cstring>

int ttcGetProgramName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  buffer[0] = '\0';
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return 1;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  std::size_t length = std::strlen(name);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, name, length);
  buffer[length] = '\0';
  return 0;
}
