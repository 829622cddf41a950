// The PDF renderer is loaded with the PDF view's module and not before: a
// process that shows no PDF never maps Qt Pdf, which would otherwise cost
// every start of the application its memory. The module opened as the
// preview opens it gives the view, and a second call the same module.
#include "preview/PdfViewPlugin.h"
#include "preview/PreviewModules.h"

#include <QFile>
#include <QTest>

namespace testpdfmoduleloading {

namespace {
bool pdfModuleMapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(name);
}
} // namespace

class TestPdfModuleLoading final : public QObject
{
    Q_OBJECT

private slots:
    void qtPdfIsLoadedOnlyWithTheModule()
    {
        if (previewmodules::pdfCandidates().isEmpty())
            QSKIP("the PDF view is not part of this build");
        QVERIFY(!pdfModuleMapped("libQt6Pdf"));
        QVERIFY(!pdfModuleMapped("virurevor-pdf-view"));
        const auto &opened = previewmodules::pdf();
        QVERIFY2(opened.plugin, qPrintable(opened.error));
        QVERIFY(opened.error.isEmpty());
        QVERIFY(pdfModuleMapped("libQt6Pdf"));
        QCOMPARE(previewmodules::pdf().plugin, opened.plugin);
    }

    void aMissingModuleIsNamed()
    {
        const QString missing = QStringLiteral("/nonexistent/virurevor-pdf-view.so");
        const auto opened = previewmodules::openPdf({missing});
        QVERIFY(!opened.plugin);
        QVERIFY2(opened.error.contains(QStringLiteral("no PDF view module at")) &&
                     opened.error.contains(missing),
                 qPrintable(opened.error));
        QVERIFY(previewmodules::openPdf({}).error.contains(QStringLiteral("not part of this build")));
    }
};

} // namespace testpdfmoduleloading

QTEST_MAIN(testpdfmoduleloading::TestPdfModuleLoading)
#include "TestPdfModuleLoading.moc"
