/*
 * Checks the reader's link rules. readerlinks::opening sorts a link into system, preview or
 * ignored. ReadingResource splits a link into path and line or joins it to a folder.
 * readerlinks::localPath decides which paths may be read from this computer's disk, and sharedText
 * writes turns out as plain text. A Chinese environment is held for the whole test object, so the
 * speaker labels compared are the Chinese ones.
 */
#include "TestEnvironment.h"
#include "conversation/core/ConversationCardRules.h"
#include "model/ReadingResource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace testreaderresources {

using readerlinks::Opening;

class TestReaderResources final : public QObject
{
    Q_OBJECT
    TestEnvironment m_env{Language::chinese};

private slots:
    void openings_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<Opening>("opening");
        QTest::newRow("mailto") << "mailto:a@b.example" << Opening::system;
        // The scheme is matched without regard to case.
        QTest::newRow("tel in capitals") << "TEL:+123" << Opening::system;
        QTest::newRow("ftp") << "ftp://files.example/x" << Opening::ignored;
        QTest::newRow("https page") << "https://example.com/a" << Opening::preview;
        // A link with no scheme, here a relative path with a line, is previewed.
        QTest::newRow("relative path with line") << "src/main.cpp:42" << Opening::preview;
        QTest::newRow("razedufile") << "razedufile:/work/a.md#L3" << Opening::preview;
        QTest::newRow("file url") << "file:///work/a.md" << Opening::preview;
        QTest::newRow("custom scheme") << "vscode://open" << Opening::ignored;
    }
    void openings()
    {
        QFETCH(QString, link);
        QFETCH(Opening, opening);
        QCOMPARE(readerlinks::opening(link), opening);
    }

    void linksNameAPathAndALine()
    {
        const ReadingResource relative(QStringLiteral("src/main.cpp:42"), std::nullopt);
        QCOMPARE(relative.path, QStringLiteral("src/main.cpp"));
        QCOMPARE(relative.line, 42);
        const ReadingResource anchored(QStringLiteral("razedufile:/work/a.md#L3"), std::nullopt);
        QCOMPARE(anchored.path, QStringLiteral("/work/a.md"));
        QCOMPARE(anchored.line, 3);
        // With a folder given, a relative path is joined to it.
        const ReadingResource joined(QStringLiteral("notes.txt"), QStringLiteral("/work/app"));
        QCOMPARE(joined.path, QStringLiteral("/work/app/notes.txt"));
    }

    // Only a file inside the working folder, after every link is followed,
    // is read from this computer's disk.
    void localReadsStayInsideTheWorkingFolder()
    {
        QTemporaryDir root;
        const QString cwd = root.filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(cwd));
        QFile inside(cwd + QStringLiteral("/notes.txt"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.write("inside");
        inside.close();
        QFile outside(root.filePath(QStringLiteral("secret.txt")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("outside");
        outside.close();
        // A symbolic link inside the working folder that leads to the file outside it.
        QVERIFY(
            QFile::link(root.filePath(QStringLiteral("secret.txt")), cwd + QStringLiteral("/escape.txt")));

        // An allowed file comes back as its canonical path, not as the path given.
        QCOMPARE(readerlinks::localPath(true, cwd, cwd + QStringLiteral("/notes.txt")),
                 QFileInfo(cwd + QStringLiteral("/notes.txt")).canonicalFilePath());
        // A link that leads out of the folder, a path beside it, "..".
        QVERIFY(!readerlinks::localPath(true, cwd, cwd + QStringLiteral("/escape.txt")));
        QVERIFY(!readerlinks::localPath(true, cwd, root.filePath(QStringLiteral("secret.txt"))));
        QVERIFY(!readerlinks::localPath(true, cwd, cwd + QStringLiteral("/../secret.txt")));
        // A folder whose name starts like the working folder's.
        QVERIFY(QDir().mkpath(cwd + QStringLiteral("-other")));
        QFile sibling(cwd + QStringLiteral("-other/x.txt"));
        QVERIFY(sibling.open(QIODevice::WriteOnly));
        sibling.close();
        // Fails even though the path starts with the folder's text, so containment is judged by
        // whole folder names, not by a string prefix.
        QVERIFY(!readerlinks::localPath(true, cwd, cwd + QStringLiteral("-other/x.txt")));
        // Another host, no folder, a relative or missing path.
        QVERIFY(!readerlinks::localPath(false, cwd, cwd + QStringLiteral("/notes.txt")));
        QVERIFY(!readerlinks::localPath(true, std::nullopt, cwd + QStringLiteral("/notes.txt")));
        QVERIFY(!readerlinks::localPath(true, cwd, QStringLiteral("notes.txt")));
        QVERIFY(!readerlinks::localPath(true, cwd, cwd + QStringLiteral("/missing.txt")));
    }

    void theSharedTextNamesEverySpeaker()
    {
        auto turn = [](const QString &role, const QString &text) {
            Transcript::Turn t;
            t.role = role;
            t.text = text;
            return t;
        };
        // Each turn is written as its speaker's label on one line and its text below, and turns
        // are parted by a blank line. The user is labelled 我, the assistant with the name passed,
        // and a tool turn 系统. An empty text still leaves the line break after the label, and no
        // turns give an empty string.
        QCOMPARE(readerlinks::sharedText({turn("user", "hi"), turn("assistant", "hello")},
                                         QStringLiteral("Claude")),
                 QStringLiteral("我\nhi\n\nClaude\nhello"));
        QCOMPARE(readerlinks::sharedText({turn("tool", QString())}, QStringLiteral("A")),
                 QStringLiteral("系统\n"));
        QCOMPARE(readerlinks::sharedText({}, QStringLiteral("A")), QString());
    }
};

} // namespace testreaderresources

QTEST_GUILESS_MAIN(testreaderresources::TestReaderResources)
#include "TestReaderResources.moc"
