// Creates a QLabel with the file's name in Qt's default text format, owned by this widget through
// its parent.
void NameRow::build() {
    auto *name = new QLabel(m_file.name, this);
}
