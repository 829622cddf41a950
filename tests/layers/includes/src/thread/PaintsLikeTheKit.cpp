// The thread uses the kit, but not the kit's detail.
#include "ui-kit/detail/Paint.h"
