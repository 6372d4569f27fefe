#include "targets/targets.h"

// Not built yet: selecting this target writes nothing.
void SetVisualStudioVersion() {}
