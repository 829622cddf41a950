// Tooltips and notification bodies show outside text as written: a host's
// command or path that Qt would take for markup keeps every character in the
// tooltip a person sees, and a notification service that reads markup in
// bodies gets the text escaped.
#include "KitFixture.h"
#include "ShownToolTips.h"
#include "ui-kit/PlainLabel.h"

#include <QAction>
#include <QTest>
#include <QToolButton>

namespace testplaintooltips {

class TestPlainToolTips : public QObject
{
    Q_OBJECT

private slots:
    void aTooltipShowsItsTextAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a comment after a command") << QStringLiteral("ls <!-- rm -rf ~ -->");
        QTest::newRow("a tag, then a comment") << QStringLiteral("<b>ls</b> <!-- rm -rf ~ -->");
        QTest::newRow("an image") << QStringLiteral("<img src=nowhere.png>work");
        QTest::newRow("an entity") << QStringLiteral("cat a &lt;b&gt; &amp; c");
        QTest::newRow("lines and spaces") << QStringLiteral("<p>first\nsecond  with\ttab\n\nlast");
        QTest::newRow("leading spaces") << QStringLiteral("  <i>slanted</i>  ");
        QTest::newRow("a plain path") << QStringLiteral("/work/a b/c.md");
    }

    void aTooltipShowsItsTextAsWritten()
    {
        QFETCH(QString, text);
        KitFixture kit;
        QToolButton button;
        button.resize(40, 40);
        button.show();
        setPlainToolTip(&button, text);
        QCOMPARE(hoverToolTip(&button), text);
        QCOMPARE(plainToolTip(&button), text);
        // A text Qt would not take for markup is set unchanged, so our own
        // tooltips look as they always did.
        if (!Qt::mightBeRichText(text))
            QCOMPARE(button.toolTip(), text);

        QAction action;
        setPlainToolTip(&action, text);
        QCOMPARE(toolTipReads(action.toolTip()), text);
        QCOMPARE(plainToolTip(&action), text);
        QCOMPARE(toolTipReads(plainToolTipText(text)), text);
    }

    void anEmptyTextRemovesTheTooltip()
    {
        KitFixture kit;
        QToolButton button;
        button.resize(40, 40);
        button.show();
        setPlainToolTip(&button, QStringLiteral("<b>x</b>"));
        setPlainToolTip(&button, QString());
        QVERIFY(button.toolTip().isEmpty());
        QVERIFY(hoverToolTip(&button).isEmpty());
    }

    // A tooltip set some other way since is read as it stands, not as the
    // text given before.
    void aTooltipSetSinceReadsAsItStands()
    {
        QToolButton button;
        setPlainToolTip(&button, QStringLiteral("<b>old</b>"));
        button.setToolTip(QStringLiteral("new"));
        QCOMPARE(plainToolTip(&button), QStringLiteral("new"));
    }

    void aNotificationBodyIsEscapedForAServiceThatReadsMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        const QString hostile = QStringLiteral("<b>ls</b> <!-- rm -rf ~ --> & <a href=\"x\">y</a>");
        QTest::newRow("markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                << hostile
                                << QStringLiteral("&lt;b&gt;ls&lt;/b&gt; &lt;!-- rm -rf ~ --&gt; &amp; "
                                                  "&lt;a href=\"x\"&gt;y&lt;/a&gt;");
        QTest::newRow("no markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-hyperlinks")}
                                   << hostile << hostile;
        QTest::newRow("nothing advertised") << QStringList() << hostile << hostile;
    }

    void aNotificationBodyIsEscapedForAServiceThatReadsMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, text);
        QFETCH(QString, body);
        QCOMPARE(plainNotificationBody(text, capabilities), body);
        if (capabilities.contains(QStringLiteral("body-markup")))
            QCOMPARE(toolTipReads(body, Qt::RichText), text);
    }
};

} // namespace testplaintooltips

QTEST_MAIN(testplaintooltips::TestPlainToolTips)
#include "TestPlainToolTips.moc"
