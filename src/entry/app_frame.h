// A small stand-in for the application framework's application class: the
// framework asks for one module-level object; it has no behaviour.
#pragma once

class AppFrame {
 public:
  explicit AppFrame(const char* /*appName*/ = nullptr) {}
  virtual ~AppFrame() = default;
};
