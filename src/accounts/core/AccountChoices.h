#pragma once

#include "model/Account.h"
#include "model/AvatarPreset.h"
#include "model/ModelSelection.h"
#include "model/SavedHost.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class AccountAvatars;
class Workspace;

// What a menu entry of the account chooser shows as its image.
struct AccountChoiceImage
{
    enum class Kind
    {
        avatar,  // the preset picture `name`
        engine,  // the logo of the engine `name`
        apiMark, // the mark of the API account: its vendor's menu image, else the stack symbol
        vendor,  // the menu image of the vendor key `name`, else the stack symbol
        symbol   // the symbol `name`
    };
    Kind kind = Kind::symbol;
    QString name;

    bool operator==(const AccountChoiceImage &) const = default;
};

// One entry of the account chooser: an account, one model of an API
// account, the refresh entry or a saved host.
struct AccountChoice
{
    enum class Kind
    {
        account,
        model,
        refresh,
        host
    };
    Kind kind = Kind::account;
    QString accountId;
    QString value; // a model entry: "<service id>/<model>"
    QString title;
    QString text;           // what the menu shows ("✓ " and the tag included)
    QString accessibleName; // what assistive technology reads
    QString objectName;
    bool selected = false;
    AccountChoiceImage image;
    std::optional<SavedHost> host; // a host entry
    bool current = false;          // a host entry: the host treated as current

    bool operator==(const AccountChoice &) const = default;
};

struct AccountChoiceSection
{
    QString header;
    QString footer;
    QList<AccountChoice> entries;
};

// What the chooser reads, taken from the workspace and the avatars by choicesInput().
struct AccountChoicesInput
{
    QList<Account> cliAccounts;
    QList<Account> apiAccounts;
    std::optional<Account> current;
    std::optional<ModelSelection> selection;
    std::function<std::optional<AvatarPreset>(const Account &)> avatar;
    bool showRefresh = false;
    // The saved-host section, present when the caller can switch hosts.
    bool offersHosts = false;
    QList<SavedHost> hosts;
    QString currentHostId;
    std::function<QString(const SavedHost &)> hostTitle;
};

namespace accountchoices {
// The name of a CLI account: its trimmed e-mail, else its label.
QString identity(const Account &account);
// The sections of the chooser, in menu order.
QList<AccountChoiceSection> sections(const AccountChoicesInput &input);
// The image of an account entry, first rule wins: a preset other than the
// brand mark; the engine of a CLI account ("claude" when it has none); the
// mark of an API account.
AccountChoiceImage accountImage(const Account &account, const std::optional<AvatarPreset> &avatar);
// The selection stored when a model is chosen: its value, no effort, and the
// thinking of what the chosen account had remembered.
ModelSelection modelChoice(const QString &value, const std::optional<ModelSelection> &remembered);

// The input of the chooser for `host`, as `workspace` and `avatars` have it
// now.
AccountChoicesInput choicesInput(const Workspace &workspace, AccountAvatars &avatars, const SavedHost &host,
                                 bool showRefresh, bool offersHosts);
// Carries out an account or model entry on `host`: selects the account and,
// for a model, remembers it. Answers the failure's text, or none.
std::optional<QString> choose(Workspace &workspace, const SavedHost &host, const AccountChoice &choice);
} // namespace accountchoices
