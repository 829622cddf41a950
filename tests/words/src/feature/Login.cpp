// Starts a client login by machine name, sets a dock icon, turns off a focus rectangle and
// installs one file through two installers.
void sign(HostClient &client, Machine &machine)
{
    client.startMacLogin(machine.name);
    BrandArtwork::applyDockIcon(brand);
    const QString zone = info.macTimeZone.value_or(QString());
    widget->setAttribute(Qt::WA_MacShowFocusRect, false);
    LocalHostFinder finder;
    revealInFinder(path);
    const QString launchdLabel = label;
    LaunchAgent::install(file);
    UserServices::install(file);
}
