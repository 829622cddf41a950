#pragma once

// The web reader sits on the transcript, not the other way round.
#include "transcript/TranscriptMarkdown.h"
