// Tooltips and a notification made plain: the check lets them through.
void FileRow::show(const QString &path) {
    // Both the name widget and the row itself get the path as tooltip; setPlainToolTip passes it
    // through plainToolTipText first.
    setPlainToolTip(m_name, path);
    setPlainToolTip(this, path);
}
QVariant Rows::data(const QModelIndex &index, int role) const {
    // Only tooltip requests get data, the row's path through plainToolTipText; every other role
    // gets an empty QVariant.
    if (role == Qt::ToolTipRole)
        return plainToolTipText(m_rows[index.row()].path);
    return {};
}
void Notices::post(const QString &reply, const QStringList &capabilities) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    // The body is the reply passed through plainNotificationBody together with the capabilities
    // given.
    call << QString() << 0u << QString() << L("回复") << plainNotificationBody(reply, capabilities);
    QDBusConnection::sessionBus().asyncCall(call);
}
