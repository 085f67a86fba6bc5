#include "Resources.h"

#include <gio/gio.h>

extern "C" {
#include "qel_resources.h"
}

void EnsureResources() {
  // Referencing the bundle links its object in; it registers itself when the program starts.
  static GResource* const Bundle = qel_resources_get_resource();
  (void)Bundle;
}
