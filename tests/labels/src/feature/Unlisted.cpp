// Makes m_link rich text, then places url and m_name into the link markup as they are.
void Card::build() {
    showMarkup(m_link);
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, m_name));
}
