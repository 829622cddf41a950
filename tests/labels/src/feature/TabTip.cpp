// A conversation's title as a tab's tooltip.
void Tabs::add(const Conversation &conversation) {
    const int index = addTab(conversation.title);
    setTabToolTip(index, conversation.title);
}
