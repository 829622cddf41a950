// The detail of a subfolder belongs to that subfolder alone.
#include "controls/detail/Knob.h"
