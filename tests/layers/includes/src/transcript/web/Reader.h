#pragma once

// The web reader sits on the transcript, not the other way round.
#include "../Prose.h"
#include "transcript/TranscriptMarkdown.h"
#include <QWebEngineView>
