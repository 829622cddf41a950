// The host pairing form as the user sees it: which controls each mode shows,
// what pasting does, the switch question and the removal, and its renders in
// both appearances (saved under the build folder's "renders/pairing").
#include "SharedHaptics.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "model/HostError.h"
#include "pairing/HostPairingView.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/LookMenus.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace testhostpairingview {

namespace {
// The same host ID appears in the pasted link and in the relayed saved host, and redeem copies the
// offer's ID into the channel it returns.
const QString kViewHostID = QStringLiteral("00112233445566778899aabbccddeeff");

// Builds a relay pairing link whose key is the Base64 of 32 bytes and whose fragment ends in a
// 43-character token; its exact content is all the form sees.
QString viewLink()
{
    return QStringLiteral("virurevor://pair?relay=https://relay.example.test&id=%1&key=%2#vpi_%3")
        .arg(kViewHostID, QString::fromLatin1(QByteArray(32, '\x05').toBase64()), QString(43, u'Q'));
}

// Lets a test hold redeem suspended: redeem awaits opened, and open() emits it.
class ViewGate final : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// The book and calls behind the form, recorded.
struct ViewWorld
{
    // The saved hosts the operations report, with the selected one chosen by id.
    QList<SavedHost> hosts;
    std::optional<QString> selected;
    // Counts of redeem, pair and removeCurrent calls, read by the tests to show which operations
    // the form reached.
    int redeemed = 0;
    int paired = 0;
    int removed = 0;
    // When true, redeem waits on gate before returning, which keeps the form busy.
    bool holdRedeem = false;
    ViewGate gate;

    // Returns the host whose id equals selected; nothing when no id is selected or no saved host
    // has it.
    std::optional<SavedHost> current() const
    {
        for (const SavedHost &host : hosts)
            if (selected && host.id() == *selected)
                return host;
        return std::nullopt;
    }

    // The form's operations on this world.
    std::shared_ptr<HostPairingOperations> operations();
};

// Each call counted in the world.
class ViewOperations final : public HostPairingOperations
{
public:
    // Every call reads or counts in the world it was built over; nothing is kept here.
    explicit ViewOperations(ViewWorld &world) : m_world(world) {}

    std::optional<SavedHost> selected() const override { return m_world.current(); }
    QList<SavedHost> hosts() const override { return m_world.hosts; }
    // The title for a relayed or a direct pairing; the switch question below expects the direct
    // one after the alias.
    QString transportTitle(const Pairing &p) const override
    {
        return p.relay ? QStringLiteral("自动 · 加密中继") : QStringLiteral("直连");
    }
    QString relayTitle(const std::optional<QString> &) const override { return QStringLiteral("加密中继"); }
    // Counts the call, waits for the gate if held, then returns a redemption whose channel carries
    // the offer's host ID.
    QCoro::Task<RelayRedemption> redeem(RelayPairingOffer offer, QString) override
    {
        // Bound once, so the code after the suspension reaches the world through this reference
        // rather than through the object's member.
        ViewWorld &world = m_world;
        ++world.redeemed;
        // With holdRedeem set, the form stays busy here until the test calls gate.open().
        if (world.holdRedeem)
            co_await qCoro(&world.gate, &ViewGate::opened);
        co_return RelayRedemption{
            QStringLiteral("vdt_r"),
            RelayChannel{offer.hostID, QByteArray(16, 'x'), QByteArray(32, 'y'), QByteArray(32, 'z')}};
    }
    // Never yields a value.
    QCoro::Task<std::optional<QString>> exchange(Pairing, QString) override { co_return std::nullopt; }
    // Counted only; the tests treat one pair call as one completed save.
    QCoro::Task<> pair(Pairing, QString, std::optional<SavedHost>) override
    {
        ++m_world.paired;
        co_return;
    }
    // Empties the book and the selection, so selected() then reports no host.
    void removeCurrent() override
    {
        ++m_world.removed;
        m_world.hosts.clear();
        m_world.selected.reset();
    }
    QString deviceName() const override { return QStringLiteral("Desk"); }

private:
    // A reference: each test declares the world before the view, so the world outlives the
    // operations handed to the view.
    ViewWorld &m_world;
};

// Defined after ViewOperations because make_shared needs the complete type.
std::shared_ptr<HostPairingOperations> ViewWorld::operations()
{
    return std::make_shared<ViewOperations>(*this);
}

// A saved host aliased "Studio": relayed, its address lies under the relay with kViewHostID and it
// gets a relay channel; direct, it has a plain https address.
SavedHost viewHost(bool relayed)
{
    SavedHost host;
    host.alias = QStringLiteral("Studio");
    host.pairing = Pairing(QUrl(relayed ? QStringLiteral("https://relay.example.test/h/") + kViewHostID
                                        : QStringLiteral("https://studio.example.test")),
                           QStringLiteral("saved"));
    if (relayed)
        host.pairing.relay =
            RelayChannel{kViewHostID, QByteArray(16, 'd'), QByteArray(32, 'a'), QByteArray(32, 'b')};
    return host;
}

// Looks a child up by object name; null when the view has none of that name and type.
template <class T> T *viewChild(QWidget &view, const char *name)
{
    return view.findChild<T *>(QString::fromLatin1(name));
}

// Visible relative to the view, so the check does not depend on the view's own window state; a
// missing child counts as hidden.
bool shown(QWidget &view, const char *name)
{
    QWidget *child = viewChild<QWidget>(view, name);
    return child && child->isVisibleTo(&view);
}

// The widget's rectangle in the view's coordinates.
QRect inView(const QWidget *widget, const QWidget *view)
{
    return QRect(widget->mapTo(view, QPoint(0, 0)), widget->size());
}

// Why the shown rows of the edit form do not stand apart, whole, inside
// the form and its window; empty when they do.
QString crowding(QWidget &view)
{
    // Each field's caption label and the field itself, then the controls below the fields.
    QList<QWidget *> rows;
    for (const char *name : {"hostAlias", "hostAddress", "hostToken"})
        rows << view.findChild<QLabel *>(QString::fromLatin1(name) + QStringLiteral("Caption"))
             << viewChild<QWidget>(view, name);
    for (const char *name :
         {"cliAccountHeader", "cliAccountNote", "removeHost", "hostError", "cancelHost", "saveHost"})
        rows << viewChild<QWidget>(view, name);
    // Missing or hidden rows are dropped, so only what the user can see is measured.
    rows.removeIf([&](QWidget *row) { return !row || !row->isVisibleTo(&view); });
    // Where the view sits inside its window, used to test each row against the window as well.
    const QRect window(view.mapTo(view.window(), QPoint(0, 0)), view.size());
    for (QWidget *row : std::as_const(rows)) {
        const QRect at = inView(row, &view);
        // A row squeezed below its minimum size hint is reported first, with both heights.
        if (row->height() < row->minimumSizeHint().height())
            return QStringLiteral("%1 is %2 high, of %3")
                .arg(row->objectName())
                .arg(row->height())
                .arg(row->minimumSizeHint().height());
        // A row must lie inside the view and, shifted by the view's offset, inside the window.
        if (!view.rect().contains(at) || !view.window()->rect().contains(at.translated(window.topLeft())))
            return row->objectName() + QStringLiteral(" lies outside the form");
        // Every shown pair is compared; the first overlap found is the one reported.
        for (QWidget *other : std::as_const(rows))
            if (other != row && inView(other, &view).intersects(at))
                return row->objectName() + QStringLiteral(" overlaps ") + other->objectName();
    }
    // An empty string means every shown row is whole, inside, and apart from the others.
    return {};
}
} // namespace

class TestHostPairingView : public QObject
{
    Q_OBJECT
    TestEnvironment m_environment{Language::chinese};
    // Holds the theme that render switches between light and dark.
    SharedLook m_look;

    // The folder is created on each call, so renders can be saved before any exists.
    static QString folder()
    {
        const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/pairing");
        QDir().mkpath(path);
        return QDir(path).absolutePath();
    }

    // Saves the widget once in each appearance. processEvents lets the theme change repaint before
    // the grab. A failed save returns from this helper only, while the test still records the
    // failure.
    void render(QWidget &widget, const QString &name)
    {
        for (const bool dark : {false, true}) {
            m_look.theme.setDark(dark);
            QCoreApplication::processEvents();
            QVERIFY(widget.grab().save(folder() + u'/' + name + (dark ? u"-dark.png"_qs : u"-light.png"_qs)));
        }
        // Set back to light so later steps and slots start from the same appearance.
        m_look.theme.setDark(false);
    }

private slots:
    // With no saved host the form shows only the paste button and the look menus, focused on the
    // paste button.
    void firstRunOffersOnlyTheLinkAndTheLookMenus()
    {
        ViewWorld world;
        HostPairingView view(world.operations(), std::nullopt);
        view.resize(480, 400);
        view.show();
        QVERIFY(view.findChild<AppearanceMenu *>()->isVisibleTo(&view));
        QVERIFY(view.findChild<LanguageMenu *>()->isVisibleTo(&view));
        QVERIFY(!shown(view, "cancelHost"));
        QVERIFY(!shown(view, "saveHost"));
        QVERIFY(shown(view, "pasteLink"));
        QVERIFY(!shown(view, "hostAlias"));
        QVERIFY(!viewChild<QWidget>(view, "pasteLink")->accessibleName().isEmpty());
        QCOMPARE(view.focusWidget(), viewChild<QWidget>(view, "pasteLink"));
        render(view, QStringLiteral("form-first-run"));

        // The clipboard is read when the button is pressed.
        QApplication::clipboard()->setText(QStringLiteral("no link at all"));
        // The clipboard holds plain text that is not a link, so pasting shows the error line.
        QTest::mouseClick(viewChild<QWidget>(view, "pasteLink"), Qt::LeftButton);
        QVERIFY(shown(view, "hostError"));
        QCOMPARE(viewChild<ErrorLine>(view, "hostError")->message(),
                 QStringLiteral("这不是有效的 Razedu CLI 配对链接"));
        render(view, QStringLiteral("form-error"));
    }

    void aPastedLinkShowsTheBusyRowWhileItIsRedeemed()
    {
        ViewWorld world;
        world.holdRedeem = true;
        HostPairingView view(world.operations(), std::nullopt);
        QSignalSpy done(&view, &HostPairingView::done);
        view.resize(480, 400);
        view.show();
        // The link is padded with newlines and spaces; the form must still accept it.
        QApplication::clipboard()->setText(QStringLiteral("\n ") + viewLink() + QStringLiteral(" \n"));
        QTest::mouseClick(viewChild<QWidget>(view, "pasteLink"), Qt::LeftButton);
        QVERIFY(shown(view, "pairingBusy"));
        // Redeem has started and is held at the gate, so the busy row is showing.
        QCOMPARE(world.redeemed, 1);
        // An invite is held: cancel is offered but not while busy.
        QVERIFY(shown(view, "cancelHost"));
        // The cancel button is shown because an invite is held, but stays disabled while busy.
        QVERIFY(!viewChild<QWidget>(view, "cancelHost")->isEnabled());
        // Escape must not finish the form while redeem is pending.
        QTest::keyClick(&view, Qt::Key_Escape);
        QCOMPARE(done.count(), 0);
        render(view, QStringLiteral("form-busy"));
        // Releasing the gate lets redeem return; the form then pairs once and emits done.
        world.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        QCOMPARE(world.paired, 1);
    }

    // In a sheet, as the window shows it, the frame's close button does
    // nothing while the save runs, and closes the sheet again after.
    void theSheetsFrameCannotCloseItWhileASaveRuns()
    {
        // The view sits in a window-modal dialog, so closing it from the frame goes through the
        // dialog's close.
        ViewWorld world;
        world.holdRedeem = true;
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *sheet = new QDialog(&window);
        sheet->setWindowModality(Qt::WindowModal);
        auto *view = new HostPairingView(world.operations(), std::nullopt, std::nullopt, sheet);
        auto *box = new QVBoxLayout(sheet);
        box->addWidget(view);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));

        // Pasted directly, with redeem held, so the form is busy.
        view->paste(viewLink());
        QVERIFY(view->form().busy());
        // close() returns false while the save runs and the sheet stays visible; Escape likewise
        // does nothing.
        QVERIFY(!sheet->close());
        QVERIFY(sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());

        world.gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(!view->form().busy(), 30000);
        // Once the form is no longer busy, the same close succeeds.
        QVERIFY(sheet->close());
        QVERIFY(!sheet->isVisible());
    }

    // The form's save plays its result in the form's own feedback scope,
    // which is the visible one while the form is shown and only then.
    void theSavesFeedbackPlaysInThePairingScope()
    {
        // Records the haptics played and which feedback scope is visible.
        SharedHaptics haptics;
        ViewWorld world;
        {
            HostPairingView view(world.operations(), std::nullopt);
            // Before the view is shown, its scope is not the visible one.
            QVERIFY(haptics.haptics.visibleScope() != u"pairing"_qs);
            view.resize(480, 400);
            view.show();
            QCOMPARE(haptics.haptics.visibleScope(), u"pairing"_qs);
            QApplication::clipboard()->setText(viewLink());
            QTest::mouseClick(viewChild<QWidget>(view, "pasteLink"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(world.paired, 1, 30000);
            // A completed save plays one success in the pairing scope.
            QTRY_COMPARE_WITH_TIMEOUT(haptics.haptics.played().size(), 1, 30000);
            QCOMPARE(haptics.haptics.played().first().kind, HapticKind::success);
            QCOMPARE(haptics.haptics.played().first().scope, u"pairing"_qs);
            // Hiding the view, and then destroying it, both leave the pairing scope no longer
            // visible.
            view.hide();
            QVERIFY(haptics.haptics.visibleScope() != u"pairing"_qs);
        }
        QVERIFY(haptics.haptics.visibleScope() != u"pairing"_qs);
    }

    // A relayed host is edited by alias only: address, token and the paste button stay hidden, and
    // focus starts in the alias field.
    void editingARelayHostShowsOnlyItsAlias()
    {
        ViewWorld world;
        const SavedHost host = viewHost(true);
        world.hosts = {host};
        world.selected = host.id();
        HostPairingView view(world.operations(), host);
        view.resize(480, 420);
        view.show();
        QVERIFY(shown(view, "hostAlias"));
        QVERIFY(!shown(view, "hostAddress"));
        QVERIFY(!shown(view, "hostToken"));
        QVERIFY(!shown(view, "pasteLink"));
        QCOMPARE(viewChild<QLineEdit>(view, "hostAlias")->text(), QStringLiteral("Studio"));
        QCOMPARE(view.focusWidget(), viewChild<QWidget>(view, "hostAlias"));
        // The site's address is not configured: no link to it.
        QVERIFY(!shown(view, "supportedCLIs"));
    }

    // A prefilled field shows no placeholder: each field has a caption
    // above it that says what it holds, its buddy, and the name a screen
    // reader says; the placeholder's hint stays its description. A relay
    // host shows only the alias, with its caption.
    void everyFieldSaysWhatItHolds()
    {
        // One world for both passes; its hosts and selection are replaced each pass, with a fresh
        // view.
        ViewWorld world;
        for (const bool relayed : {false, true}) {
            const SavedHost host = viewHost(relayed);
            world.hosts = {host};
            world.selected = host.id();
            HostPairingView view(world.operations(), host);
            view.resize(480, 520);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            // For each field: its object name, caption text, accessible description and whether it
            // should show.
            struct Expected
            {
                const char *field;
                QString caption;
                QString hint;
                bool shown;
            };
            // Address and token show only for a direct host; captions and hints are compared
            // verbatim.
            const QList<Expected> fields{
                {"hostAlias", QStringLiteral("备注名"), QStringLiteral("备注名（可选）"), true},
                {"hostAddress", QStringLiteral("地址"), QStringLiteral("https://主机地址"), !relayed},
                {"hostToken", QStringLiteral("配对口令"), QStringLiteral("配对口令（留空沿用）"), !relayed}};
            for (const Expected &expected : fields) {
                auto *field = viewChild<QLineEdit>(view, expected.field);
                auto *caption = view.findChild<QLabel *>(QString::fromLatin1(expected.field) + u"Caption"_qs);
                QVERIFY2(field && caption, expected.field);
                QCOMPARE(caption->isVisibleTo(&view), expected.shown);
                QCOMPARE(field->isVisibleTo(&view), expected.shown);
                QCOMPARE(caption->text(), expected.caption);
                QCOMPARE(caption->buddy(), field);
                // The screen-reader name is the caption; the description is the placeholder's
                // hint.
                QCOMPARE(field->accessibleName(), expected.caption);
                QCOMPARE(field->accessibleDescription(), expected.hint);
                // Hidden fields are only checked for their texts and buddy, not their placement.
                if (!expected.shown)
                    continue;
                // Drawn above its field, in the same column.
                const QRect captionAt(caption->mapTo(&view, QPoint()), caption->size());
                const QRect fieldAt(field->mapTo(&view, QPoint()), field->size());
                // The caption ends at or above the field's top and starts at the same left edge.
                QVERIFY(captionAt.bottom() <= fieldAt.top());
                QCOMPARE(captionAt.left(), fieldAt.left());
            }
            // The prefilled alias hides its placeholder; the caption still names it.
            QCOMPARE(viewChild<QLineEdit>(view, "hostAlias")->text(), QStringLiteral("Studio"));
            render(view, relayed ? QStringLiteral("form-edit-relayed") : QStringLiteral("form-edit-direct"));
        }
    }

    // In a sheet of the window's default size, which the form opens at,
    // an error shown under the fields takes room of its own: no caption is
    // drawn over its field, and every row shows whole.
    void theErrorLineNeverCrowdsTheFields()
    {
        ViewWorld world;
        const SavedHost host = viewHost(false);
        world.hosts = {host};
        world.selected = host.id();
        QDialog sheet;
        auto *frame = new QVBoxLayout(&sheet);
        frame->setContentsMargins(0, 0, 0, 0);
        auto *view = new HostPairingView(world.operations(), host);
        frame->addWidget(view);
        // The sheet is held at 470 × 420, so the form cannot grow to make room for the error.
        sheet.setMinimumSize(470, 420);
        sheet.resize(470, 420);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Retried, since the layout settles after the sheet is exposed.
        QTRY_COMPARE(crowding(*view), QString());

        auto *address = viewChild<QLineEdit>(*view, "hostAddress");
        address->selectAll();
        // The address is replaced with a plain http one; the save must end with the error line
        // shown.
        QTest::keyClicks(address, QStringLiteral("http://studio.example.test"));
        QTest::mouseClick(viewChild<QWidget>(*view, "saveHost"), Qt::LeftButton);
        QTRY_VERIFY(shown(*view, "hostError"));
        // With the error shown, every row must still fit whole and apart.
        QTRY_COMPARE(crowding(*view), QString());
        render(sheet, QStringLiteral("form-edit-error"));
    }

    void theSaveFollowsTheAddressAndAsksBeforeSwitching()
    {
        ViewWorld world;
        const SavedHost host = viewHost(false);
        world.hosts = {host};
        world.selected = host.id();
        HostPairingView view(world.operations(), host);
        QSignalSpy done(&view, &HostPairingView::done);
        view.resize(480, 460);
        view.show();
        auto *save = viewChild<KitButton>(view, "saveHost");
        auto *address = viewChild<QLineEdit>(view, "hostAddress");
        // The prefilled host makes the save button enabled from the start.
        QVERIFY(save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("保存"));
        address->selectAll();
        // Emptying the address disables save; typing a new one enables it again.
        QTest::keyClick(address, Qt::Key_Backspace);
        QVERIFY(!save->isEnabled());
        QTest::keyClicks(address, QStringLiteral("https://other.example.test"));
        QVERIFY(save->isEnabled());
        QTest::mouseClick(save, Qt::LeftButton);
        // Saving to a different address asks before switching, after the save starts.
        QTRY_VERIFY_WITH_TIMEOUT(view.switchAlert(), 30000);
        // The question names the host's alias and its transport title, direct here.
        QCOMPARE(view.switchAlert()->text(), QStringLiteral("Studio · 直连"));
        QCOMPARE(view.switchAlert()->windowTitle(), QStringLiteral("切换连接？"));
        // Saved in both appearances by hand, since the alert is grabbed apart from the view, and
        // the theme is set back to light.
        view.switchAlert()->grab().save(folder() + QStringLiteral("/form-switch-alert-light.png"));
        m_look.theme.setDark(true);
        QCoreApplication::processEvents();
        view.switchAlert()->grab().save(folder() + QStringLiteral("/form-switch-alert-dark.png"));
        m_look.theme.setDark(false);
        // Confirming the switch pairs once and finishes the form.
        QTest::mouseClick(view.switchAlert()->findChild<QPushButton *>(QStringLiteral("confirmSwitch")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 30000);
        QCOMPARE(world.paired, 1);
    }

    // A new invite pasted while another host is selected asks first; cancelling drops the invite.
    void cancellingTheSwitchDropsThePastedInvite()
    {
        ViewWorld world;
        const SavedHost host = viewHost(false);
        world.hosts = {host};
        world.selected = host.id();
        HostPairingView view(world.operations(), std::nullopt);
        view.show();
        view.paste(viewLink());
        QTRY_VERIFY_WITH_TIMEOUT(view.switchAlert(), 30000);
        QVERIFY(view.form().invite());
        QTest::mouseClick(view.switchAlert()->findChild<QPushButton *>(QStringLiteral("cancelSwitch")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!view.form().proposedChange(), 30000);
        QVERIFY(!view.form().invite());
        // Redeem was never called: the question comes before redeeming.
        QCOMPARE(world.redeemed, 0);
    }

    // Removal asks first and removes nothing until confirmed; then it removes once and finishes.
    void removalAsksThenRemovesAndCloses()
    {
        ViewWorld world;
        const SavedHost host = viewHost(false);
        world.hosts = {host};
        world.selected = host.id();
        HostPairingView view(world.operations(), host);
        QSignalSpy done(&view, &HostPairingView::done);
        view.show();
        QTest::mouseClick(viewChild<QWidget>(view, "removeHost"), Qt::LeftButton);
        QVERIFY(view.removalConfirmation());
        QCOMPARE(world.removed, 0);
        QTest::mouseClick(
            view.removalConfirmation()->findChild<QPushButton *>(QStringLiteral("confirmRemove")),
            Qt::LeftButton);
        QCOMPARE(world.removed, 1);
        QCOMPARE(done.count(), 1);
    }

    // Tabbing from the initial focus must reach each control of the edit form.
    void tabReachesEveryControlOfTheEditForm()
    {
        ViewWorld world;
        const SavedHost host = viewHost(false);
        world.hosts = {host};
        world.selected = host.id();
        HostPairingView view(world.operations(), host);
        view.resize(480, 460);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QSet<QString> reached;
        // Twelve presses, twice the six controls required, leave room for the other focusable
        // widgets in the chain.
        for (int i = 0; i < 12; ++i) {
            // The focus is recorded before each press, so the starting control counts too.
            if (QWidget *focused = QApplication::focusWidget())
                reached.insert(focused->objectName());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char *name :
             {"hostAlias", "hostAddress", "hostToken", "removeHost", "cancelHost", "saveHost"})
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);
    }
};

} // namespace testhostpairingview

// QTEST_MAIN here builds a QApplication, which the widgets and clipboard need.
QTEST_MAIN(testhostpairingview::TestHostPairingView)
#include "TestHostPairingView.moc"
