// The words come to the view only through the wire; the clock it includes
// itself, though the wire reaches it too.
#include "clock/Clock.h"
#include "words/Words.h"
