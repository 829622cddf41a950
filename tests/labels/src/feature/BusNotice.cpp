// A notification posted over the session bus with a reply's text as body.
void Notices::post(const QString &reply) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("Notify"));
    call << QString() << 0u << QString() << L("回复") << reply << QStringList() << QVariantMap() << -1;
    QDBusConnection::sessionBus().asyncCall(call);
}
