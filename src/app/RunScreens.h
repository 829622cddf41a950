#pragma once

struct DesktopPaneContext;
class QWidget;

// Hands the main window the run inspector of its inspector column: the
// inspector of the selected conversation, fed from the window's inspector
// store while it is shown, so it follows the run as the conversation screen
// reports it, and quoting through the store to the conversation screen.
namespace runscreens {
void install();
// The column's inspector for one selected conversation.
QWidget *inspectorPane(const DesktopPaneContext &context);
} // namespace runscreens
