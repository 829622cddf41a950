// Queries the defaults for two language strings, routes data and a seconds number, then bumps a
// metric, sets a file name, reads two JSON fields and marks a hang.
void keys(Defaults &defaults)
{
    defaults.string(QStringLiteral("relay.language"));
    defaults.string(QStringLiteral("app.language"));
    defaults.data(QStringLiteral("relay.routes.v1"));
    defaults.number(QStringLiteral("app.unionChainBarSeconds"));
    metrics.count(QStringLiteral("union_handoff_sent")); // a value the hosts read
    file.setFileName(name + QStringLiteral("conversation.uniontalk.json"));
    chain.chainMode = json.required<bool>("unionMode");
    info.hostTimeZone = json.optional<QString>("macTimeZone");
    monitor.mark(QStringLiteral("mainThreadHang"));
}
