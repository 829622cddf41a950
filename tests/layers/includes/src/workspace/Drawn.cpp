// Below the kit nothing draws, whichever form the header takes.
#include <QtWidgets/QWidget>
