#pragma once

// A record that reaches up into the kit: the check must refuse it.
#include "model/Account.h"
#include "ui-kit/Ink.h"
