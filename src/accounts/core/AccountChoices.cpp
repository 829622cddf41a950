/*
 * Builds the account chooser's menu model and carries out a choice from it. choicesInput snapshots
 * the workspace into an AccountChoicesInput: CLI accounts, API services, current account,
 * remembered model and saved hosts. Its avatar and host-title callbacks reach the avatars and
 * workspace only through QPointer. sections turns that input into a CLI section, an API section
 * when there are API accounts, and a host section, marking the current account or model with "✓ ".
 * choose takes an entry back, selects its account on the host and, for a model entry, remembers
 * the model.
 */
#include "accounts/core/AccountChoices.h"

#include "accounts/core/AccountAvatars.h"
#include "model/ErrorDescription.h"
#include "platform/Haptics.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace {
const QString choiceSeparator = QStringLiteral(" · ");

QString stackSymbol()
{
    return QStringLiteral("square.stack.3d.up");
}

// The account's entry: the title tagged by its source, a subtitle after a dash.
AccountChoice accountEntry(const Account &account, const QString &title,
                           const std::optional<QString> &subtitle, bool selected,
                           const std::optional<AvatarPreset> &avatar)
{
    AccountChoice choice;
    choice.kind = AccountChoice::Kind::account;
    choice.accountId = account.id;
    choice.title = title;
    choice.selected = selected;
    // The check mark goes only into the shown text, never into the title or the accessible name.
    QString text = selected ? QStringLiteral("✓ ") : QString();
    text += account.taggedTitle(title);
    if (subtitle)
        text += QStringLiteral(" — ") + *subtitle;
    choice.text = text;
    // The accessible name spells the source tag out after the separator rather than using the
    // tagged title.
    choice.accessibleName = title + choiceSeparator + account.sourceTag();
    // Account entries of API accounts without model rows use this "cliAccount-" prefix too.
    choice.objectName = QStringLiteral("cliAccount-") + account.id;
    choice.image = accountchoices::accountImage(account, avatar);
    return choice;
}

bool isCurrent(const AccountChoicesInput &input, const Account &account)
{
    return input.current && input.current->id == account.id;
}

std::optional<AvatarPreset> avatarOf(const AccountChoicesInput &input, const Account &account)
{
    // With no avatar callback, accountImage falls back to the engine or API mark.
    return input.avatar ? input.avatar(account) : std::nullopt;
}

AccountChoice refreshEntry()
{
    AccountChoice choice;
    choice.kind = AccountChoice::Kind::refresh;
    choice.title = L("刷新账号列表");
    choice.text = choice.title;
    choice.accessibleName = choice.title;
    choice.objectName = QStringLiteral("refreshAccounts");
    choice.image = {AccountChoiceImage::Kind::symbol, QStringLiteral("arrow.clockwise")};
    return choice;
}

// The model entries of an API account: one per model of each enabled service.
QList<AccountChoice> modelEntries(const AccountChoicesInput &input, const Account &account)
{
    QList<AccountChoice> rows;
    // An account with no services gives no rows, and sections then shows the account itself
    // instead.
    if (!account.api || !account.api->services)
        return rows;
    for (const Account::API::Service &service : *account.api->services) {
        if (service.disabled.value_or(false))
            continue;
        for (const QString &model : service.models) {
            AccountChoice row;
            row.kind = AccountChoice::Kind::model;
            row.accountId = account.id;
            // Example: service "svc" with model "m1" gives value "svc/m1" and object name
            // "apiModel-svc/m1".
            row.value = service.id + u'/' + model;
            row.title = service.presetName + choiceSeparator + model;
            row.accessibleName = row.title + QStringLiteral(" · API");
            row.objectName = QStringLiteral("apiModel-") + row.value;
            if (service.preset)
                row.image = {AccountChoiceImage::Kind::vendor, *service.preset};
            else
                row.image = {AccountChoiceImage::Kind::symbol, stackSymbol()};
            rows.append(row);
        }
    }
    // Ticking rules: with no remembered selection, only the current account's first row; for any
    // other account, none; with a selection but no model, the first row; otherwise the row equal
    // to the model, plus the first row when the model is "default". Example: rows svc/m1 and
    // svc/m2 with "svc/m2" remembered ticks only the second. A model matching no row leaves every
    // row unticked.
    const bool current = isCurrent(input, account);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        AccountChoice &row = rows[i];
        const bool first = i == 0;
        if (!input.selection)
            row.selected = current && first;
        else if (!current)
            row.selected = false;
        else if (!input.selection->model)
            row.selected = first;
        else
            row.selected =
                *input.selection->model == row.value || (first && *input.selection->model == u"default");
        row.text = (row.selected ? QStringLiteral("✓ ") : QString()) + QStringLiteral("API · ") + row.title;
    }
    return rows;
}
} // namespace

namespace accountchoices {

QString identity(const Account &account)
{
    // An e-mail of only whitespace counts as absent.
    const QString email = account.email.value_or(QString()).trimmed();
    return email.isEmpty() ? account.label : email;
}

AccountChoiceImage accountImage(const Account &account, const std::optional<AvatarPreset> &avatar)
{
    // The brand preset is treated like no avatar and falls through to the engine or API mark.
    if (avatar && *avatar != AvatarPreset::brand)
        return {AccountChoiceImage::Kind::avatar, avatarpreset::rawValue(*avatar)};
    if (!account.isAPIService())
        return {AccountChoiceImage::Kind::engine, account.engine.value_or(QStringLiteral("claude"))};
    return {AccountChoiceImage::Kind::apiMark, QString()};
}

QList<AccountChoiceSection> sections(const AccountChoicesInput &input)
{
    QList<AccountChoiceSection> out;
    AccountChoiceSection cli{L("CLI 账号"), QString(), {}};
    for (const Account &account : input.cliAccounts) {
        // Example: engine name, " · ", then e-mail or label; an account not signed in gets the
        // pending-login suffix.
        QString title = account.engineName() + choiceSeparator + identity(account);
        if (!account.signedIn)
            title += L("（待登录）");
        cli.entries.append(
            accountEntry(account, title, std::nullopt, isCurrent(input, account), avatarOf(input, account)));
    }
    // The refresh entry ends the CLI section only when there is no API section, and ends the API
    // section otherwise, so it appears at most once.
    if (input.showRefresh && input.apiAccounts.isEmpty())
        cli.entries.append(refreshEntry());
    // The CLI section is appended even when it has no entries.
    out.append(cli);

    if (!input.apiAccounts.isEmpty()) {
        // clang-format off
        const QString note = L("一个账号里用你添加的所有 API 服务，在模型菜单里按厂商切换，同一个项目目录继续对话。在电脑上的「API 模型」里添加和管理。");
        // clang-format on
        AccountChoiceSection api{L("API 模型"), note, {}};
        for (const Account &account : input.apiAccounts) {
            const QList<AccountChoice> rows = modelEntries(input, account);
            // An API account with no enabled service models becomes one account entry, with its
            // API title and services line as subtitle.
            if (rows.isEmpty())
                api.entries.append(accountEntry(account, account.apiTitle(), account.apiServicesLine(),
                                                isCurrent(input, account), avatarOf(input, account)));
            else
                api.entries.append(rows);
        }
        if (input.showRefresh)
            api.entries.append(refreshEntry());
        out.append(api);
    }

    // Host switching is offered only with at least two saved hosts.
    if (input.offersHosts && input.hosts.size() >= 2) {
        AccountChoiceSection hosts{L("切换主机"), QString(), {}};
        for (const SavedHost &saved : input.hosts) {
            AccountChoice choice;
            choice.kind = AccountChoice::Kind::host;
            choice.host = saved;
            choice.current = saved.id() == input.currentHostId;
            // Without a title callback the host's ID is shown.
            choice.title = input.hostTitle ? input.hostTitle(saved) : saved.id();
            choice.text = choice.title;
            choice.accessibleName = choice.title;
            choice.selected = choice.current;
            choice.objectName = QStringLiteral("savedHost-") + saved.id();
            // Other hosts keep a symbol image with an empty name, so every host entry has the same
            // image kind.
            if (choice.current)
                choice.image = {AccountChoiceImage::Kind::symbol, QStringLiteral("checkmark")};
            else
                choice.image = {AccountChoiceImage::Kind::symbol, QString()};
            hosts.entries.append(choice);
        }
        out.append(hosts);
    }
    return out;
}

ModelSelection modelChoice(const QString &value, const std::optional<ModelSelection> &remembered)
{
    ModelSelection selection;
    selection.model = value;
    // Only thinking is carried over from the remembered selection; the other fields keep their
    // defaults.
    if (remembered)
        selection.thinking = remembered->thinking;
    return selection;
}

AccountChoicesInput choicesInput(const Workspace &workspace, AccountAvatars &avatars, const SavedHost &host,
                                 bool showRefresh, bool offersHosts)
{
    AccountChoicesInput input;
    input.cliAccounts = workspace.cliAccounts();
    input.apiAccounts = workspace.apiServices();
    input.current = workspace.account();
    input.selection = workspace.modelSelection();
    const Pairing pairing = host.pairing;
    // Once the avatars object is destroyed, the callback answers no avatar instead of touching it.
    input.avatar = [avatars = QPointer<AccountAvatars>(&avatars), pairing](const Account &account) {
        return avatars ? avatars->avatar(account, pairing) : std::nullopt;
    };
    input.showRefresh = showRefresh;
    input.offersHosts = offersHosts;
    input.hosts = workspace.book().hosts;
    input.currentHostId = host.id();
    // Once the workspace is gone, host titles come back empty rather than falling back to the ID.
    input.hostTitle = [held = QPointer<const Workspace>(&workspace)](const SavedHost &saved) {
        return held ? held->book().connectionTitle(saved, held->routes()) : QString();
    };
    return input;
}

std::optional<QString> choose(Workspace &workspace, const SavedHost &host, const AccountChoice &choice)
{
    // Refresh and host entries are not handled here and report no failure.
    if (choice.kind != AccountChoice::Kind::account && choice.kind != AccountChoice::Kind::model)
        return std::nullopt;
    try {
        workspace.selectAccount(choice.accountId, host);
    } catch (...) {
        // When selection fails, its description is returned and no model is remembered.
        return errorDescription(std::current_exception());
    }
    // modelSelection is read after selectAccount, so the thinking carried over is the newly
    // selected account's.
    if (choice.kind == AccountChoice::Kind::model)
        workspace.rememberModel(modelChoice(choice.value, workspace.modelSelection()));
    // Feedback plays only when the entry was not already the selected one.
    if (!choice.selected)
        Haptics::play(HapticKind::selection);
    return std::nullopt;
}

} // namespace accountchoices
