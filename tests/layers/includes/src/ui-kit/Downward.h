#pragma once

// The kit may use the layers below it.
#include "model/Account.h"
#include "text/Words.h"
