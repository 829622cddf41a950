#pragma once

// The transport carries the records, which its line names.
#include "model/Account.h"
