// Switches m_cell to rich text through showMarkup, then sets m_text bold, HTML-escaped so its
// characters show as typed.
void Cell::build() {
    showMarkup(m_cell);
    m_cell->setText(QStringLiteral("<b>") + m_text.toHtmlEscaped() + QStringLiteral("</b>"));
}
