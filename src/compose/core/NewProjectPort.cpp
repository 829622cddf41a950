/*
 * Gives the abstract new-project port its out-of-line virtual destructor.
 */
#include "compose/core/NewProjectPort.h"

NewProjectPort::~NewProjectPort() = default;
