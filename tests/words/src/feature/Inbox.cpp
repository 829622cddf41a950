// Which model a card follows, in a comment: is138 is not asked here.
bool draws(const FocusInbox &focus, const FocusInboxItem &item)
{
    const QString said = QStringLiteral("is138");
    const int this138 = 0;
    if (item.tellsOwnReason())
        return this138 == 0;
    return focus.is138() || item.is138Card();
}
