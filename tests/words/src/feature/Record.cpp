// The record that decodes the card decides which model it follows.
struct Card
{
    std::optional<QString> column;
    bool is138() const { return column.has_value(); }
    bool tellsOwnReason() const { return is138(); }
};
