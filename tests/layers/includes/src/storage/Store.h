#pragma once

// A header of the folder, included by its plain name.
#include "model/Account.h"
