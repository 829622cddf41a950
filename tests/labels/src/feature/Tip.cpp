// A host's path set straight on a widget's tooltip, and a tooltip shown by hand.
void FileRow::show(const QString &path) {
    m_name->setToolTip(path);
}
void FileRow::hover() { QToolTip::showText(QCursor::pos(), m_path); }
