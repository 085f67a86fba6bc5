#include "Resources.h"

extern "C" void qel_register_resource(void);

void EnsureResources() {
  static const bool Registered = [] {
    qel_register_resource();
    return true;
  }();
  (void)Registered;
}
