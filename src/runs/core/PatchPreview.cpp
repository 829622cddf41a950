/*
 * Turns an approval's patch into what its preview shows: notes on what the patch as a whole cannot
 * show, then a badge, counts and notes for each file, and diff lines cut to kCollapsed until the
 * file is expanded. shownLines and toggleTitle both go through diffLines, so the button's count
 * always matches the lines that are held back.
 */
#include "runs/core/PatchPreview.h"

#include "text/Localization.h"

#include <algorithm>

namespace approvalpatch {
QStringList gaps(const JobApproval::Patch &patch)
{
    QStringList notes;
    // A patch without content gets this one note in place of the partial and file-count notes; the
    // write grant below is still added.
    if (patch.missing.value_or(false)) {
        notes << L("Codex 没有说明要改什么，这里看不到内容。想先看清楚，请在电脑上处理。");
    } else {
        const bool partial = patch.truncated.value_or(false) ||
                             std::any_of(patch.files.begin(), patch.files.end(), [](const auto &f) {
                                 return f.missing.value_or(false) || f.binary.value_or(false);
                             });
        if (partial)
            notes << L("这里没有显示全部改动，允许以后会一起生效。");
        if (patch.files.size() < patch.total)
            notes << L("共 {0} 个文件，只列出 {1} 个", patch.total, patch.files.size());
    }
    if (patch.grantRoot)
        notes << L("还会允许这条会话之后写入：") + *patch.grantRoot;
    return notes;
}

Badge badge(const JobApproval::Patch::File &file)
{
    // The colour is chosen before the kind, so a deleted file that also has movedTo shows the
    // rename badge in the danger colour.
    InkRole color = file.kind == u"delete" ? InkRole::danger : InkRole::muted;
    if (file.movedTo)
        return {L("改名"), color};
    if (file.kind == u"add")
        return {L("新建"), color};
    if (file.kind == u"delete")
        return {L("删除"), color};
    return {L("修改"), color};
}

std::pair<std::optional<qint64>, std::optional<qint64>> counts(const JobApproval::Patch::File &file)
{
    std::optional<qint64> removed = file.removed;
    // Added stays as given even at 0; only a removal of 0 is dropped.
    if (removed == 0)
        removed.reset();
    return {file.added, removed};
}

bool showsCounts(const JobApproval::Patch::File &file)
{
    return file.added.has_value() || file.removed.has_value();
}

QStringList fileNotes(const JobApproval::Patch::File &file)
{
    QStringList notes;
    if (file.outside.value_or(false))
        notes << L("在项目目录之外");
    if (file.binary.value_or(false))
        notes << L("二进制文件，看不到内容");
    if (file.missing.value_or(false))
        notes << L("Codex 没有给出这个文件的改动内容");
    if (file.unparsed.value_or(false))
        notes << L("这段改动没法按行核对，下面是原文");
    if (file.hidden)
        notes << L("还有 {0} 行没有显示", *file.hidden);
    if (file.clipped.value_or(false))
        notes << L("有的行太长，只显示了开头");
    return notes;
}

QStringList diffLines(const JobApproval::Patch::File &file)
{
    // An empty diff gives no lines rather than the single empty string that split would return.
    if (!file.diff || file.diff->isEmpty())
        return {};
    return file.diff->split(u'\n');
}

QStringList shownLines(const JobApproval::Patch::File &file, bool expanded)
{
    const QStringList all = diffLines(file);
    return expanded ? all : all.mid(0, kCollapsed);
}

std::optional<QString> toggleTitle(const JobApproval::Patch::File &file, bool expanded)
{
    const qsizetype total = diffLines(file).size();
    // With 20 lines collapsed, the title offers the 8 that remain; at 12 lines or fewer there is
    // no button.
    if (total <= kCollapsed)
        return std::nullopt;
    return expanded ? L("收起") : L("再显示 {0} 行", total - kCollapsed);
}
} // namespace approvalpatch
