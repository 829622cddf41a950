// A subfolder uses its own detail and the detail of the folder it is in.
#include "detail/Knob.h"
#include "ui-kit/detail/Paint.h"
#include <QWidget>
