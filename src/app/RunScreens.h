#pragma once

#include "window/WindowScreens.h"

class InspectionMemo;

// The run inspector of the main window's inspector column: the
// inspector of the selected conversation, fed from the window's inspector
// store while it is shown, so it follows the run as the conversation screen
// reports it, and quoting through the store to the conversation screen.
namespace runscreens {
// The column's inspector for one selected conversation; its summaries are
// kept in `memo` (the application's), which outlives the inspectors.
WindowScreens::Pane inspectorPane(InspectionMemo &memo);
} // namespace runscreens
