#pragma once

// The thread's own detail.
#include "ui-kit/Ink.h"
