// The presence check a person answers: the dialog itself, driven by clicks
// and keys on its own buttons. Each way of closing it gives its answer, every
// time, also with the dialog deleting itself as it closes, and a dialog that
// goes with its window ends the wait with no.
#include "Await.h"
#include "TestEnvironment.h"
#include "approvals/UserPresenceDialog.h"
#include "text/Localization.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

namespace testuserpresencedialog {

namespace {
// The presence dialog that shows now, or null.
QMessageBox *shownDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top);
            box && box->objectName() == u"userPresence" && box->isVisible())
            return box;
    return nullptr;
}

// Asks, answers the dialog with `answer` once it shows, and gives what the
// check gave; nothing when it never gave an answer.
std::optional<bool> askAndAnswer(UserPresenceDialog &presence,
                                 const std::function<void(QMessageBox *)> &answer)
{
    std::optional<bool> result;
    auto run = [&]() -> QCoro::Task<> {
        result = co_await presence.confirm(QStringLiteral("确认这次高风险操作"));
    };
    QCoro::Task<> task = run();
    QMessageBox *box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = shownDialog()) != nullptr; }, 10000))
        return std::nullopt;
    QPointer<QMessageBox> watched(box);
    answer(box);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return std::nullopt;
    // The dialog is gone once answered, whatever closed it.
    if (!QTest::qWaitFor([&] { return watched.isNull(); }, 10000))
        return std::nullopt;
    return result;
}

QPushButton *button(QMessageBox *box, const QString &name)
{
    return box->findChild<QPushButton *>(name);
}
} // namespace

class TestUserPresenceDialog : public QObject
{
    Q_OBJECT
    TestEnvironment m_environment{Language::chinese};

private slots:
    void eachWayOfClosingGivesItsAnswer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("click confirm") << QStringLiteral("confirm") << true;
        QTest::newRow("click cancel") << QStringLiteral("cancel") << false;
        QTest::newRow("Escape") << QStringLiteral("escape") << false;
        // Return presses the default button, which is cancel: a stray
        // Return never confirms.
        QTest::newRow("Return") << QStringLiteral("return") << false;
        QTest::newRow("Space on confirm") << QStringLiteral("space-confirm") << true;
        QTest::newRow("window closed") << QStringLiteral("close") << false;
    }

    void eachWayOfClosingGivesItsAnswer()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        UserPresenceDialog presence;
        // Twice in a row: the second check is answered as the first.
        for (int round = 0; round < 2; ++round) {
            const std::optional<bool> answer = askAndAnswer(presence, [&](QMessageBox *box) {
                if (how == u"confirm")
                    QTest::mouseClick(button(box, QStringLiteral("userPresenceConfirm")), Qt::LeftButton);
                else if (how == u"cancel")
                    QTest::mouseClick(button(box, QStringLiteral("userPresenceCancel")), Qt::LeftButton);
                else if (how == u"escape")
                    QTest::keyClick(box, Qt::Key_Escape);
                else if (how == u"return")
                    QTest::keyClick(box, Qt::Key_Return);
                else if (how == u"space-confirm") {
                    QPushButton *yes = button(box, QStringLiteral("userPresenceConfirm"));
                    yes->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(yes, Qt::Key_Space);
                } else
                    box->close();
            });
            QVERIFY2(answer.has_value(), qPrintable(QStringLiteral("round %1 gave no answer").arg(round)));
            QCOMPARE(*answer, expected);
        }
    }

    void theDialogOffersBothAnswersWithCancelAsDefault()
    {
        UserPresenceDialog presence;
        QVERIFY(presence.available());
        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await presence.confirm(QStringLiteral("确认这次高风险操作"));
        };
        QCoro::Task<> task = run();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = shownDialog()) != nullptr);
        QVERIFY(box->text().contains(QStringLiteral("确认这次高风险操作")));
        QPushButton *yes = button(box, QStringLiteral("userPresenceConfirm"));
        QPushButton *no = button(box, QStringLiteral("userPresenceCancel"));
        QVERIFY(yes && no);
        QCOMPARE(yes->text(), QStringLiteral("是我本人，批准"));
        QCOMPARE(box->defaultButton(), no);
        QCOMPARE(box->escapeButton(), static_cast<QAbstractButton *>(no));
        QVERIFY(box->isModal());
        QTest::mouseClick(no, Qt::LeftButton);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }

    void aDialogThatGoesWithItsWindowAnswersNo()
    {
        UserPresenceDialog presence;
        auto window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await presence.confirm(QStringLiteral("确认这次高风险操作"));
        };
        QCoro::Task<> task = run();
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = shownDialog()) != nullptr);
        QCOMPARE(box->parentWidget(), window.get());
        window.reset();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }
};

} // namespace testuserpresencedialog

QTEST_MAIN(testuserpresencedialog::TestUserPresenceDialog)
#include "TestUserPresenceDialog.moc"
