// Sets m_text on m_cell, keeping whatever text format m_cell already has.
void Cell::build() {
    m_cell->setText(m_text);
}
