/*
 * Maps each library action to the raw string the host receives and back, through one table. It
 * also gives each action its menu text, a confirmation line naming the title, and whether the
 * action is destructive.
 */
#include "library/core/LibraryChoice.h"

#include "platform/RawValues.h"
#include "text/Localization.h"

namespace {
using Action = LibraryChoice::Action;
constexpr auto kActionRawValues = rawvalues::table<Action>({
    {Action::archive, u"archive"},
    {Action::restore, u"restore"},
    {Action::recover, u"recover"},
    {Action::deleteSession, u"deleteSession"},
    {Action::removeProject, u"removeProject"},
    {Action::rename, u"rename"},
});
// Each action must have a distinct string, so that fromRawValue returns the action that rawValue
// produced.
static_assert(rawvalues::isOneToOne(kActionRawValues));
} // namespace

QString LibraryChoice::rawValue(Action action)
{
    return rawvalues::rawValue(kActionRawValues, action);
}

std::optional<LibraryChoice::Action> LibraryChoice::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kActionRawValues, raw);
}

QString LibraryChoice::id() const
{
    // There is no separator between the two parts: archive with key "a1" gives "archivea1".
    return rawValue(action) + key;
}

QString LibraryChoice::label() const
{
    switch (action) {
    case Action::archive:
        return L("归档会话");
    case Action::restore:
    // Restore and recover share one label, but their notes differ.
    case Action::recover:
        return L("恢复会话");
    case Action::deleteSession:
        return L("删除会话");
    case Action::removeProject:
        return L("删除工作区");
    case Action::rename:
        return L("重命名");
    }
    return {};
}

bool LibraryChoice::destructive() const
{
    // Only deleting a conversation and removing a project count as destructive, and the
    // confirmation button is styled to match.
    return action == Action::deleteSession || action == Action::removeProject;
}

QString LibraryChoice::note() const
{
    switch (action) {
    case Action::archive:
        return L("「{0}」将移至此账号的「已归档」，可以随时恢复。", title);
    case Action::restore:
        return L("「{0}」将回到原工作区。", title);
    case Action::recover:
        return L("将「{0}」的原始记录和子会话恢复到主机，使用原会话 ID 继续对话。", title);
    case Action::deleteSession:
        return L("将从主机 CLI 删除「{0}」。Razedu CLI 会保留 30 天恢复副本，可在「已归档 → 最近删除」查看或恢复。", title);
    case Action::removeProject:
        return L("移除「{0}」，其中的会话将归档。主机上的项目文件会保留。", title);
    case Action::rename:
        return L("名称保存在主机上，iPhone 和电脑上都会显示。留空则恢复原名称。");
    }
    return {};
}
