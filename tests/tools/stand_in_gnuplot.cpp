// Test-only stand-in for gnuplot (never shipped), built for Linux and for
// Windows: it reads the script on standard input and answers with an SVG
// chart that holds the script as its description. The Windows tests run
// the report program's gnuplot pipes with it, where no Windows gnuplot is.
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string script;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) script.append(buffer, n);
  std::string text;
  for (char c : script) {
    if (c == '&') text += "&amp;";
    else if (c == '<') text += "&lt;";
    else if (c == '>') text += "&gt;";
    else text += c;
  }
  std::printf("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
              "<desc>%s</desc></svg>\n", text.c_str());
  return 0;
}
