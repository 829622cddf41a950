#pragma once

#include "model/Account.h"
#include "model/ModelCatalog.h"
#include "model/PermissionMode.h"
#include "model/SavedHost.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// What the model controls under a composer are given by their creator.
struct ModelControlsInputs
{
    SavedHost host;
    QString account; // empty: no account chosen
    std::optional<QString> session;
    bool editor = false;        // an editor on this computer manages the conversation
    bool desktopEditor = false; // that editor is the desktop app (else VS Code)
    std::optional<QString> editorModel;
    std::optional<QString> engine;

    bool operator==(const ModelControlsInputs &) const = default;
};

// The state the controls keep across redraws.
struct ModelControlsState
{
    std::optional<ModelCatalog> fetchedCatalog;
    std::optional<QString> fetchedFor;
    std::optional<QString> error;
    int retry = 0;
    int request = 0;
    int refreshed = 0;
    bool confirmingFull = false;
    std::optional<PermissionMode> modeNotice;
    std::optional<QString> goneModel;
    std::optional<QString> goneSaid;
};

// What the chips and menus read, derived from the inputs, the state and the
// workspace's memory.
struct ModelControlsView
{
    std::optional<ModelCatalog> catalog; // fetched for the current key only
    std::optional<ModelCatalog> shown;   // the catalog, else the remembered list
    ModelSelection selection;            // the effective selection
    bool selectionKnown = false;         // a remembered or host selection exists
    std::optional<ModelChoice> currentModel;
    std::optional<QString> listNote;
    std::optional<Account> accountRecord;
    bool showsTags = false;
    bool refreshOffered = false;
    std::optional<QString> error;
};

// One entry of a chip's menu.
struct ModelMenuEntry
{
    enum class Kind
    {
        choice,
        unlisted,
        section,
        divider,
        note
    };
    Kind kind = Kind::choice;
    QString title;
    bool checked = false;
    std::optional<QString> vendor;           // the vendor whose menu image it shows
    std::optional<ModelSelection> selection; // what choosing it stores
    bool refresh = false;                    // the refresh entry: asks the host for a new list
    QString id;                              // object name of the entry

    bool operator==(const ModelMenuEntry &) const = default;
};

// One row of the permission menu.
struct PermissionRow
{
    PermissionMode mode;
    QString title;
    QString detail;
    bool checked = false;
    bool enabled = true;
    QString id;

    bool operator==(const PermissionRow &) const = default;
};

// One read-only chip shown while an editor manages the conversation.
struct EditorStatusChip
{
    QString text;
    QString symbol;
    QString id;
    QString accessibleName;
    QString accessibleValue;

    bool operator==(const EditorStatusChip &) const = default;
};

namespace modelcontrols {
// The pauses before the three attempts of a list load, in seconds.
inline constexpr std::array<double, 3> retryPauses{0, 2, 5};

// "<host context>/<account>/<session>": what a fetched list belongs to.
QString catalogKey(const ModelControlsInputs &inputs);
// "<host id>/<account>": the key of the remembered list.
QString listKey(const ModelControlsInputs &inputs);
QString goneKey(const QString &catalogKey, const QString &gone);
// The identities whose change restarts the list load and the notice check.
QString catalogIdentity(const ModelControlsInputs &inputs, bool active, int request, int retry);
QString noticeIdentity(const ModelControlsInputs &inputs, const QList<PermissionMode> &supported);
// The query of a list load, in order: account, session, refresh.
QList<std::pair<QString, QString>> catalogQuery(const ModelControlsInputs &inputs, int request,
                                                int refreshed);

ModelControlsView view(const ModelControlsInputs &inputs, const ModelControlsState &state,
                       const std::optional<ModelSelection> &remembered,
                       const std::optional<ModelCatalog> &rememberedList, const QList<Account> &accounts);

// "claude-opus-4-1-xyz" reads "Opus 4.1"; anything else stays as it is.
QString readableModelName(const QString &identifier);
// Drops " (High)"-like and "-high"-like endings from a model's name.
QString strippedName(const QString &name);
QString effortTitle(const QString &effort);

QString modelLabel(const ModelControlsView &view);
std::optional<QString> modelTag(const ModelControlsView &view);
std::optional<ModelChoice> chipVendor(const ModelControlsView &view);
QString modelOptionTitle(const ModelControlsView &view, const ModelChoice &choice);
QList<ModelMenuEntry> modelMenu(const ModelControlsView &view);

bool showsThinking(const ModelControlsView &view);
QString thinkingLabel(const ModelSelection &selection);
QList<ModelMenuEntry> thinkingMenu(const ModelChoice &model, const ModelSelection &selection);

QList<PermissionRow> permissionRows(PermissionMode current, const QList<PermissionMode> &supported);
// Choosing full access while another mode holds asks first.
bool asksBeforeChoosing(PermissionMode chosen, PermissionMode current);
QString noticeTitle(PermissionMode notice);
QString noticeMessage(PermissionMode notice, const QList<PermissionMode> &supported);
QString goneMessage(const std::optional<QString> &gone);

QList<EditorStatusChip> editorChips(const ModelControlsInputs &inputs);

// The rebuild key of a chip's menu: account, session, selection, then the
// look's parts (language, text size, chip size, colours), then the chip's own.
QStringList menuKey(const ModelControlsInputs &inputs, const ModelControlsView &view,
                    const QStringList &lookParts, const QStringList &parts);
// A text form of a selection for keys ("-" for none).
QString selectionText(const std::optional<ModelSelection> &selection);
} // namespace modelcontrols
