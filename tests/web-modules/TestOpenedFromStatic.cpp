// Opens each web module, made as a static build makes it, from an executable
// that holds static copies of the layers below the modules and exports what
// they take from it (vr_exports_to_modules(), src/app/CMakeLists.txt), as the
// application does with static libraries. The build makes this executable
// and the modules (tests/CMakeLists.txt) and passes where they are.
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTest>

#include <dlfcn.h>

// Defined here and used by no module: the executable must not export it.
extern "C" int vrOpenedFromStaticNotExported()
{
    return 1;
}

namespace testopenedfromstatic {

class TestOpenedFromStatic final : public QObject
{
    Q_OBJECT

    // As the application sets it before the page view may start the engine.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

    static QStringList modules()
    {
        return QString::fromUtf8(VR_ALONE_MODULES).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }

private slots:
    // Nothing of ours is loaded as a shared library, so a module can take our
    // code only from this executable; and the executable exports what the
    // modules use and not everything, which would hide a symbol missing from
    // what it exports.
    void theExecutableExportsOnlyWhatTheModulesTake()
    {
        QVERIFY(vrOpenedFromStaticNotExported() == 1);
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/libvr_"), mapped.constData());
        QCOMPARE(dlsym(RTLD_DEFAULT, "vrOpenedFromStaticNotExported"), nullptr);
    }

    void everyModuleOpens_data()
    {
        QTest::addColumn<QString>("path");
        QVERIFY(!modules().isEmpty());
        for (const QString &path : modules())
            QTest::newRow(qPrintable(path.section(QLatin1Char('/'), -1))) << path;
    }
    // Every symbol a module leaves undefined is found as it opens (not on its
    // first call), and its entry point is the plugin of ours it declares.
    void everyModuleOpens()
    {
        QFETCH(QString, path);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        auto *loader = new QPluginLoader(path, this);
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
        QVERIFY2(loader->load(), qPrintable(loader->errorString()));
        QVERIFY(loader->metaData().value(QStringLiteral("IID")).toString().startsWith(u"org.virurevor."));
        QObject *instance = loader->instance();
        QVERIFY2(instance, qPrintable(loader->errorString()));
        QVERIFY(instance->metaObject()->className() != QByteArray("QObject"));
    }
};

} // namespace testopenedfromstatic

QTEST_MAIN(testopenedfromstatic::TestOpenedFromStatic)
#include "TestOpenedFromStatic.moc"
