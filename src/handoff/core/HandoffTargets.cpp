/*
 * Builds the handoff target list in three passes: it keeps the eligible accounts, then counts CLI
 * accounts per short engine name and notes whether any API service is among them, and finally
 * titles every eligible account except the excluded one.
 */
#include "handoff/core/HandoffTargets.h"

#include <QHash>

QList<HandoffTarget> handoffTargets(const QList<Account> &accounts, const std::optional<QString> &excluding)
{
    QList<Account> eligible;
    for (const Account &account : accounts)
        if (account.signedIn && !account.demo)
            eligible.append(account);
    bool onlyCLI = true;
    QHash<QString, int> cliNames; // short engine name -> eligible CLI accounts, the excluded one included
    for (const Account &account : eligible) {
        if (account.isAPIService())
            onlyCLI = false;
        else
            ++cliNames[account.shortEngineName()];
    }
    QList<HandoffTarget> targets;
    for (const Account &account : eligible) {
        if (excluding && account.id == *excluding)
            continue;
        QString title;
        if (account.isAPIService()) {
            title = account.taggedTitle(account.apiTitle());
        } else {
            title = account.shortEngineName();
            // The count still includes the excluded account: with two CLI accounts named X,
            // handing off from one titles the other "X · label", not plain "X".
            if (cliNames.value(title) > 1)
                title += QStringLiteral(" · ") + account.label;
            if (!onlyCLI)
                title = account.taggedTitle(title);
        }
        targets.append(HandoffTarget{account.id, title});
    }
    return targets;
}
