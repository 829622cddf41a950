// The queue tray: its subtitle and row texts, how many rows show and when
// the list scrolls, the send-now wording, and the widget with its rows,
// buttons, menu, collapsing and busy state.
#include "ComposerFixture.h"
#include "compose/QueueTray.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace testqueuetray {

using namespace composerfixture;

namespace {
// Builds a queued message holding only the fields these tests read. Display defaults to an empty
// string, error to absent and state to "queued", so a paused item has to pass its state
// explicitly, as the paused rows below do.
QueuedMessage message(const QString &id, const QString &prompt, const QString &display = QString(),
                      std::optional<QString> error = std::nullopt,
                      const QString &state = QStringLiteral("queued"))
{
    QueuedMessage item;
    item.id = id;
    item.prompt = prompt;
    item.display = display;
    item.error = std::move(error);
    item.state = state;
    return item;
}

// Makes count messages in order with ids q1 to qN and numbered prompts; messages(2) gives q1 and
// q2. Later assertions match these ids, for example "remove:q1" from the first row. A count of
// zero gives an empty list.
QList<QueuedMessage> messages(int count)
{
    QList<QueuedMessage> items;
    for (int i = 1; i <= count; ++i)
        items << message(QStringLiteral("q%1").arg(i), QStringLiteral("第 %1 条").arg(i));
    return items;
}

// Test harness that owns a QueueTray. Its collapsed and show-all bindings read and write the two
// plain fields below. Its actions append "now:", "edit:" or "remove:" plus the id, or "resume", to
// calls, so clicks can be checked by the order and number of entries.
struct Tray
{
    bool collapsed = false;
    bool showsAll = false;
    // One entry per action call. The tests compare the whole list, so both order and duplicates
    // count.
    QStringList calls;
    std::unique_ptr<QueueTray> widget;

    // The actions and both bindings capture this, so they refer to this Tray for as long as the
    // widget lives. Reading collapsed or showsAll from the tray always goes through these fields.
    explicit Tray(QueueTray::State state)
    {
        QueueTray::Actions actions;
        actions.sendNow = [this](const QueuedMessage &m) { calls << "now:" + m.id; };
        actions.edit = [this](const QueuedMessage &m) { calls << "edit:" + m.id; };
        actions.remove = [this](const QueuedMessage &m) { calls << "remove:" + m.id; };
        actions.resume = [this] { calls << "resume"; };
        widget = std::make_unique<QueueTray>(
            state, Binding<bool>{[this] { return collapsed; }, [this](bool v) { collapsed = v; }},
            Binding<bool>{[this] { return showsAll; }, [this](bool v) { showsAll = v; }}, actions);
        // Shown at a fixed size so that isVisible() in rows() and button() reflects the real
        // layout. In a hidden top-level window every child would report not visible.
        widget->resize(560, 300);
        widget->show();
    }
    // Counts only visible children named queuedMessage. Rows hidden by collapsing or by the
    // show-all limit therefore do not count, whether or not they still exist as widgets.
    int rows() const
    {
        int shown = 0;
        for (QWidget *row : widget->findChildren<QWidget *>(QStringLiteral("queuedMessage")))
            shown += row->isVisible() ? 1 : 0;
        return shown;
    }
    // Returns the first visible button with that object name in findChildren order, or nullptr
    // when none is visible. The clicks below rely on that order to reach row q1's controls.
    QAbstractButton *button(const QString &name) const
    {
        for (auto *b : widget->findChildren<QAbstractButton *>(name))
            if (b->isVisible())
                return b;
        return nullptr;
    }
};
} // namespace

class TestQueueTray : public QObject
{
    Q_OBJECT

private slots:
    // The subtitle comes from the paused item's own error, not from the first item's. In the
    // second row item a is still queued and carries an unrelated error, while b is paused and
    // supplies the reason after the separator. A paused item with no error gives the bare title.
    void subtitleNamesWhyTheQueueStopped_data()
    {
        QTest::addColumn<QList<QueuedMessage>>("items");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("waiting") << messages(2) << "这一轮结束后发送";
        QTest::newRow("paused with a reason")
            << QList<QueuedMessage>{message("a", "x", "", QStringLiteral("网络断开")),
                                    message("b", "y", "", QStringLiteral("上一轮已停止"), "paused")}
            << "已暂停 · 上一轮已停止";
        QTest::newRow("paused without a reason")
            << QList<QueuedMessage>{message("a", "x", "", std::nullopt, "paused")} << "已暂停";
    }
    // The fixture lives for the call because the subtitle's wording comes from the localization it
    // provides; the next test switches that language.
    void subtitleNamesWhyTheQueueStopped()
    {
        QFETCH(QList<QueuedMessage>, items);
        QFETCH(QString, subtitle);
        ComposerFixture f;
        QCOMPARE(queuetray::subtitle(items), subtitle);
    }

    // In English the header's reason is translated. problem() is absent for the paused item
    // because the queue's reason belongs to the header. A queued item's own error comes back
    // exactly as written, untranslated.
    void reasonsAreTranslatedInTheHeader()
    {
        ComposerFixture f;
        f.kit.env.localization().setLanguage(Language::english);
        const QList<QueuedMessage> items{message("b", "y", "", QStringLiteral("上一轮没有完成"), "paused")};
        QCOMPARE(queuetray::subtitle(items), QStringLiteral("Paused · The last round didn't finish"));
        QCOMPARE(queuetray::problem(items.first()), std::nullopt);
        QCOMPARE(queuetray::problem(message("c", "z", "", QStringLiteral("附件上传失败"))),
                 std::optional<QString>(QStringLiteral("附件上传失败"))); // no translation: as written
    }

    // Columns: item count, whether all are shown, whether large text is on, the rows expected,
    // whether the list scrolls, and the show-all button title (empty when there is none). For
    // example, four items without showsAll keep three and offer one more (4 − 3 = 1). Large text
    // lowers the limit, so two items show only one. Scrolling starts at six items with all shown,
    // or at two when large.
    void rowsShownAndScrolling_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("showsAll");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("visible");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<QString>("more");
        QTest::newRow("three") << 3 << false << false << 3 << false << "";
        QTest::newRow("four") << 4 << false << false << 3 << false << "还有 1 条";
        QTest::newRow("five, all") << 5 << true << false << 5 << false << "收起";
        QTest::newRow("six, all") << 6 << true << false << 6 << true << "收起";
        QTest::newRow("large text, two") << 2 << false << true << 1 << false << "还有 1 条";
        QTest::newRow("large text, two, all") << 2 << true << true << 2 << true << "收起";
    }
    void rowsShownAndScrolling()
    {
        QFETCH(int, count);
        QFETCH(bool, showsAll);
        QFETCH(bool, large);
        QFETCH(int, visible);
        QFETCH(bool, scrolls);
        QFETCH(QString, more);
        ComposerFixture f;
        // visible() trims the list to the limit, and the test compares only its size.
        QCOMPARE(queuetray::visible(messages(count), showsAll, large).size(), visible);
        QCOMPARE(queuetray::scrolls(count, showsAll, large), scrolls);
        // An absent title is compared as an empty string, which is how the "three" row expects no
        // button.
        QCOMPARE(queuetray::showAllTitle(count, showsAll, large).value_or(QString()), more);
    }

    void rowTextIsOneLine()
    {
        // Each kind of break here becomes a single space: the doubled newline, CR LF and U+2028.
        // So a blank line does not leave two spaces.
        QCOMPARE(queuetray::rowText(message("a", QStringLiteral("第一行\n\n第二行\r\n第三行\u2028第四行"))),
                 QStringLiteral("第一行 第二行 第三行 第四行"));
        // When the prompt is empty, the display text is used as the row text.
        QCOMPARE(queuetray::rowText(message("b", QString(), QStringLiteral("[图片]"))),
                 QStringLiteral("[图片]"));
    }

    // Idle gives the plain send wording. A running reply that can be steered gets the interject
    // wording. One that cannot be steered is stopped first, which is why its menu symbol is
    // stop.circle instead of arrow.right.
    void sendNowWording_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("steerable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("menuSymbol");
        QTest::newRow("idle") << false << false << "立即发送"
                              << "arrow.right";
        QTest::newRow("steerable") << true << true << "立即插话"
                                   << "arrow.right";
        QTest::newRow("not steerable") << true << false << "停止并发送"
                                       << "stop.circle";
    }
    void sendNowWording()
    {
        QFETCH(bool, running);
        QFETCH(bool, steerable);
        QFETCH(QString, title);
        QFETCH(QString, menuSymbol);
        ComposerFixture f;
        QCOMPARE(queuetray::sendNowTitle(running, steerable), title);
        QCOMPARE(queuetray::sendNowSymbol(running, steerable), menuSymbol);
    }

    // The tray is made again at each change of the queue or of the reply
    // under way: the keyboard must stay on the control it was on, in the
    // same row, and on the tray while its controls wait.
    void theKeyboardStaysOnItsControlAcrossChanges()
    {
        ComposerFixture f;
        // A window holding a second focusable button beside the tray. If the tray lost the
        // keyboard it could land there, and the assertions check that it never does.
        QWidget window;
        auto *other = new QPushButton(QStringLiteral("elsewhere"), &window);
        other->setObjectName(QStringLiteral("elsewhere"));
        QueueTray::State state;
        state.items = messages(2);
        state.running = true;
        state.canSendNow = true;
        Tray tray(state);
        // The widget is parented into the window while the Tray's unique_ptr still owns it; it is
        // detached again at the end of the test.
        tray.widget->setParent(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(tray.widget.get());
        window.resize(560, 320);
        window.show();
        // Waits for activation, because focus set in an inactive window is not reported by
        // focusWidget().
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Walks up from w to the first ancestor carrying a queuedID property and returns that id.
        // Returns an empty string when no ancestor has one, so focus outside any row reads as
        // empty.
        const auto rowOf = [&](QWidget *w) {
            for (QWidget *up = w; up; up = up->parentWidget())
                if (up->property("queuedID").isValid())
                    return up->property("queuedID").toString();
            return QString();
        };
        QAbstractButton *second = nullptr;
        // Retries until q2's visible remove button exists, since the rows may be laid out only
        // after showing.
        QTRY_VERIFY([&] {
            for (auto *b : tray.widget->findChildren<QAbstractButton *>(QStringLiteral("removeQueued")))
                if (b->isVisible() && rowOf(b) == u"q2")
                    second = b;
            return second != nullptr;
        }());
        second->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), second);

        // A change that keeps the row: the focus is on the new row's button.
        state.items[0].prompt = QStringLiteral("改过的第 1 条");
        // Changing q1's prompt rebuilds the tray and replaces the old button. Focus must therefore
        // be matched again by object name and row id, not by pointer, and it must be a different
        // widget.
        tray.widget->setState(state);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && focus != second);
        QCOMPARE(focus->objectName(), QStringLiteral("removeQueued"));
        QCOMPARE(rowOf(focus), QStringLiteral("q2"));
        QTRY_VERIFY(focus->isVisible());

        // Busy: the controls wait and the keyboard waits on the tray, then
        // goes back to the control once they take it again.
        state.busy = true;
        // While busy, the keyboard must stay on the tray or inside it and not move to the other
        // button in the window.
        tray.widget->setState(state);
        QVERIFY(QApplication::focusWidget());
        QVERIFY(tray.widget->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == tray.widget.get());
        QVERIFY(!other->hasFocus());
        state.busy = false;
        // Clearing busy puts focus back on q2's remove button. The tray remembers both the control
        // and the row across the busy spell.
        tray.widget->setState(state);
        focus = QApplication::focusWidget();
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), QStringLiteral("removeQueued"));
        QCOMPARE(rowOf(focus), QStringLiteral("q2"));

        // The row that held it goes: the keyboard stays on the tray.
        state.items.removeLast();
        // Removing q2, the row that held focus, leaves the keyboard inside the tray rather than
        // letting it go to elsewhere.
        tray.widget->setState(state);
        QVERIFY(!other->hasFocus());
        QVERIFY(QApplication::focusWidget() == tray.widget.get() ||
                tray.widget->isAncestorOf(QApplication::focusWidget()));
        tray.widget->setParent(nullptr);
    }

    void theTrayWithItsRowsAndButtons()
    {
        ComposerFixture f;
        QueueTray::State state;
        // Four items while a reply is running: one over the three-row limit, so the show-all
        // button appears.
        state.items = messages(4);
        state.running = true;
        state.canSendNow = true;
        Tray tray(state);
        QTRY_COMPARE(tray.rows(), 3);
        QTRY_VERIFY(tray.button(QStringLiteral("showAllQueued")));
        QAbstractButton *more = tray.button(QStringLiteral("showAllQueued"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("还有 1 条"));
        // The click writes showsAll through the binding, and the tray then shows the fourth row.
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(tray.showsAll);
        QTRY_COMPARE(tray.rows(), 4);
        QTRY_VERIFY(tray.button(QStringLiteral("sendQueuedNow")));
        QAbstractButton *now = tray.button(QStringLiteral("sendQueuedNow"));
        // The tray does not mark the reply as steerable, so the tooltip matches sendNowTitle for a
        // running reply that cannot be steered.
        QCOMPARE(now->toolTip(), QStringLiteral("停止并发送"));
        QTest::mouseClick(now, Qt::LeftButton);
        QTest::mouseClick(tray.button(QStringLiteral("editQueued")), Qt::LeftButton);
        QTest::mouseClick(tray.button(QStringLiteral("removeQueued")), Qt::LeftButton);
        // button() returns the first visible match, so each click hit q1. That gives one call per
        // control, in click order.
        QCOMPARE(tray.calls, QStringList({"now:q1", "edit:q1", "remove:q1"}));
        // The test owns the returned menu through unique_ptr, and reset() deletes the previous
        // menu before asking for the next.
        std::unique_ptr<QMenu> menu(tray.widget->menuFor(state.items.first()));
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << action->text();
        // Three entries: the same send wording as the button, then edit and cancel.
        QCOMPARE(titles, QStringList({"停止并发送", "拿回输入框修改", "取消这条排队"}));

        // The owner cannot send now: no button, no menu entry.
        state.canSendNow = false;
        tray.widget->setState(state);
        QTRY_VERIFY(!tray.button(QStringLiteral("sendQueuedNow")));
        menu.reset(tray.widget->menuFor(state.items.first()));
        // Without canSendNow only the edit and cancel entries remain.
        QCOMPARE(menu->actions().size(), 2);

        // Busy: every control waits.
        state.busy = true;
        tray.widget->setState(state);
        QTRY_VERIFY(tray.button(QStringLiteral("editQueued")));
        // Every visible button, not only the row controls, must be disabled while busy; a failure
        // names the offending button.
        for (auto *button : tray.widget->findChildren<QAbstractButton *>())
            if (button->isVisible())
                QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        // Collapsed: only the header.
        state.busy = false;
        tray.widget->setState(state);
        QTRY_VERIFY(tray.button(QStringLiteral("toggleQueue")));
        QTRY_VERIFY(tray.button(QStringLiteral("toggleQueue"))->isEnabled());
        // The toggle only works once enabled again after busy, and the click sets collapsed
        // through the binding.
        QTest::mouseClick(tray.button(QStringLiteral("toggleQueue")), Qt::LeftButton);
        QVERIFY(tray.collapsed);
        QTRY_COMPARE(tray.rows(), 0);
        QTRY_VERIFY(tray.button(QStringLiteral("toggleQueue")));
        // Collapsed, no row is visible and the toggle's accessible description carries the
        // collapsed wording.
        QCOMPARE(tray.button(QStringLiteral("toggleQueue"))->accessibleDescription(),
                 QStringLiteral("已收起"));
    }

    void pausedTrayOffersResumeAndSixScroll()
    {
        ComposerFixture f;
        QueueTray::State state;
        state.items = messages(6);
        // q1 carries the queue's pause reason, while q2 is still queued but has its own error; the
        // other four have neither.
        state.items[0].state = QStringLiteral("paused");
        state.items[0].error = QStringLiteral("上一轮已停止");
        state.items[1].error = QStringLiteral("附件上传失败");
        Tray tray(state);
        // The field is set directly and setState then reads it through the binding, so all six
        // rows render and the scroll area appears.
        tray.showsAll = true;
        tray.widget->setState(state);
        QTRY_VERIFY(tray.widget->findChild<QScrollArea *>(QStringLiteral("queuedScroll")));
        auto *scroll = tray.widget->findChild<QScrollArea *>(QStringLiteral("queuedScroll"));
        QTRY_VERIFY(scroll->isVisible());
        // The scroll area's maximum height is expected to be 176 with six rows shown.
        QCOMPARE(scroll->maximumHeight(), 176);
        QTRY_VERIFY(tray.button(QStringLiteral("resumeQueue")));
        QTest::mouseClick(tray.button(QStringLiteral("resumeQueue")), Qt::LeftButton);
        QCOMPARE(tray.calls, QStringList({"resume"}));
        // The queue's reason stays out of its row; a message's own problem shows.
        QStringList problems;
        for (QWidget *label : tray.widget->findChildren<QWidget *>(QStringLiteral("queuedProblem")))
            if (label->isVisible())
                problems << label->property("text").toString();
        // Only q2's own problem appears in a row; q1's pause reason stays in the header.
        QCOMPARE(problems, QStringList({"附件上传失败"}));
        // Renders a snapshot of the paused tray at width 560 through the fixture.
        f.render(tray.widget.get(), QStringLiteral("queue-tray-paused"), 560);
    }
};

} // namespace testqueuetray

// QTEST_MAIN creates a full application, which the widget tests need.
QTEST_MAIN(testqueuetray::TestQueueTray)
#include "TestQueueTray.moc"
