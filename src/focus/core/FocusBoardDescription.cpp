/*
 * Builds an inbox's board description: its board rules, then either the desk's columns and settled
 * segments or the older model's lane and bucket columns, and finally the subset the board shows.
 */
#include "focus/core/FocusBoardDescription.h"

FocusBoardDescription describeFocusBoard(const FocusInbox &focus, const FocusInboxIndex &index,
                                         const QString &search)
{
    FocusBoardDescription board;
    // Assigns through the base reference, so only the FocusBoardRules part is replaced and the
    // three lists stay empty until filled below.
    static_cast<FocusBoardRules &>(board) = focus.boardRules();
    if (focus.shownDesk()) {
        board.columns = FocusColumn::all138(focus, search);
        board.segments = FocusColumn::settled138(focus, search);
    } else {
        board.columns = FocusColumn::all(focus, index, search);
    }
    // An empty column reaches the board only when the rules keep empty columns or the column
    // accepts drops.
    for (const FocusColumn &column : std::as_const(board.columns))
        if (board.keepsEmptyColumns || !column.items.isEmpty() || column.drop)
            board.boardColumns.append(column);
    return board;
}
