// Gives a menu, a bar, a page and a tray fixed object names, then calls partsLabel on the page
// twice.
void name(QMenu *menu, QWidget *page, QWidget *bar, QWidget *tray)
{
    menu->setObjectName(QStringLiteral("relayMenu"));
    bar->setObjectName(u"unionChainBar"_s);
    page->setObjectName(QStringLiteral("libraryThreadPage"));
    tray->setObjectName(QStringLiteral("trayMenu"));
    partsLabel(page, QStringLiteral("relayFailureTitle"));
    partsLabel(page, QStringLiteral("handoffFailureTitle"));
}
