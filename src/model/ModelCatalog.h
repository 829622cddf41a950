#pragma once

// The host's model list lives beside the selection it is checked against.
#include "model/ModelSelection.h"
