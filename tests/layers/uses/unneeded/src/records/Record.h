#pragma once

// Records name their fields in words but never read the clock: their line
// need not name it.
#include "words/Words.h"
