/*
 * Gives the base LookMenu the running-send modes: each mode as an entry keyed by its raw value,
 * the stored mode as current, and a label with its text and icon. The base is handed the storage
 * key and a callback that reports edits through PreferenceEdits. Because the look does not
 * announce this key, the menu listens to the defaults itself and rebuilds on each change.
 */
#include "compose/RunningSendMenu.h"

#include "compose/core/RunningSend.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "ui-kit/Symbols.h"
#include "workspace/PreferenceEdits.h"

RunningSendMenu::RunningSendMenu(bool wideLabel, QWidget *parent)
    : LookMenu(QStringLiteral("runningSendMenu"), runningsend::storageKey,
               [](const QString &key, const QString &raw) { PreferenceEdits::changed(key, raw); }, wideLabel,
               parent)
{
    // Not a look preference, so the look does not announce its changes:
    // follow the key itself, so a choice made in another copy shows here.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        // Only this key matters; a change made by any copy of the menu rebuilds this one.
        if (key == runningsend::storageKey)
            rebuild();
    });
    // First build, so the menu shows the stored choice before any change arrives.
    rebuild();
}

QList<LookMenu::Item> RunningSendMenu::items() const
{
    QList<Item> list;
    for (RunningSend mode : runningsend::allCases)
        list.append({runningsend::rawValue(mode), runningsend::title(mode), QIcon()});
    return list;
}

QString RunningSendMenu::labelText() const
{
    return L("回复中的新消息");
}

QIcon RunningSendMenu::labelIcon() const
{
    return Symbols::icon(QStringLiteral("text.bubble"), Look::shared().color(&Ink::text));
}

QString RunningSendMenu::currentRaw() const
{
    // Reads the defaults on every call, so the current mark never lags behind the stored value.
    return runningsend::rawValue(runningsend::stored());
}

QString RunningSendMenu::accessibilityValue() const
{
    return runningsend::title(runningsend::stored());
}
