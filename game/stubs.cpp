// Fallbacks for steps that a build leaves out; the real procedures replace them at link time.
#include "engine_api.h"
#include "state.h"
#include "steps.h"

#define WEAK __attribute__((weak))
