#pragma once

// The workspace lists both siblings below it, and reaches text through them.
#include "relay/Socket.h"
#include "storage/Store.h"
#include "text/Words.h"
#include <QImage>
