#include <termios.h>
#include <unistd.h>

#include "sys/console.h"

std::string readSecretLine(std::FILE* in) {
  int fd = fileno(in);
  termios before{};
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &before) != 0) return readLine(in);
  termios quiet = before;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(fd, TCSAFLUSH, &quiet);
  std::string line = readLine(in);
  tcsetattr(fd, TCSAFLUSH, &before);
  std::fputc('\n', stdout);  // the Enter that was not echoed
  return line;
}
