// The view reads the clock, which it reaches only through the records' line:
// that does not make the records need it (the view's line should name it).
#include "clock/Clock.h"
#include "sync/Sync.h"
