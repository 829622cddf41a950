#pragma once

// A record names its fields in words, which its line names.
#include "text/Words.h"
