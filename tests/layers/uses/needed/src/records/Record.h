#pragma once

#include "clock/Clock.h"
#include "words/Words.h"
