// The notices of third-party components: the resource built into the
// application holds a notice and the licence texts of each component the
// application ships or links, and a document that would show a component
// without its notice, or point at a licence text it does not hold, is
// refused whole.
#include "app/ThirdPartyNotices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace testthirdpartynotices {

using namespace thirdpartynotices;

namespace {

// Builds a component with every member filled: its name is the id in upper case, its package is
// "lib" plus the id, and its version is 1.0. For "one", summary then reads "MIT · libone 1.0".
// `texts` names the licence texts the component refers to, in the order they follow its notice.
QJsonObject noticeComponent(const QString &id, const QString &notice, const QStringList &texts = {})
{
    return QJsonObject{{"id", id},         {"name", id.toUpper()},
                       {"licence", "MIT"}, {"package", "lib" + id},
                       {"version", "1.0"}, {"covers", QJsonArray()},
                       {"notice", notice}, {"texts", QJsonArray::fromStringList(texts)}};
}

// Wraps the components and the licence texts, keyed by name, into one document. With no texts
// given, an empty object is written.
QByteArray noticeDocument(const QJsonArray &components, const QJsonObject &texts = {})
{
    return QJsonDocument(QJsonObject{{"components", components}, {"texts", texts}}).toJson();
}

} // namespace

class TestThirdPartyNotices : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a component id, a line its notice must contain (case aside), and a licence
    // text it must hold; an empty licence text skips that check.
    void theBuiltInNoticesNameWhatTheApplicationShipsAndLinks_data()
    {
        // What a person reads for, and a line its notice must carry.
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("noticeSays");
        QTest::addColumn<QString>("licenceText");
        QTest::newRow("Qt") << "qt-base"
                            << "Upstream-Name: qtbase"
                            << "LGPL-3";
        QTest::newRow("Qt SVG") << "qt-svg"
                                << "qtsvg"
                                << "LGPL-3";
        QTest::newRow("Qt WebEngine") << "qt-webengine"
                                      << "qtwebengine"
                                      << "LGPL-3";
        QTest::newRow("Qt WebChannel") << "qt-webchannel"
                                       << "qtwebchannel"
                                       << "LGPL-3";
        QTest::newRow("cmark-gfm") << "cmark-gfm"
                                   << "cmark"
                                   << "";
        QTest::newRow("libqrencode") << "libqrencode"
                                     << "qrencode"
                                     << "LGPL-2.1";
        QTest::newRow("QCoro") << "qcoro"
                               << "Permission is hereby granted"
                               << "";
        QTest::newRow("QtKeychain") << "qtkeychain"
                                    << "Redistribution and use"
                                    << "";
        QTest::newRow("cpp-httplib") << "cpp-httplib"
                                     << "cpp-httplib"
                                     << "";
        QTest::newRow("OpenSSL") << "openssl"
                                 << "OpenSSL"
                                 << "Apache-2.0";
        QTest::newRow("Inter") << "inter"
                               << "OFL-1.1"
                               << "";
        QTest::newRow("Noto CJK") << "noto-cjk"
                                  << "Noto"
                                  << "";
        QTest::newRow("marked") << "marked"
                                << "marked"
                                << "";
    }
    // The component must be found by id, have a name and a licence, and its full text must begin
    // with its trimmed notice.
    void theBuiltInNoticesNameWhatTheApplicationShipsAndLinks()
    {
        QFETCH(QString, component);
        QFETCH(QString, noticeSays);
        QFETCH(QString, licenceText);
        const Notices &notices = builtIn();
        const auto found = std::find_if(notices.components.begin(), notices.components.end(),
                                        [&](const Component &each) { return each.id == component; });
        QVERIFY2(found != notices.components.end(), qPrintable(component + " has no notice"));
        QVERIFY(!found->name.isEmpty());
        QVERIFY(!found->licence.isEmpty());
        QVERIFY2(found->notice.contains(noticeSays, Qt::CaseInsensitive),
                 qPrintable(found->notice.left(300)));
        const QString shown = fullText(notices, *found);
        QVERIFY(shown.startsWith(found->notice.trimmed()));
        // The body must be over 1000 characters, so a stub or a bare licence name fails.
        if (!licenceText.isEmpty()) {
            QVERIFY(found->texts.contains(licenceText));
            // The full text follows the notice, not only its name.
            QVERIFY(shown.contains(notices.texts.value(licenceText).trimmed()));
            QVERIFY(notices.texts.value(licenceText).size() > 1000);
        }
    }

    // Each document is wrong in one way, and parse must return nothing for it.
    void aDocumentThatWouldShowLessThanANoticeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not JSON") << QByteArray("{\"components\": [");
        QTest::newRow("no components") << QByteArray("{\"texts\": {}}");
        // A notice of only spaces counts as none, and component "one" being well formed does not
        // save the document.
        QTest::newRow("a component without a notice")
            << noticeDocument({noticeComponent("one", "MIT, by One"), noticeComponent("two", "  ")});
        // The component names GPL-3, but the document holds only LGPL-3.
        QTest::newRow("a licence text it does not hold")
            << noticeDocument({noticeComponent("one", "See the GPL-3 text.", {"GPL-3"})},
                              QJsonObject{{"LGPL-3", "The LGPL text"}});
        // The named text is present but empty, which is refused like a missing one.
        QTest::newRow("an empty licence text") << noticeDocument(
            {noticeComponent("one", "See the GPL-3 text.", {"GPL-3"})}, QJsonObject{{"GPL-3", ""}});
    }
    void aDocumentThatWouldShowLessThanANoticeIsRefused()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!parse(document));
    }

    void aComponentShowsItsNoticeThenItsLicenceTextsInOrder()
    {
        // The component lists LGPL-3 before GPL-3, and the texts follow that order rather than the
        // document's. The "Unused" text, named by no component, does not stop the parse.
        const auto notices = parse(noticeDocument(
            {noticeComponent("one", "One is under the GPL-3 and the LGPL-3.\n", {"LGPL-3", "GPL-3"}),
             noticeComponent("two", "Two is MIT.")},
            QJsonObject{{"GPL-3", "GPL body\n"}, {"LGPL-3", "LGPL body"}, {"Unused", "never shown"}}));
        QVERIFY(notices);
        QCOMPARE(notices->components.size(), 2);
        QCOMPARE(notices->components.at(1).id, QStringLiteral("two"));
        QCOMPARE(summary(notices->components.at(0)), QStringLiteral("MIT · libone 1.0"));
        // The notice comes first. Each text then follows three newlines after what precedes it,
        // under a "——— name ———" heading, with two newlines before its body. The whole ends in one
        // newline, whether the notice or the body had one.
        QCOMPARE(fullText(*notices, notices->components.at(0)),
                 QStringLiteral("One is under the GPL-3 and the LGPL-3.\n\n\n——— LGPL-3 ———\n\nLGPL body"
                                "\n\n\n——— GPL-3 ———\n\nGPL body\n"));
        // A component with no texts shows only its notice, which is given a closing newline.
        QCOMPARE(fullText(*notices, notices->components.at(1)), QStringLiteral("Two is MIT.\n"));
    }
};

} // namespace testthirdpartynotices

QTEST_MAIN(testthirdpartynotices::TestThirdPartyNotices)
#include "TestThirdPartyNotices.moc"
