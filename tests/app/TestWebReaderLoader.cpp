// The web reader's module, opened on first need: the process has no web
// engine until the module is opened, the module found where this build wrote
// it gives the reader, and a module that is missing or is not the reader
// gives no plugin and a reason that says what went wrong.
#include "app/WebReaderLoader.h"
#include "transcript/web/WebReaderPlugin.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

namespace testwebreaderloader {

namespace {
// Whether a library whose file name holds `name` is mapped into this process.
bool mapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}
} // namespace

class TestWebReaderLoader : public QObject
{
    Q_OBJECT

private slots:
    void theEngineIsLoadedOnlyWithTheModule()
    {
        if (!webreaderloader::built())
            QSKIP("the web reader is not part of this build");
        const QStringList candidates = webreaderloader::candidates();
        // Beside the executable first; where this build wrote it last.
        QVERIFY(candidates.size() >= 2);
        QVERIFY(candidates.first().startsWith(QCoreApplication::applicationDirPath() + QLatin1Char('/')));
        QVERIFY(QFile::exists(candidates.last()));

        QVERIFY(!mapped("libQt6WebEngineCore"));
        const webreaderloader::Opened &opened = webreaderloader::shared();
        QVERIFY2(opened.plugin, qPrintable(opened.error));
        QVERIFY(opened.error.isEmpty());
        QVERIFY(mapped("libQt6WebEngineCore"));
        // Asked again, the same module answers.
        QCOMPARE(webreaderloader::shared().plugin, opened.plugin);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no place to look") << "none" << false << "not part of this build";
        QTest::newRow("nothing where it looks") << "missing" << false << "no web reader module at";
        QTest::newRow("a file that is no module") << "text" << false << "";
        QTest::newRow("a plugin of another kind") << "otherPlugin" << false << "is not the web reader";
        QTest::newRow("the first that exists") << "missingThenModule" << true << "";
    }
    void paths()
    {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString missing = dir.filePath(QStringLiteral("virurevor-web-reader.so"));
        QStringList paths;
        if (kind == u"missing") {
            paths = {missing};
        } else if (kind == u"text") {
            const QString text = dir.filePath(QStringLiteral("not-a-module.so"));
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a library\n");
            file.close();
            paths = {text, missing};
        } else if (kind == u"otherPlugin") {
            const QString other =
                QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqminimal.so");
            if (!QFile::exists(other))
                QSKIP("Qt's minimal platform plugin is not installed");
            paths = {other};
        } else if (kind == u"missingThenModule") {
            if (!webreaderloader::built())
                QSKIP("the web reader is not part of this build");
            paths = {missing, webreaderloader::candidates().last()};
        }
        const webreaderloader::Opened opened = webreaderloader::open(paths);
        QCOMPARE(bool(opened.plugin), opens);
        QCOMPARE(opened.error.isEmpty(), opens);
        QVERIFY2(opened.error.contains(reason), qPrintable(opened.error));
        if (kind == u"missing")
            QVERIFY(opened.error.contains(missing));
    }
};

} // namespace testwebreaderloader

QTEST_MAIN(testwebreaderloader::TestWebReaderLoader)
#include "TestWebReaderLoader.moc"
