/*
 * Tests how product-site page addresses are built and where their base comes from.
 * productsite::pageUrl trims the base and accepts only an http or https address with a host and no
 * query. It then appends the lower-cased language code and the path, with a single slash at each
 * join, and gives no URL for anything it rejects. productSiteUrl takes the base from an
 * environment variable first, or else from the shared Defaults under baseKey. The code comes from
 * the shared Translator's language, and with neither base set there is no page.
 */
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "text/ProductSite.h"

#include <QTest>

namespace testproductsite {

class TestProductSite : public QObject
{
    Q_OBJECT

private slots:
    void pageUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: no page

        QTest::newRow("plain base") << "https://example.test"
                                    << "en"
                                    << "clis/"
                                    << "https://example.test/en/clis/";
        // A folder in the base is kept even without a trailing slash, and "zh-Hant" becomes
        // "zh-hant" in the address.
        QTest::newRow("base with a folder, no slash") << "https://example.test/site"
                                                      << "zh-Hant"
                                                      << "download/"
                                                      << "https://example.test/site/zh-hant/download/";
        // A trailing slash on the base and a leading slash on the path still give single slashes.
        QTest::newRow("base with a trailing slash") << "https://example.test/site/"
                                                    << "zh-Hans"
                                                    << "/clis/"
                                                    << "https://example.test/site/zh-hans/clis/";
        QTest::newRow("http is allowed") << "http://127.0.0.1:8080"
                                         << "ja"
                                         << "clis/"
                                         << "http://127.0.0.1:8080/ja/clis/";
        // Spaces around the base are trimmed before the address is checked.
        QTest::newRow("spaces around the base") << "  https://example.test  "
                                                << "en"
                                                << "download/"
                                                << "https://example.test/en/download/";
        QTest::newRow("empty base hides the page") << ""
                                                   << "en"
                                                   << "clis/"
                                                   << "";
        QTest::newRow("blank base hides the page") << "   "
                                                   << "en"
                                                   << "clis/"
                                                   << "";
        QTest::newRow("no scheme is not an address") << "example.test"
                                                     << "en"
                                                     << "clis/"
                                                     << "";
        QTest::newRow("other scheme") << "ftp://example.test"
                                      << "en"
                                      << "clis/"
                                      << "";
        // A scheme with no host is rejected.
        QTest::newRow("no host") << "https://"
                                 << "en"
                                 << "clis/"
                                 << "";
        // A base with a query is rejected rather than having the path spliced around it.
        QTest::newRow("query in the base") << "https://example.test/?a=1"
                                           << "en"
                                           << "clis/"
                                           << "";
    }

    void pageUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, code);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const auto url = productsite::pageUrl(base, code, path);
        if (expected.isEmpty()) {
            // On failure the message shows the address that came back when none was expected.
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
            return;
        }
        QVERIFY(url);
        QCOMPARE(url->toString(), expected);
    }

    void followsTheSettingTheEnvironmentAndTheInterfaceLanguage()
    {
        // The variable is cleared first so the environment running the test cannot decide the
        // result.
        qunsetenv(productsite::baseEnvironment);
        auto defaults = Defaults::inMemory();
        // setShared returns the previous defaults, which are put back at the end along with the
        // previous translator.
        Defaults *previousDefaults = Defaults::setShared(defaults.get());
        // The empty system list keeps the machine's own language settings out of the results.
        Translator translator(QStringLiteral(":/i18n"), [] { return QStringList{}; });
        Translator *previousTranslator = Translator::setShared(&translator);

        // Nothing configured: no page at all, never a guessed address.
        QVERIFY(!productSiteUrl(QStringLiteral("clis/")));

        defaults->set(QString::fromLatin1(productsite::baseKey), QStringLiteral("https://site.test/"));
        // Changing the translator's language changes the code in the next address at once.
        translator.setLanguage(Language::traditionalChinese);
        QCOMPARE(productSiteUrl(QStringLiteral("clis/")),
                 QUrl(QStringLiteral("https://site.test/zh-hant/clis/")));
        translator.setLanguage(Language::english);
        QCOMPARE(productSiteUrl(QStringLiteral("download/")),
                 QUrl(QStringLiteral("https://site.test/en/download/")));

        // A packager's environment wins over the stored setting.
        qputenv(productsite::baseEnvironment, "https://packaged.test/");
        QCOMPARE(productSiteUrl(QStringLiteral("clis/")),
                 QUrl(QStringLiteral("https://packaged.test/en/clis/")));
        // Cleared again so the environment value does not reach any later test.
        qunsetenv(productsite::baseEnvironment);

        Translator::setShared(previousTranslator);
        Defaults::setShared(previousDefaults);
    }
};

} // namespace testproductsite

QTEST_GUILESS_MAIN(testproductsite::TestProductSite)
#include "TestProductSite.moc"
