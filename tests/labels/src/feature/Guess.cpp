// Leaves m_output's text format to Qt, which guesses per text whether it is plain or rich.
void Row::refresh() {
    m_output->setTextFormat(Qt::AutoText);
}
