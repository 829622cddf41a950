// Pointers, casts and lookups of labels build none.
void Row::find() {
    QLabel *label = findChild<QLabel *>(QStringLiteral("name"));
    if (auto *shown = qobject_cast<QLabel *>(focusWidget()))
        shown->setText(m_name);
    auto *plain = new PlainLabel(m_path, this);
    const QList<QLabel *> all = findChildren<QLabel *>();
    form->addRow(plain);
}
