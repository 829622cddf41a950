// The welcome composer's file choosers on a real X server under a window
// manager, as a person meets them: a first message is on its way, the
// person goes back to the welcome screen and opens the attachment row's
// chooser there; the start lands while the chooser is open, the welcome
// screen makes way for the conversation, and only then is a file chosen.
// The chooser answers a picker that is gone: nothing is imported, and the
// window goes on.
#include "ApplicationWorld.h"
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "DisplayInput.h"
#include "TemporaryHome.h"
#include "window/Sidebar.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "compose/AttachmentPicker.h"
#include "compose/core/DraftState.h"
#include "storage/LocalRecords.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace testattachmentchooserondisplay {

namespace {
// The application opened as main opens it, on the first host paired as
// "studio"; the window manager activates it.
struct DisplayWorld : ApplicationWorld
{
    DisplayWorld() : ApplicationWorld({StandInHost::Options()}) {}

    bool open()
    {
        return openOnDisplay();
    }
};

QFileDialog *shownChooser()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// What the draft copies of attachments left in the private records.
QStringList draftCopies()
{
    return QDir(LocalRecords::root() + QStringLiteral("/Attachments"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Works the chooser while it is open, whether it holds an event loop of its
// own or not: on every turn of whichever loop runs, it looks where things
// stand and takes the next step. When the chooser shows, `mayOpen` tells
// whether it came at the right moment; the file is chosen once `answerWhen`
// holds. A chooser left open past the deadline is cancelled, so that no
// loop waits for ever.
class ChooserHand final : public QObject
{
public:
    enum class Step
    {
        waitingForChooser,
        waitingToAnswer,
        answered,
        failed
    };

    ChooserHand(QString file, std::function<bool()> mayOpen, std::function<bool()> answerWhen)
        : m_file(std::move(file)), m_mayOpen(std::move(mayOpen)), m_answerWhen(std::move(answerWhen))
    {
        m_deadline.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ChooserHand::look);
        m_timer.start();
    }

    Step step() const { return m_step; }
    bool over() const { return m_step == Step::answered || m_step == Step::failed; }
    const QString &why() const { return m_why; }
    // What the chooser showed.
    const QString &title() const { return m_title; }
    const QStringList &filters() const { return m_filters; }

private:
    void fail(const QString &why)
    {
        m_step = Step::failed;
        m_why = why;
        m_timer.stop();
        if (QFileDialog *dialog = shownChooser())
            dialog->reject();
    }

    void look()
    {
        if (m_deadline.elapsed() > 60000) {
            fail(QStringLiteral("nothing happened in time (at step %1)").arg(int(m_step)));
            return;
        }
        switch (m_step) {
        case Step::waitingForChooser: {
            QFileDialog *dialog = shownChooser();
            if (!dialog)
                return;
            if (!m_mayOpen()) {
                fail(QStringLiteral("the chooser opened too late"));
                return;
            }
            m_title = dialog->windowTitle();
            m_filters = dialog->nameFilters();
            m_step = Step::waitingToAnswer;
            return;
        }
        case Step::waitingToAnswer: {
            if (!m_answerWhen())
                return;
            QFileDialog *dialog = shownChooser();
            if (!dialog) {
                fail(QStringLiteral("the chooser closed unanswered"));
                return;
            }
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (!name || !open) {
                fail(QStringLiteral("the chooser has no file name field or no Open button"));
                return;
            }
            m_step = Step::answered;
            m_timer.stop();
            // The person types the file's path and presses Open.
            name->setText(m_file);
            open->click();
            return;
        }
        case Step::answered:
        case Step::failed:
            return;
        }
    }

    QString m_file;
    std::function<bool()> m_mayOpen;
    std::function<bool()> m_answerWhen;
    QTimer m_timer;
    QElapsedTimer m_deadline;
    Step m_step = Step::waitingForChooser;
    QString m_why;
    QString m_title;
    QStringList m_filters;
};

// A file to choose in `folder`: a small picture for the photo chooser, a
// line of text for the other.
bool makeFile(const QString &path)
{
    if (path.endsWith(u".png")) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        return picture.save(path);
    }
    QFile text(path);
    return text.open(QIODevice::WriteOnly) && text.write("the minutes\n") > 0;
}

// Opens the attachment row's menu and releases the pointer over `action`:
// that opens the chooser, which `hand` works.
bool openChooser(DisplayInput &input, AttachmentPicker *picker, const QString &action)
{
    input.click(picker->addButton());
    QMenu *menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                         30000))
        return false;
    QAction *item = menu->findChild<QAction *>(action);
    if (!item)
        return false;
    input.moveTo(menu->mapToGlobal(menu->actionGeometry(item).center()));
    input.press();
    input.release();
    return true;
}

void chooserCases()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::newRow("files") << QStringLiteral("attachmentFiles") << QStringLiteral("notes.txt")
                           << QStringLiteral("文件") << QString();
    QTest::newRow("photos") << QStringLiteral("attachmentPhotos") << QStringLiteral("shot.png")
                            << QStringLiteral("照片")
                            << QStringLiteral(
                                   "图片 (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif *.tif *.tiff *.bmp)");
}
} // namespace

class TestAttachmentChooserOnDisplay : public QObject
{
    Q_OBJECT

    DisplayInput *m_input = nullptr;

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }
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

    // The main path: what is chosen becomes an attachment of the welcome
    // composer's draft, shown as a chip.
    void aChosenFileIsAttached_data() { chooserCases(); }
    void aChosenFileIsAttached()
    {
        QFETCH(QString, action);
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        TemporaryHome home;
        const QString chosen = QDir(home.path()).filePath(file);
        QVERIFY(makeFile(chosen));
        DisplayWorld world;
        QVERIFY(world.open());
        auto *welcome = qobject_cast<WelcomeView *>(world.desktop()->chatColumn());
        QVERIFY(welcome);

        ChooserHand hand(
            chosen, [] { return true; }, [] { return true; });
        QVERIFY(openChooser(*m_input, welcome->attachments(), action));
        QTRY_VERIFY_WITH_TIMEOUT(hand.over(), 90000);
        QVERIFY2(hand.step() == ChooserHand::Step::answered, qPrintable(hand.why()));
        QCOMPARE(hand.title(), title);
        if (!filter.isEmpty())
            QCOMPARE(hand.filters(), QStringList{filter});

        QTRY_COMPARE_WITH_TIMEOUT(welcome->draft().attachments().size(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!welcome->draft().loading(), 30000);
        const DraftAttachment attached = welcome->draft().attachments().first();
        QCOMPARE(attached.isPhoto, file.endsWith(u".png"));
        QVERIFY(welcome->attachments()->findChild<QWidget *>(QStringLiteral("attachmentChip-") +
                                                             attached.id.toString(QUuid::WithoutBraces)));
        QCOMPARE(draftCopies().size(), 1);
    }

    // A first message is on its way while the welcome screen shows again;
    // its chooser is open when the start lands, and a file is chosen after.
    void aFileChosenAfterTheStartLandedGoesNowhere_data() { chooserCases(); }
    void aFileChosenAfterTheStartLandedGoesNowhere()
    {
        QFETCH(QString, action);
        QFETCH(QString, file);
        DisplayInput &input = *m_input;
        TemporaryHome home;
        const QString folder = QDir(home.path()).filePath(QStringLiteral("journal"));
        QVERIFY(QDir().mkpath(folder));
        const QString chosen = QDir(folder).filePath(file);
        QVERIFY(makeFile(chosen));

        DisplayWorld world;
        QVERIFY(world.open());
        MiddleView *desktop = world.desktop();
        desktop->setDirectory(QFileInfo(folder).canonicalFilePath());
        QPointer<WelcomeView> welcome = qobject_cast<WelcomeView *>(desktop->chatColumn());
        QVERIFY(welcome);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(welcome->prompt()),
                                  30000);

        // The host is slow to take the first message: it is on its way while
        // the person goes back to the welcome screen.
        world.host.injectFaults(
            QJsonArray{QJsonObject{{"method", "POST"}, {"path", "jobs"}, {"delayMs", 6000}}});
        input.type(QStringLiteral("summarise the minutes"));
        input.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && desktop->selection()->startingRequestID(), 30000);
        const QString starting = *desktop->selection()->startingRequestID();
        input.click(desktop->findChild<QWidget *>(QStringLiteral("sidebarNewConversation")));
        QTRY_VERIFY_WITH_TIMEOUT((welcome = qobject_cast<WelcomeView *>(desktop->chatColumn())) != nullptr,
                                 30000);
        QVERIFY(!desktop->selection());
        {
            const auto item = world.app->outbox().item(starting);
            QVERIFY(item && !item->session);
        }

        // The chooser opens from the welcome composer's attachment row while
        // the start is still on its way, and is answered once it has landed:
        // the welcome screen has made way for the conversation.
        QPointer<AttachmentPicker> picker = welcome->attachments();
        const auto started = [desktop = QPointer<MiddleView>(desktop)] {
            return desktop && desktop->selection() && !desktop->selection()->startingRequestID();
        };
        ChooserHand hand(
            chosen, [&] { return welcome && !started(); }, [&] { return !welcome && started(); });
        QVERIFY(openChooser(input, picker, action));
        QTRY_VERIFY_WITH_TIMEOUT(hand.over(), 90000);
        QVERIFY2(hand.step() == ChooserHand::Step::answered, qPrintable(hand.why()));

        // The welcome screen and its picker are gone; the conversation shows.
        QTRY_VERIFY_WITH_TIMEOUT(!welcome && !picker, 30000);
        ConversationView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = conversationwindow::conversationView(desktop)) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownChooser(), 30000);
        // Nothing was copied for a draft, nor taken into the conversation's.
        QTRY_VERIFY_WITH_TIMEOUT(view->state().latestJob() && !view->state().latestJob()->running(), 30000);
        QCOMPARE(draftCopies(), QStringList());
        for (AttachmentPicker *shown : desktop->findChildren<AttachmentPicker *>())
            QVERIFY(shown->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^attachmentChip-")))
                        .isEmpty());
        // The window goes on: the keyboard is back in it.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(),
                                  static_cast<QWidget *>(world.app->chatWindow()), 30000);
    }
};

} // namespace testattachmentchooserondisplay

QTEST_MAIN(testattachmentchooserondisplay::TestAttachmentChooserOnDisplay)
#include "TestAttachmentChooserOnDisplay.moc"
