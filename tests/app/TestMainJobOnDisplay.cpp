// The main job on a real X server under a window manager, as a person does
// it: the application as main builds it, keys and clicks made by the X
// server, the toolkit's own dialogs and the real presence check. A first
// message from the welcome screen by keyboard alone, its reply followed to
// its end; a long reply followed while it streams, with the window focused
// or not and when resized; a high-risk allow held, confirmed in the presence
// dialog and recorded signed by the host; and where the keyboard lands as
// panels, menus, sheets and dialogs open and close.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "approvals/ApprovalCard.h"
#include "approvals/HoldToConfirmButton.h"
#include "compose/FolderPicker.h"
#include "conversation/ConversationView.h"
#include "platform/UserPresence.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/FollowBottomOverlay.h"
#include "timeline/ConversationComposerBar.h"
#include "timeline/TimelineHost.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <functional>

namespace testmainjobondisplay {

using appworld::saveScreen;

namespace {
// The application opened as main opens it, on the first host paired as
// "studio", at the window's own size: nothing is activated or focused for
// it, the window manager does that.
struct DisplayWorld : ApplicationWorld
{
    DisplayWorld() : ApplicationWorld({StandInHost::Options()}) {}

    // As main does, the window opens at once, and the host is paired while
    // it shows, as a first start pairs this computer's.
    bool open()
    {
        return openOnDisplay();
    }

    QJsonArray audit() { return host.call("GET", "audit").value("entries").toArray(); }
};

QWidget *keyFocus()
{
    return QApplication::focusWidget();
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("<nothing>");
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->accessibleName(),
             widget->objectName());
}

// Tabs until the focused control has the object name or accessible name
// `name`.
bool tabTo(DisplayInput &input, const QString &name, Qt::Key key = Qt::Key_Tab)
{
    for (int i = 0; i < 80; ++i) {
        if (QWidget *focused = keyFocus();
            focused && (focused->objectName() == name || focused->accessibleName() == name))
            return true;
        input.key(key);
    }
    return false;
}

// A widget's rectangle on the screen.
QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The part of the conversation a person sees: the timeline's viewport,
// less whatever lies over it (the composer).
QRect readingArea(ConversationView *view)
{
    auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
    QRect area = onScreen(timeline->viewport());
    for (auto *bar : view->findChildren<ConversationComposerBar *>(QStringLiteral("conversationComposerBar")))
        if (bar->isVisible() && onScreen(bar).intersects(area))
            area.setBottom(std::min(area.bottom(), onScreen(bar).top() - 1));
    return area;
}

// The newest line of the conversation is in sight: the last row of the
// timeline (a streamed reply's last paragraph, or a finished reply's
// footer) shows whole inside the reading area, its bottom within it.
bool newestInSight(ConversationView *view, QString *why = nullptr)
{
    auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
    const QList<ChatTimelineRow> rows = timeline->rows();
    QString last;
    for (const ChatTimelineRow &row : rows)
        if (row.kind != ChatTimelineRow::Kind::tailCards && row.kind != ChatTimelineRow::Kind::tailStatus)
            last = row.id;
    QWidget *row = last.isEmpty() ? nullptr : timeline->rowView(last);
    const QRect area = readingArea(view);
    if (!row || !row->isVisible()) {
        if (why)
            *why = QStringLiteral("the last row %1 is not shown (scroll %2 of %3)")
                       .arg(last)
                       .arg(timeline->verticalScrollBar()->value())
                       .arg(timeline->verticalScrollBar()->maximum());
        return false;
    }
    const QRect shown = onScreen(row);
    const bool inSight = shown.bottom() <= area.bottom() && shown.bottom() >= area.top();
    if (!inSight && why)
        *why = QStringLiteral("the last row %1 ends at %2, the reading area spans %3 to %4 (scroll %5 of %6)")
                   .arg(last)
                   .arg(shown.bottom())
                   .arg(area.top())
                   .arg(area.bottom())
                   .arg(timeline->verticalScrollBar()->value())
                   .arg(timeline->verticalScrollBar()->maximum());
    return inSight;
}

// The text the streamed reply shows now.
QString streamedText(ConversationView *view)
{
    auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
    QString text;
    for (const ChatTimelineRow &row : timeline->rows())
        if (row.kind == ChatTimelineRow::Kind::proseSection &&
            row.as<ChatTimelineRow::ProseSection>().isStreaming)
            text += row.as<ChatTimelineRow::ProseSection>().fullContent;
    return text;
}

// The focus ring shows only around the focused control.
bool ringFollowsFocus(QWidget *window, QString *why)
{
    auto *ring = window->findChild<QWidget *>(QStringLiteral("focusRing"));
    if (!ring || !ring->isVisible())
        return true;
    QWidget *focused = keyFocus();
    const QRect drawn = onScreen(ring);
    const bool around =
        focused && focused->isVisible() && drawn.adjusted(-8, -8, 8, 8).contains(onScreen(focused).center());
    if (!around && why)
        *why = QStringLiteral("the ring stands at %1,%2 %3x%4 while the focus is on %5")
                   .arg(drawn.x())
                   .arg(drawn.y())
                   .arg(drawn.width())
                   .arg(drawn.height())
                   .arg(describe(focused));
    return around;
}

QMessageBox *presenceDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top);
            box && box->objectName() == u"userPresence" && box->isVisible())
            return box;
    return nullptr;
}
} // namespace

class TestMainJobOnDisplay : public QObject
{
    Q_OBJECT

    DisplayInput *m_input = nullptr;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // No test double stands in for the presence check.
        QVERIFY(!UserPresence::installed());
    }

    void init()
    {
        m_input = new DisplayInput;
        QVERIFY(m_input->ready());
    }
    void cleanup()
    {
        delete m_input;
        m_input = nullptr;
    }

    void aFirstMessageByKeyboardIsFollowedToItsEnd()
    {
        DisplayInput &input = *m_input;
        TemporaryHome home;
        const QString folder = QDir(home.path()).filePath(QStringLiteral("journal"));
        QVERIFY(QDir().mkpath(folder));
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        DisplayWorld world;
        QVERIFY(world.open());
        QMainWindow *window = world.app->chatWindow();
        MiddleView *desktop = world.desktop();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);

        // The window opens with the keyboard in the message field.
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);
        // The desktop's accessibility is on, with no screen reader running:
        // the window follows as on any desktop.
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 30000);
        input.type(QStringLiteral("tidy the logs"));
        QCOMPARE(welcome->prompt()->toPlainText(), QStringLiteral("tidy the logs"));

        // No folder yet: Return opens the host's folder picker, a window of
        // its own that the window manager activates.
        input.key(Qt::Key_Return);
        QPointer<FolderPicker> picker;
        QTRY_VERIFY_WITH_TIMEOUT((picker = welcome->findChild<FolderPicker *>()) != nullptr, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(picker->loadsFinished(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == picker->window(), 30000);
        QVERIFY(tabTo(input, QStringLiteral("输入绝对路径")));
        input.type(realFolder);
        input.key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(desktop->directory(), realFolder, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), 30000);
        // The keyboard is back in the message field.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(window), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), static_cast<QWidget *>(welcome->prompt()), 30000);

        // Return sends: the conversation opens and follows its reply to
        // its last line.
        input.key(Qt::Key_Return);
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(desktop)) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && !view->state().latestJob()->running(), 30000);
        auto *timeline = view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
        QTRY_VERIFY_WITH_TIMEOUT(conversationwindow::replies(*timeline).recorded == 1, 30000);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        QTRY_VERIFY2(ringFollowsFocus(window, &why), qPrintable(why));

        // A second message by keyboard: a reply that keeps streaming is
        // followed line by line.
        input.type(QStringLiteral("keep going [[demo:long]]"));
        input.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 12")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        QVERIFY(timeline->verticalScrollBar()->maximum() > 0);
        saveScreen(QStringLiteral("following-a-long-reply"));
        // With another window active.
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.resize(300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other, 30000));
        QVERIFY(!window->isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 20")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        other.hide();
        // Smaller, then larger than it opened.
        const QSize opened = window->size();
        window->resize(opened.width() - 200, opened.height() - 150);
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 26")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        window->resize(opened.width() + 150, opened.height() + 100);
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 32")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        // The wheel turned up stops following and offers the way back to the
        // newest; the button takes the reader there and follows again.
        ConversationScrollController &scroll = view->state().scrollController();
        input.moveTo(onScreen(timeline->viewport()).center());
        input.wheel(3);
        QTRY_VERIFY_WITH_TIMEOUT(!scroll.follow(), 10000);
        QWidget *back = timeline->followButton();
        QTRY_VERIFY_WITH_TIMEOUT(back->isVisible(), 10000);
        const int readingAt = timeline->verticalScrollBar()->value();
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 38")), 60000);
        QVERIFY(!newestInSight(view));
        QCOMPARE(timeline->verticalScrollBar()->value(), readingAt);
        input.click(back);
        QTRY_VERIFY_WITH_TIMEOUT(scroll.follow(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(streamedText(view).contains(QStringLiteral("step 44")), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why), qPrintable(why), 10000);
        const QString job = view->state().latestJob()->id;
        world.host.call("DELETE", QStringLiteral("jobs/") + job);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
    }

    void aHeldHighRiskAllowIsConfirmedAndSigned()
    {
        DisplayInput &input = *m_input;
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(keyFocus() && keyFocus()->objectName() == u"messageDraft", 30000);
        input.type(QStringLiteral("clean the build folder [[demo:approval]]"));
        input.key(Qt::Key_Return);
        ApprovalCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = view->findChild<ApprovalCard *>()) != nullptr && card->isVisible(),
                                 30000);
        const QString job = view->state().latestJob()->id;
        auto *hold = card->findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(hold);
        QTRY_VERIFY_WITH_TIMEOUT(hold->isVisible() && hold->isEnabled(), 30000);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(newestInSight(view, &why) || readingArea(view).contains(onScreen(hold)),
                                  qPrintable(why), 10000);

        // Held with the mouse until the presence check asks, once the card
        // has come to rest where a person would aim at it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QPoint aim = hold->mapToGlobal(hold->rect().center());
                input.moveTo(aim);
                return hold->mapToGlobal(hold->rect().center()) == aim && hold->underMouse();
            }(),
            10000);
        input.press();
        QVERIFY(hold->holding());
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = presenceDialog()) != nullptr, 30000);
        input.release();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(box), 30000);
        auto *confirm = box->findChild<QAbstractButton *>(QStringLiteral("userPresenceConfirm"));
        QVERIFY(confirm);
        QCOMPARE(confirm->text(), QStringLiteral("是我本人，批准"));
        saveScreen(QStringLiteral("presence-check"));
        input.click(confirm);

        // The host takes the signed allow and records it.
        QTRY_COMPARE_WITH_TIMEOUT(world.approvalStatus(job), QStringLiteral("allowed"), 30000);
        const QJsonObject recorded = world.audit().first().toObject();
        QCOMPARE(recorded.value("decision").toString(), QStringLiteral("allow"));
        QCOMPARE(recorded.value("auth").toObject().value("verified").toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);
        // The keyboard is back in the conversation window.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(),
                                  static_cast<QWidget *>(world.app->chatWindow()), 30000);
        QTRY_VERIFY(keyFocus() != nullptr);
    }

    // Where the keyboard lands: at start, and after Escape from each place
    // the keyboard can open, back on the control that opened it, with the
    // focus ring around nothing else.
    void escapeGivesTheKeyboardBackToWhatOpened()
    {
        DisplayInput &input = *m_input;
        TemporaryHome home;
        DisplayWorld world;
        QVERIFY(world.open());
        QMainWindow *window = world.app->chatWindow();
        MiddleView *desktop = world.desktop();
        auto *welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        QWidget *prompt = welcome->prompt();
        QString why;
        QTRY_COMPARE_WITH_TIMEOUT(keyFocus(), prompt, 30000);

        struct Place
        {
            QString name;
            QString opener;               // reached by Tab, opened by Space
            std::function<bool()> opened; // the place shows and holds the keyboard
        };
        const auto focusInside = [](const QString &name) {
            return [name] {
                QWidget *focus = keyFocus();
                for (QWidget *w = focus; w; w = w->parentWidget())
                    if (w->objectName() == name && w->isVisible())
                        return true;
                return false;
            };
        };
        const QList<Place> places{
            {QStringLiteral("the folder panel"), QStringLiteral("folderChip"),
             focusInside(QStringLiteral("folderPanel"))},
            {QStringLiteral("the host menu"), QStringLiteral("hostChip"),
             [] {
                 QWidget *popup = QApplication::activePopupWidget();
                 return popup && popup->objectName() == u"welcomeHostMenu";
             }},
            {QStringLiteral("the inbox sheet"), QStringLiteral("sidebarFocusInbox"),
             [desktop] {
                 return desktop->sheetDialog() && QApplication::activeWindow() == desktop->sheetDialog();
             }},
        };
        for (const Place &place : places) {
            QVERIFY2(tabTo(input, place.opener),
                     qPrintable(place.name + QStringLiteral(": its opener is not on the way")));
            QWidget *opener = keyFocus();
            input.key(Qt::Key_Space);
            QVERIFY2(QTest::qWaitFor(place.opened, 30000),
                     qPrintable(place.name + QStringLiteral(" did not open")));
            input.key(Qt::Key_Escape);
            QVERIFY2(
                QTest::qWaitFor(
                    [&] { return QApplication::activeWindow() == window && keyFocus() == opener; }, 30000),
                qPrintable(place.name + QStringLiteral(": the keyboard went to ") + describe(keyFocus())));
            QTRY_VERIFY2(ringFollowsFocus(window, &why), qPrintable(place.name + QStringLiteral(": ") + why));
            // The keyboard works on from there.
            input.key(Qt::Key_Tab);
            QVERIFY2(keyFocus() && keyFocus() != opener,
                     qPrintable(place.name + QStringLiteral(": Tab went nowhere")));
            input.key(Qt::Key_Backtab);
            QCOMPARE(keyFocus(), opener);
        }

        // The host's folder picker, opened by Return in the message field,
        // gives the keyboard back to the field.
        QVERIFY(tabTo(input, prompt->accessibleName()));
        QCOMPARE(keyFocus(), prompt);
        input.type(QStringLiteral("x"));
        input.key(Qt::Key_Return);
        QPointer<FolderPicker> picker;
        QTRY_VERIFY_WITH_TIMEOUT((picker = welcome->findChild<FolderPicker *>()) != nullptr &&
                                     QApplication::activeWindow() == picker->window(),
                                 30000);
        input.key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!picker || !picker->isVisible(), 30000);
        QVERIFY2(QTest::qWaitFor(
                     [&] { return QApplication::activeWindow() == window && keyFocus() == prompt; }, 30000),
                 qPrintable(QStringLiteral("the picker: the keyboard went to ") + describe(keyFocus())));
        QTRY_VERIFY2(ringFollowsFocus(window, &why), qPrintable(why));
    }
};

} // namespace testmainjobondisplay

QTEST_MAIN(testmainjobondisplay::TestMainJobOnDisplay)
#include "TestMainJobOnDisplay.moc"
