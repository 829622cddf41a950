// The keyboard's way through a window's content: the controls Tab visits in
// reading order (not in the order they were made), lists as one stop, frames
// passed through, hidden and disabled controls left out, and the way on from
// a widget that is no stop itself; and the focus ring that shows where the
// keyboard is once it moves by key, and goes when the pointer takes over.
#include "window/FocusRing.h"
#include "window/KeyboardChain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace testkeyboardchain {

namespace {
QPushButton *chainButton(const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(name, parent);
    button->setObjectName(name);
    return button;
}

// A small window laid out as a screen is: rows of buttons, a list with a
// button of its own inside, a plain scroll area around a field, a named
// scrolling view with a button inside (as the timeline holds its cards), a
// box that forwards its focus to its text view, and a button made first but
// placed last.
struct ChainFixture
{
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QPushButton *last = chainButton(QStringLiteral("己"), root.get());
    QPushButton *first = chainButton(QStringLiteral("甲"), root.get());
    QPushButton *hidden = chainButton(QStringLiteral("隐"), root.get());
    QPushButton *disabled = chainButton(QStringLiteral("禁"), root.get());
    QPushButton *second = chainButton(QStringLiteral("乙"), root.get());
    QListView *list = new QListView(root.get());
    QToolButton *inList = new QToolButton(list->viewport());
    QScrollArea *frame = new QScrollArea(root.get());
    QLineEdit *field = new QLineEdit;
    QLabel *label = new QLabel(QStringLiteral("说明"), root.get());
    QAbstractScrollArea *named = new QAbstractScrollArea(root.get());
    QPushButton *inNamed = chainButton(QStringLiteral("丁"), named->viewport());
    QWidget *hiddenPart = new QWidget(named->viewport());
    QPushButton *inHiddenPart = chainButton(QStringLiteral("去"), hiddenPart);
    QWidget *box = new QWidget(root.get());
    QTextEdit *editor = new QTextEdit(box);

    ChainFixture()
    {
        auto *column = new QVBoxLayout(root.get());
        auto *row = new QHBoxLayout;
        row->addWidget(first);
        row->addWidget(hidden);
        row->addWidget(disabled);
        row->addWidget(second);
        column->addLayout(row);
        hidden->hide();
        disabled->setEnabled(false);
        list->setObjectName(QStringLiteral("列表"));
        list->setModel(new QStringListModel({QStringLiteral("一"), QStringLiteral("二")}, list));
        inList->setGeometry(0, 0, 20, 20);
        column->addWidget(list);
        field->setObjectName(QStringLiteral("丙"));
        frame->setWidget(field);
        frame->setWidgetResizable(true);
        column->addWidget(frame);
        column->addWidget(label);
        named->setObjectName(QStringLiteral("内容"));
        named->setAccessibleName(QStringLiteral("内容"));
        named->setFocusPolicy(Qt::StrongFocus);
        inNamed->setGeometry(4, 4, 60, 24);
        // A part that went, with the control that had the focus in it.
        hiddenPart->setGeometry(0, 0, 80, 30);
        hiddenPart->hide();
        column->addWidget(named);
        box->setFocusPolicy(Qt::StrongFocus);
        box->setFocusProxy(editor);
        editor->setObjectName(QStringLiteral("戊"));
        (new QVBoxLayout(box))->addWidget(editor);
        column->addWidget(box);
        column->addWidget(last);
        root->resize(400, 700);
    }

    QStringList names(const QList<QWidget *> &widgets) const
    {
        QStringList result;
        for (QWidget *widget : widgets)
            result.append(widget ? widget->objectName() : QStringLiteral("<none>"));
        return result;
    }
};
} // namespace

class TestKeyboardChain : public QObject
{
    Q_OBJECT

private slots:
    void readingOrderOfTwoPlaces_data()
    {
        QTest::addColumn<QRect>("a");
        QTest::addColumn<QRect>("b");
        QTest::addColumn<bool>("before");
        QTest::newRow("above") << QRect(200, 0, 50, 20) << QRect(0, 30, 50, 20) << true;
        QTest::newRow("below") << QRect(0, 30, 50, 20) << QRect(200, 0, 50, 20) << false;
        QTest::newRow("same line, left") << QRect(0, 0, 50, 20) << QRect(60, 0, 50, 20) << true;
        QTest::newRow("same line, right") << QRect(60, 0, 50, 20) << QRect(0, 0, 50, 20) << false;
        // A tall control beside a short one centred on it shares its line.
        QTest::newRow("tall beside short") << QRect(0, 0, 50, 60) << QRect(60, 20, 50, 20) << true;
        QTest::newRow("short beside tall") << QRect(60, 20, 50, 20) << QRect(0, 0, 50, 60) << false;
        QTest::newRow("touching lines") << QRect(0, 0, 50, 20) << QRect(0, 20, 50, 20) << true;
    }

    void readingOrderOfTwoPlaces()
    {
        QFETCH(QRect, a);
        QFETCH(QRect, b);
        QFETCH(bool, before);
        QCOMPARE(keyboardchain::readsBefore(a, b), before);
    }

    void stopsFollowTheScreenNotTheOrderOfMaking()
    {
        ChainFixture fixture;
        fixture.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.root.get()));
        QCOMPARE(fixture.names(keyboardchain::stops(fixture.root.get())),
                 (QStringList{"甲", "乙", "列表", "丙", "内容", "丁", "戊", "己"}));
        // What appears takes its place; what goes leaves the way.
        fixture.hidden->show();
        fixture.second->hide();
        QCOMPARE(fixture.names(keyboardchain::stops(fixture.root.get())),
                 (QStringList{"甲", "隐", "列表", "丙", "内容", "丁", "戊", "己"}));
    }

    void theWayOnFromAnyWidget_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("previous");
        QTest::newRow("a stop") << "乙"
                                << "列表"
                                << "甲";
        QTest::newRow("the last wraps") << "己"
                                        << "甲"
                                        << "戊";
        QTest::newRow("the first wraps") << "甲"
                                         << "乙"
                                         << "己";
        // The list's own button belongs to the list: the way leaves it.
        QTest::newRow("inside a list") << "inList"
                                       << "丙"
                                       << "乙";
        QTest::newRow("a label between stops") << "label"
                                               << "内容"
                                               << "丙";
        QTest::newRow("a frame that is no stop") << "frame"
                                                 << "丙"
                                                 << "列表";
        QTest::newRow("a box that forwards its focus") << "box"
                                                       << "戊"
                                                       << "丁";
        QTest::newRow("nothing focused") << ""
                                         << "甲"
                                         << "己";
        // A control in a part that hides goes on from where it was.
        QTest::newRow("inside a part that went") << "去"
                                                 << "丁"
                                                 << "内容";
        QTest::newRow("a hidden control") << "隐"
                                          << "甲"
                                          << "己";
    }

    void theWayOnFromAnyWidget()
    {
        QFETCH(QString, from);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        ChainFixture fixture;
        fixture.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(fixture.root.get()));
        fixture.inList->setObjectName(QStringLiteral("inList"));
        fixture.label->setObjectName(QStringLiteral("label"));
        fixture.frame->setObjectName(QStringLiteral("frame"));
        fixture.box->setObjectName(QStringLiteral("box"));
        QWidget *start = from.isEmpty() ? nullptr : fixture.root->findChild<QWidget *>(from);
        QVERIFY(from.isEmpty() || start);
        QCOMPARE(fixture.names({keyboardchain::following(fixture.root.get(), start, true)}),
                 QStringList{next});
        QCOMPARE(fixture.names({keyboardchain::following(fixture.root.get(), start, false)}),
                 QStringList{previous});
    }

    void aRootStepsItsOwnWay()
    {
        ChainFixture fixture;
        QVERIFY(!keyboardchain::step(fixture.first, true)); // no root yet
        keyboardchain::makeRoot(fixture.root.get());
        fixture.root->show();
        QVERIFY(QTest::qWaitForWindowActive(fixture.root.get()));
        QCOMPARE(keyboardchain::rootOf(fixture.inNamed), fixture.root.get());
        fixture.inList->setFocus();
        QVERIFY(keyboardchain::step(fixture.inList, true));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fixture.field));
        QVERIFY(keyboardchain::step(fixture.field, false));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fixture.list));
        // An empty root has nowhere to go.
        QWidget empty;
        keyboardchain::makeRoot(&empty);
        QVERIFY(!keyboardchain::step(&empty, true));
        QCOMPARE(keyboardchain::first(&empty), nullptr);
    }

    void theRingShowsWhereTheKeyboardIs()
    {
        ChainFixture fixture;
        auto *ring = new FocusRing(fixture.root.get());
        fixture.root->show();
        QVERIFY(QTest::qWaitForWindowActive(fixture.root.get()));
        // Focus set by the program (the window opening) shows no ring.
        fixture.first->setFocus(Qt::OtherFocusReason);
        QCOMPARE(ring->target(), nullptr);
        // Tab shows it around the control, a little outside it.
        fixture.second->setFocus(Qt::TabFocusReason);
        QCOMPARE(ring->target(), static_cast<QWidget *>(fixture.second));
        const QRect around(fixture.second->mapTo(fixture.root.get(), QPoint(0, 0)), fixture.second->size());
        QVERIFY(ring->geometry().contains(around));
        QVERIFY(!around.contains(ring->geometry()));
        // A text view that a box forwards its focus to is outlined as the box.
        fixture.editor->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(ring->target(), fixture.box);
        // The ring follows its control when the layout moves it.
        fixture.root->resize(420, 760);
        QTRY_COMPARE(ring->geometry().topLeft(),
                     fixture.box->mapTo(fixture.root.get(), QPoint(0, 0)) - QPoint(3, 3));
        // A list marks its own focused row.
        fixture.list->setFocus(Qt::TabFocusReason);
        QCOMPARE(ring->target(), nullptr);
        // The pointer takes over: no ring, until a key moves the focus again.
        fixture.first->setFocus(Qt::TabFocusReason);
        QVERIFY(ring->target());
        QTest::mouseClick(fixture.second, Qt::LeftButton);
        QCOMPARE(ring->target(), nullptr);
        fixture.first->setFocus(Qt::ShortcutFocusReason);
        QCOMPARE(ring->target(), static_cast<QWidget *>(fixture.first));
    }
};

} // namespace testkeyboardchain

QTEST_MAIN(testkeyboardchain::TestKeyboardChain)
#include "TestKeyboardChain.moc"
