/*
 * Builds the richer approval requests that the demo engine raises from prompt markers, the digest
 * each one carries, and the text line that reports an answer. forPrompt turns each marker it finds
 * into one pending request through request(), which stamps an id, a time and a digest before the
 * caller adds the fields for that kind of request. The engine raises these one at a time and, once
 * each is answered, passes it to outcome to grow the preface of its reply.
 */
#include "DemoApprovals.h"

#include "HostState.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace {
// Every request starts pending, with an id made of its kind, a hyphen and the first 8 characters
// of a new id, e.g. "edit-" followed by 8 characters.
QJsonObject request(const QString &kind, const QString &tool, const QString &title, const QString &preview)
{
    QJsonObject approval{
        {QStringLiteral("id"), kind + u'-' + HostState::newId().left(8)},
        {QStringLiteral("tool"), tool},
        {QStringLiteral("title"), title},
        {QStringLiteral("preview"), preview},
        {QStringLiteral("status"), QStringLiteral("pending")},
        {QStringLiteral("requestedAt"), HostState::nowText()},
    };
    // The digest is taken here, before callers insert command, path, edits and the like. It covers
    // only tool and preview, so those later fields never change it.
    approval.insert(QStringLiteral("digest"), DemoApprovals::digest(approval));
    return approval;
}

// The preview key is left out entirely when it is empty, so an option with no sample shows only
// its label and description.
QJsonObject option(const QString &label, const QString &description, const QString &preview = {})
{
    QJsonObject out{{QStringLiteral("label"), label}, {QStringLiteral("description"), description}};
    if (!preview.isEmpty())
        out.insert(QStringLiteral("preview"), preview);
    return out;
}
} // namespace

namespace DemoApprovals {
QString digest(const QJsonObject &approval)
{
    // Absent fields read as empty strings. For example, tool Bash with preview rm -rf build hashes
    // the UTF-8 text "Bash", a line feed and "rm -rf build".
    const QByteArray text = (approval.value(QStringLiteral("tool")).toString() + u'\n' +
                             approval.value(QStringLiteral("preview")).toString())
                                .toUtf8();
    // toHex gives lowercase hex of the 32-byte hash, so the result is always 64 characters.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QList<QJsonObject> forPrompt(const QString &prompt, const QString &cwd)
{
    // An empty cwd falls back to a fixed folder, which is then used in the edit request's path and
    // in its directory scope.
    const QString folder = cwd.isEmpty() ? QStringLiteral("/home/demo/project") : cwd;
    QList<QJsonObject> out;
    // Markers are tested in a fixed order (command, edit, patch, plan, questions), whatever order
    // they take in the prompt. Each marker adds at most one request however often it occurs, and a
    // prompt with no markers gives an empty list.
    if (prompt.contains(u"[[demo:command]]")) {
        const QString command = QStringLiteral("git push --force origin main && rm -rf build/");
        QJsonObject approval =
            request(QStringLiteral("command"), QStringLiteral("Bash"), QStringLiteral("Bash"),
                    QStringLiteral("{\"command\":\"") + command + QStringLiteral("\"}"));
        approval.insert(QStringLiteral("command"), command);
        approval.insert(QStringLiteral("risk"), QStringLiteral("high"));
        approval.insert(QStringLiteral("reason"), QStringLiteral("Clean the build and publish the fix."));
        approval.insert(QStringLiteral("warnings"),
                        QJsonArray{QStringLiteral("forcePush"), QStringLiteral("recursiveDelete")});
        // The highlights are substrings of the command itself, and both occur in it verbatim.
        approval.insert(QStringLiteral("highlights"),
                        QJsonArray{QStringLiteral("--force"), QStringLiteral("rm -rf")});
        out.append(approval);
    }
    if (prompt.contains(u"[[demo:edit]]")) {
        const QString path = folder + QStringLiteral("/src/greeting.cpp");
        QJsonObject approval = request(QStringLiteral("edit"), QStringLiteral("Edit"), QStringLiteral("Edit"),
                                       QStringLiteral("{\"file_path\":\"") + path + QStringLiteral("\"}"));
        approval.insert(QStringLiteral("path"), path);
        approval.insert(QStringLiteral("risk"), QStringLiteral("medium"));
        approval.insert(
            QStringLiteral("edits"),
            QJsonArray{QJsonObject{
                {QStringLiteral("old"), QStringLiteral("std::cout << \"hello\";\nreturn 1;")},
                {QStringLiteral("new"), QStringLiteral("std::cout << \"hello, world\\n\";\nreturn 0;")}}});
        // Two scopes are offered: one of kind mode, and one of kind directory whose label is the
        // chosen folder plus /src.
        approval.insert(QStringLiteral("scopes"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acceptEdits")},
                                               {QStringLiteral("kind"), QStringLiteral("mode")},
                                               {QStringLiteral("label"), QStringLiteral("acceptEdits")}},
                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("dir:src")},
                                               {QStringLiteral("kind"), QStringLiteral("directory")},
                                               {QStringLiteral("label"), folder + QStringLiteral("/src")}}});
        out.append(approval);
    }
    if (prompt.contains(u"[[demo:patch]]")) {
        QJsonObject approval = request(QStringLiteral("patch"), QStringLiteral("apply_patch"),
                                       QStringLiteral("Apply patch"), QStringLiteral("*** Begin Patch"));
        approval.insert(QStringLiteral("risk"), QStringLiteral("medium"));
        // The total of 2 matches the two file entries. One is an update with 3 lines added and 1
        // removed; the other is an added README with 2 added lines and no removed count.
        approval.insert(QStringLiteral("patch"),
                        QJsonObject{
                            {QStringLiteral("total"), 2},
                            {QStringLiteral("files"),
                             QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("src/main.cpp")},
                                                    {QStringLiteral("kind"), QStringLiteral("update")},
                                                    {QStringLiteral("added"), 3},
                                                    {QStringLiteral("removed"), 1},
                                                    {QStringLiteral("diff"),
                                                     QStringLiteral("@@ -1,2 +1,4 @@\n-int main() {}\n+"
                                                                    "int main()\n+{\n+    return 0;\n }")}},
                                        QJsonObject{{QStringLiteral("path"), QStringLiteral("README.md")},
                                                    {QStringLiteral("kind"), QStringLiteral("add")},
                                                    {QStringLiteral("added"), 2},
                                                    {QStringLiteral("diff"),
                                                     QStringLiteral("+# Demo\n+A small example.")}}}},
                        });
        out.append(approval);
    }
    if (prompt.contains(u"[[demo:plan]]")) {
        QJsonObject approval = request(QStringLiteral("plan"), QStringLiteral("ExitPlanMode"),
                                       QStringLiteral("Plan"), QStringLiteral("plan"));
        // The plan text travels in its own field. The preview is the fixed word plan, so every
        // plan request has the same digest.
        approval.insert(
            QStringLiteral("plan"),
            QStringLiteral("## Plan\n\n1. Read the failing test.\n2. Fix the parser's end of "
                           "input.\n3. Run the whole suite.\n\n- Touches `src/parser.cpp` only."));
        approval.insert(QStringLiteral("risk"), QStringLiteral("low"));
        out.append(approval);
    }
    if (prompt.contains(u"[[demo:questions]]")) {
        QJsonObject approval = request(QStringLiteral("questions"), QStringLiteral("AskUserQuestion"),
                                       QStringLiteral("Questions"), QStringLiteral("Three questions"));
        // There are three questions: a single choice whose first option carries a preview, a
        // multiple choice over three platforms, and one with no options and no header, which can
        // take only a typed answer.
        approval.insert(
            QStringLiteral("questions"),
            QJsonArray{
                QJsonObject{
                    {QStringLiteral("question"),
                     QStringLiteral("Which build system should the example use?")},
                    {QStringLiteral("header"), QStringLiteral("Build")},
                    {QStringLiteral("multiSelect"), false},
                    {QStringLiteral("options"),
                     QJsonArray{option(QStringLiteral("CMake"), QStringLiteral("Widely used, with presets"),
                                       QStringLiteral("```cmake\nadd_executable(demo main.cpp)\n```")),
                                option(QStringLiteral("Meson"), QStringLiteral("Fast and terse"))}}},
                QJsonObject{{QStringLiteral("question"), QStringLiteral("Which platforms matter?")},
                            {QStringLiteral("header"), QStringLiteral("Platforms")},
                            {QStringLiteral("multiSelect"), true},
                            {QStringLiteral("options"),
                             QJsonArray{option(QStringLiteral("Linux"), QStringLiteral("Debian and Fedora")),
                                        option(QStringLiteral("Windows"), QStringLiteral("MSVC 2022")),
                                        option(QStringLiteral("macOS"), QStringLiteral("Clang"))}}},
                QJsonObject{{QStringLiteral("question"), QStringLiteral("What should the program print?")},
                            {QStringLiteral("multiSelect"), false},
                            {QStringLiteral("options"), QJsonArray()}}});
        out.append(approval);
    }
    return out;
}

// Builds "tool: status", then "; key → value" for each answer in the object's key order, and ends
// with a blank line so successive outcomes and the reply stay apart. For example, an allowed edit
// with no answers gives "Edit: allowed" followed by two line feeds.
QString outcome(const QJsonObject &answered)
{
    const QString status = answered.value(QStringLiteral("status")).toString();
    QString line = answered.value(QStringLiteral("tool")).toString() + QStringLiteral(": ") + status;
    const QJsonObject answers = answered.value(QStringLiteral("answers")).toObject();
    for (auto it = answers.begin(); it != answers.end(); ++it)
        line += QStringLiteral("; ") + it.key() + QStringLiteral(" → ") + it.value().toString();
    return line + QStringLiteral("\n\n");
}
} // namespace DemoApprovals
