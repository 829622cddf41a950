// The view uses its core and, through the transcript, the kit: it may draw.
#include "detail/Rows.h"
#include "model/Account.h"
#include "thread/core/Rules.h"
#include "transcript/Prose.h"
#include <QLabel>
#include <QtSvgWidgets/QSvgWidget>
