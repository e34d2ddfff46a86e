// The module-level application object: built when the library is loaded,
// destroyed when it is unloaded, with no behaviour of its own.
#include "entry/app_frame.h"

namespace {

class MarnoscopeApp : public AppFrame {
 public:
  MarnoscopeApp() : AppFrame() {}
};

MarnoscopeApp theApp;

}  // namespace
