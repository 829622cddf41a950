// The running-send choice: stored and wire values, the default for anything
// unknown, a pick that is stored and handed to the preference backup, and
// the menu in every copy following the stored value.
#include "ComposerFixture.h"
#include "compose/RunningSendMenu.h"
#include "compose/core/RunningSend.h"
#include "ui-kit/PopupMenus.h"
#include "workspace/PreferenceEdits.h"

#include <QMenu>
#include <QTest>

namespace testrunningsend {

// Each test builds a ComposerFixture, whose defaults hold the stored choice.
class TestRunningSend : public QObject
{
    Q_OBJECT

private slots:
    // Only "interject" and "wait" are stored values. Nothing stored, the wire word "queue" and
    // garbage all fall back to wait, which travels as "queue" and carries the default title.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<QString>("title");
        QTest::newRow("nothing stored") << QVariant() << "wait"
                                        << "queue"
                                        << "排队（默认）";
        QTest::newRow("interject") << QVariant(QStringLiteral("interject")) << "interject"
                                   << "interject"
                                   << "立即插话";
        QTest::newRow("wait") << QVariant(QStringLiteral("wait")) << "wait"
                              << "queue"
                              << "排队（默认）";
        QTest::newRow("the wire word is not a stored value") << QVariant(QStringLiteral("queue")) << "wait"
                                                             << "queue"
                                                             << "排队（默认）";
        QTest::newRow("garbage") << QVariant(QStringLiteral("soon")) << "wait"
                                 << "queue"
                                 << "排队（默认）";
    }
    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, raw);
        QFETCH(QString, delivery);
        QFETCH(QString, title);
        ComposerFixture f;
        Defaults &defaults = f.kit.env.defaults();
        // An invalid QVariant stands for nothing stored, so the key is left unset instead of being
        // written empty.
        if (stored.isValid())
            defaults.set(runningsend::storageKey, stored);
        const RunningSend mode = runningsend::stored();
        QCOMPARE(runningsend::rawValue(mode), raw);
        QCOMPARE(runningsend::delivery(mode), delivery);
        QCOMPARE(runningsend::title(mode), title);
        // A menu built after the value is stored reports the same raw value as current and the
        // mode's title as its accessible description.
        RunningSendMenu menu;
        QCOMPARE(menu.current(), raw);
        QCOMPARE(menu.accessibleDescription(), title);
    }

    void pickingStoresAndRecordsTheEdit()
    {
        ComposerFixture f;
        Defaults &defaults = f.kit.env.defaults();
        // Two copies: the one built with true is checked for its object name, its list of values
        // and its text; the other stands for the menu-bar copy.
        RunningSendMenu settings(true);
        RunningSendMenu tray;
        QCOMPARE(settings.objectName(), QStringLiteral("runningSendMenu"));
        QCOMPARE(settings.rawValues(), QStringList({"interject", "wait"}));
        QCOMPARE(settings.text(), QStringLiteral("回复中的新消息"));
        // Choosing both writes the defaults and records a pending preference edit with the same
        // value.
        settings.choose(QStringLiteral("interject"));
        QCOMPARE(defaults.string(runningsend::storageKey),
                 std::optional<QString>(QStringLiteral("interject")));
        const auto pending = PreferenceEdits::pending(runningsend::storageKey);
        QVERIFY(pending);
        QCOMPARE(pending->value, std::optional<QString>(QStringLiteral("interject")));
        // The other copy (the menu-bar extra's) shows the new choice at once.
        QCOMPARE(tray.current(), QStringLiteral("interject"));
        QAction *checked = nullptr;
        // In the other copy's attached popup, the checked action must follow the new value without
        // that copy being told directly.
        for (QAction *action : popupmenus::attached(&tray)->actions())
            if (action->isChecked())
                checked = action;
        QVERIFY(checked);
        QCOMPARE(checked->text(), QStringLiteral("立即插话"));
        // The wire word is rejected as a raw value, which is why the "queue" row falls back to the
        // default.
        QCOMPARE(runningsend::fromRawValue(QStringLiteral("queue")), std::nullopt);
    }
};

} // namespace testrunningsend

QTEST_MAIN(testrunningsend::TestRunningSend)
#include "TestRunningSend.moc"
