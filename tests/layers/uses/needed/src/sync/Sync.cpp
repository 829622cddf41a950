// Sync includes each layer on its line, the records too, though the store and
// the wire reach them as well.
#include "records/Record.h"
#include "store/Store.h"
#include "wire/Wire.h"
