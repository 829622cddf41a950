#pragma once

#include "model/Account.h"
#include "model/LanCandidates.h"

#include <QMap>
#include <QUrl>
#include <optional>

class JsonReader;

// The state of a session that is also open in an editor or in the agent
// maker's desktop application on the host.
struct EditorSession
{
    QString status;
    std::optional<bool> isInline; // JSON "inline"
    std::optional<QString> bridgeId;
    std::optional<QString> source; // "desktop" for the desktop application

    bool operator==(const EditorSession &) const = default;
    bool isDesktop() const { return source == u"desktop"; }
    // The vendor's remote-control page of the bridged session, for a
    // well-formed bridge identifier only.
    std::optional<QUrl> controlURL() const;
    static QString controlBase();
    static EditorSession fromJson(const JsonReader &json);
};

// Whether a desktop session can be resumed here, and why not.
struct DesktopResumable
{
    bool ok = false;
    std::optional<QString> reason;

    bool operator==(const DesktopResumable &) const = default;
    static DesktopResumable fromJson(const JsonReader &json);
};

// What a host says about itself in its bootstrap reply. Decode only.
struct HostInfo
{
    struct CLI
    {
        std::optional<QString> path; // present means installed
        std::optional<QString> version;
        static CLI fromJson(const JsonReader &json);
    };

    struct PhoneCeiling
    {
        QString defaultMode; // JSON "default"
        QString widest;
        static PhoneCeiling fromJson(const JsonReader &json);
    };

    using CapabilityFlags = QMap<QString, bool>;

    std::optional<LanCandidates> lan;
    std::optional<qint64> protocol;
    std::optional<QString> build;
    std::optional<QMap<QString, CapabilityFlags>> capabilities;
    std::optional<PhoneCeiling> phoneCeiling;
    std::optional<bool> accountGateway;
    std::optional<bool> focusInbox;
    std::optional<qint64> inboxVersion;
    std::optional<bool> schedules;
    std::optional<QString> hostTimeZone;
    std::optional<bool> loginBrowserSelection;
    std::optional<bool> remoteLogin;
    std::optional<QString> hostName;
    std::optional<QString> currentAccountId;
    std::optional<QList<Account>> accounts;
    CLI claude;
    std::optional<CLI> codex;
    std::optional<CLI> antigravity;
    std::optional<CLI> cursor;
    std::optional<CLI> copilot;
    std::optional<CLI> deepseek;
    std::optional<CLI> grok;

    // Whether the tool of `engine` is installed (an empty path counts);
    // unknown engines and none read the claude record.
    bool cliInstalled(const std::optional<QString> &engine) const;
    static HostInfo fromJson(const JsonReader &json);
};
