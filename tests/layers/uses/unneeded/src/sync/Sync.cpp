// Sync reaches the words through the store and through the wire alike: one of
// the two is enough, and the one written first is the one to remove.
#include "words/Words.h"
