// The texts that name a request: headings, plan and deny texts, scope
// titles, the warning codes and the summary target.
#include "../ApprovalFixtures.h"
#include "TestEnvironment.h"
#include "approvals/core/ApprovalTexts.h"

#include <QTest>

namespace testapprovaltexts {

using namespace approvaltexts;

// Qt Test case for the approvaltexts functions; each private slot runs as a test, and the Chinese
// environment held as a member makes every expected string below the Chinese wording.
class TestApprovalTexts : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    // Rows for headings(): an approval's extra fields, an optional agent name and the heading
    // expected for them.
    void headings_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("heading");
        // One edit entry; repeating it in the array sets how many edits the request holds.
        const QJsonObject oneEdit{{"old", "a"}, {"new", "b"}};
        QTest::newRow("questions with agent")
            << QJsonObject{{"questions", QJsonArray{question("q", false, {})}}} << "Codex"
            << "Codex 想确认";
        // Without an agent, the title picks the name: "Codex asks" yields a Codex wording
        // different from the agent row, while the lowercase "codex" in the next row falls back to
        // Claude, so the match is case-sensitive.
        QTest::newRow("questions, Codex title")
            << QJsonObject{{"questions", QJsonArray{question("q", false, {})}}, {"title", "Codex asks"}} << ""
            << "Codex 需要你的回答";
        QTest::newRow("questions, other title")
            << QJsonObject{{"questions", QJsonArray{question("q", false, {})}}, {"title", "codex"}} << ""
            << "Claude 想确认";
        // Bash and PowerShell share one heading.
        QTest::newRow("bash") << QJsonObject{{"tool", "Bash"}} << ""
                              << "运行命令";
        QTest::newRow("powershell") << QJsonObject{{"tool", "PowerShell"}} << ""
                                    << "运行命令";
        // With one edit the heading is generic; with three, as in the next row, it carries the
        // count, so three edits give "修改 3 处".
        QTest::newRow("one edit") << QJsonObject{{"tool", "Edit"}, {"edits", QJsonArray{oneEdit}}} << ""
                                  << "修改文件";
        QTest::newRow("three edits") << QJsonObject{{"tool", "MultiEdit"},
                                                    {"edits", QJsonArray{oneEdit, oneEdit, oneEdit}}}
                                     << ""
                                     << "修改 3 处";
        QTest::newRow("write") << QJsonObject{{"tool", "Write"}} << ""
                               << "写入文件";
        QTest::newRow("notebook") << QJsonObject{{"tool", "NotebookEdit"}} << ""
                                  << "修改笔记本";
        // The plan heading uses the agent name when given; an empty agent string falls back to
        // Claude.
        QTest::newRow("plan with agent") << QJsonObject{{"tool", "ExitPlanMode"}} << "Gemini"
                                         << "Gemini 拟好了计划";
        QTest::newRow("plan, empty agent") << QJsonObject{{"tool", "ExitPlanMode"}} << ""
                                           << "Claude 拟好了计划";
        QTest::newRow("enter plan") << QJsonObject{{"tool", "EnterPlanMode"}} << ""
                                    << "进入计划模式";
        QTest::newRow("web fetch") << QJsonObject{{"tool", "WebFetch"}} << ""
                                   << "访问网页";
        QTest::newRow("read") << QJsonObject{{"tool", "Read"}} << ""
                              << "读取文件";
        // After the "mcp__" prefix the name is split at the first "__" only: "mcp__srv__a__b"
        // gives server "srv" and tool "a__b", kept whole.
        QTest::newRow("mcp") << QJsonObject{{"tool", "mcp__github__create_issue"}} << ""
                             << "调用 github · create_issue";
        QTest::newRow("mcp, deep name") << QJsonObject{{"tool", "mcp__srv__a__b"}} << ""
                                        << "调用 srv · a__b";
        // With no tool part after the server, and likewise for a tool with no heading of its own
        // such as Glob, the approval's title becomes the heading.
        QTest::newRow("mcp without a tool") << QJsonObject{{"tool", "mcp__github"}, {"title", "GitHub"}} << ""
                                            << "GitHub";
        QTest::newRow("glob uses the title") << QJsonObject{{"tool", "Glob"}, {"title", "Find files"}} << ""
                                             << "Find files";
    }
    void headings()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, agent);
        QFETCH(QString, heading);
        // QFETCH binds each column from headings_data by name and type, and a failure reports the
        // row's name.
        QCOMPARE(approvaltexts::heading(approvalFrom(extra), agent), heading);
    }

    void planAndDenyTexts()
    {
        QCOMPARE(planSubtitle(QStringLiteral("Codex")), QStringLiteral("批准后，Codex 将继续执行该计划。"));
        // A missing agent falls back to Claude.
        QCOMPARE(planSubtitle(std::nullopt), QStringLiteral("批准后，Claude 将继续执行该计划。"));
        QCOMPARE(denyPrompt(QStringLiteral("Grok"), true, "x"), QStringLiteral("告诉 Grok 计划要怎么改"));
        // A plan's prompt never names Codex from the title.
        QCOMPARE(denyPrompt(std::nullopt, true, "Codex plan"), QStringLiteral("告诉 Claude 计划要怎么改"));
        // For a deny that is not a plan, a missing agent lets the title "Codex run" name Codex; an
        // empty agent string with a title lacking Codex falls back to Claude.
        QCOMPARE(denyPrompt(std::nullopt, false, "Codex run"),
                 QStringLiteral("告诉 Codex 为什么拒绝（可选）"));
        QCOMPARE(denyPrompt(QString(), false, "run"), QStringLiteral("告诉 Claude 为什么拒绝（可选）"));
        // A given agent wins over a title that names Codex.
        QCOMPARE(denyPrompt(QStringLiteral("Kimi"), false, "Codex"),
                 QStringLiteral("告诉 Kimi 为什么拒绝（可选）"));
    }

    void scopeTitles()
    {
        // The kind picks the wording: the mode "acceptEdits" has a sentence of its own, while
        // directory and tool values are inserted as given.
        QCOMPARE(scopeTitle({"m", "mode", "acceptEdits"}), QStringLiteral("本会话内自动接受文件修改"));
        QCOMPARE(scopeTitle({"d", "directory", "/srv/app"}), QStringLiteral("本会话内允许访问 /srv/app"));
        QCOMPARE(scopeTitle({"t", "tool", "WebFetch"}), QStringLiteral("本会话内允许 WebFetch"));
    }

    void everyWarningCodeHasItsOwnTextAndOthersPassUnchanged()
    {
        // The 17 known codes; each must map to a text of its own.
        const QStringList codes{"recursiveDelete", "privileged",    "forcePush",           "discardChanges",
                                "pipeToShell",     "diskWrite",     "recursivePermission", "system",
                                "outsideWorkdir",  "sensitiveFile", "safetyCheck",         "readsSecrets",
                                "publishes",       "remoteExec",    "sendsData",           "dbWrite",
                                "mcpWrite"};
        QSet<QString> texts;
        for (const QString &code : codes) {
            const QString text = warningText(code);
            // A text equal to its code would mean the code has no entry; the code is printed on
            // failure.
            QVERIFY2(text != code, qPrintable(code));
            texts.insert(text);
        }
        // The set drops duplicates, so equal sizes prove no two codes share a text.
        QCOMPARE(texts.size(), codes.size());
        QCOMPARE(warningText("recursiveDelete"), QStringLiteral("会删除文件或整个目录"));
        QCOMPARE(warningText("mcpWrite"), QStringLiteral("MCP 工具会写入、发送或执行操作"));
        QCOMPARE(warningText("newCode"), QStringLiteral("newCode"));
        // Translated tables hold every text; an unknown code stays untranslated.
        TestEnvironment english(Language::english);
        // A second environment switches to English while m_env still lives; the test expects the
        // newer one to set the language, and no text may hold a character from the CJK Unified
        // Ideographs block U+4E00 to U+9FFF.
        for (const QString &code : codes)
            QVERIFY2(!warningText(code).contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")),
                     qPrintable(code));
        QCOMPARE(warningText("newCode"), QStringLiteral("newCode"));
    }

    // Rows for summaryTarget(): extra fields and the short target expected from them.
    void summaryTarget_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("target");
        // A command wins over a path, and only its first line is kept.
        QTest::newRow("first line of a command")
            << QJsonObject{{"command", "make\nmake install"}, {"path", "/a/b"}} << "make";
        // A path is cut to its last component.
        QTest::newRow("file name of a path")
            << QJsonObject{{"tool", "Write"}, {"path", "/srv/app/main.cpp"}} << "main.cpp";
        // A URL is kept whole.
        QTest::newRow("address") << QJsonObject{{"tool", "WebFetch"}, {"url", "https://example.org"}}
                                 << "https://example.org";
        // With none of these fields the target is the heading, here the one for Write.
        QTest::newRow("the heading otherwise") << QJsonObject{{"tool", "Write"}} << "写入文件";
    }
    void summaryTarget()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, target);
        // No agent is passed in any row.
        QCOMPARE(approvaltexts::summaryTarget(approvalFrom(extra), std::nullopt), target);
    }
};

} // namespace testapprovaltexts

QTEST_GUILESS_MAIN(testapprovaltexts::TestApprovalTexts)
#include "TestApprovalTexts.moc"
