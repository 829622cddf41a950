/*
 * Exercises the UI kit's widgets and helpers, from buttons and fields to toasts, pickers, look
 * menus, fonts and avatars, through their public results. Each test first builds a KitFixture,
 * which makes its own look and a hand-driven clock the shared ones and restores the previous ones
 * when it goes. Timing such as toast expiry or a count's change label is therefore stepped with
 * clock.advance and never waited for. Widgets are found by object name with the child helper, and
 * the haptics played are read back through the fixture. The look menus are handed recordEdit, so
 * their choices reach PreferenceEdits, where the tests read them as pending edits.
 */
#include "KitFixture.h"
#include "feedback/FriendlyError.h"
#include "model/HostError.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/BrandArtwork.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Counts.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitImages.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/PickerPanel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/Toasts.h"
#include "workspace/PreferenceEdits.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <thread>

namespace testcontrols {

namespace {
// Builds the account through the same JSON reader that real data goes through. The engine key is
// added only when an engine is given, so the default account has none.
Account cliAccount(const QString &engine = QString())
{
    QJsonObject json{{QStringLiteral("id"), QStringLiteral("c1")},
                     {QStringLiteral("label"), QStringLiteral("我的 Claude")},
                     {QStringLiteral("configDir"), QStringLiteral("/c")},
                     {QStringLiteral("demo"), false},
                     {QStringLiteral("signedIn"), true}};
    if (!engine.isEmpty())
        json.insert(QStringLiteral("engine"), engine);
    return Account::fromJson(JsonReader(json));
}

// Finds a descendant by object name and warns with that name when there is none. In that case it
// returns null.
template <class T = QWidget> T *child(QWidget &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found)
        qWarning("no child named %s", qPrintable(name));
    return found;
}

// Stands in for the screen state that owns a toast. The binding captures `this`, so the owner must
// outlive any host using it.
struct ToastOwner
{
    std::optional<KitToast> slot;
    Binding<std::optional<KitToast>> binding()
    {
        // The getter returns a copy of the slot, and the setter replaces the slot. A host clears
        // the toast by writing an empty optional.
        return {[this] { return slot; }, [this](std::optional<KitToast> toast) { slot = std::move(toast); }};
    }
};

// Whether narrow and wide letters take the same room in `font`.
bool advancesAlike(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(u"i"_qs) == metrics.horizontalAdvance(u"M"_qs) &&
           metrics.horizontalAdvance(u"iiii"_qs) == metrics.horizontalAdvance(u"MMMM"_qs);
}

// A toast with only its message set; every other field keeps its default.
KitToast toast(const QString &message)
{
    KitToast value;
    value.message = message;
    return value;
}

// The look menus report their edits to the preference backup, as the
// screens that show them do.
void recordEdit(const QString &key, const QString &raw)
{
    PreferenceEdits::changed(key, raw);
}
} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void buttonOpacity_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<double>("opacity");
        // Pressing dims an enabled button to 0.78. Disabled wins over pressed: a disabled button
        // stays at 0.45 either way.
        QTest::newRow("enabled") << true << false << 1.0;
        QTest::newRow("pressed") << true << true << 0.78;
        QTest::newRow("disabled") << false << false << 0.45;
        QTest::newRow("disabled does not dim further when pressed") << false << true << 0.45;
    }
    void buttonOpacity()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, pressed);
        QFETCH(double, opacity);
        KitFixture kit;
        KitButton button(u"保存"_qs, ButtonRole::primary);
        button.setEnabled(enabled);
        button.setDown(pressed);
        QCOMPARE(button.drawnOpacity(), opacity);
    }

    void buttonRolesAndSizes()
    {
        using kitbutton::roleLook;
        // Destructive buttons are outlined, not filled: a danger border at half opacity and a
        // danger label. Primary buttons are filled with text ink and have no border.
        QVERIFY(!roleLook(ButtonRole::destructive).fill);
        QCOMPARE(*roleLook(ButtonRole::destructive).border, &Ink::danger);
        QCOMPARE(roleLook(ButtonRole::destructive).borderOpacity, 0.5);
        QCOMPARE(roleLook(ButtonRole::destructive).label, &Ink::danger);
        QCOMPARE(*roleLook(ButtonRole::primary).fill, &Ink::text);
        QVERIFY(!roleLook(ButtonRole::primary).border);
        QCOMPARE(roleLook(ButtonRole::danger).label, &Ink::paper);

        KitFixture kit;
        QWidget container;
        container.resize(400, 100);
        auto *layout = new QVBoxLayout(&container);
        // With the two extra flags this button fills the layout's width less its margins and
        // stands 32 high. The plain secondary button keeps its natural width and a height of 44.
        auto *wide = new KitButton(u"继续"_qs, ButtonRole::primary, true, true);
        auto *narrow = new KitButton(u"继续"_qs, ButtonRole::secondary);
        layout->addWidget(wide);
        layout->addWidget(narrow);
        container.show();
        // processEvents lets the layout place the buttons before their sizes are read.
        QCoreApplication::processEvents();
        QCOMPARE(wide->height(), 32);
        QCOMPARE(wide->width(), 400 - layout->contentsMargins().left() - layout->contentsMargins().right());
        QCOMPARE(narrow->height(), 44);
        QVERIFY(narrow->width() < 200);
        QSignalSpy clicked(narrow, &QAbstractButton::clicked);
        // A real mouse click on the secondary button emits clicked exactly once.
        QTest::mouseClick(narrow, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void rowBackgrounds_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("menuRow");
        QTest::newRow("idle") << false << false << false << u"none"_qs << u"none"_qs;
        QTest::newRow("hovered") << false << true << false << u"surface"_qs << u"surface"_qs;
        QTest::newRow("pressed while hovered") << true << true << false << u"selected"_qs << u"selected"_qs;
        // Highlight alone colours a menu row but not a plain row. Pressing wins over both hover
        // and highlight.
        QTest::newRow("highlighted without pointer") << false << false << true << u"none"_qs << u"surface"_qs;
        QTest::newRow("highlighted and pressed") << true << false << true << u"selected"_qs << u"selected"_qs;
    }
    void rowBackgrounds()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, hovering);
        QFETCH(bool, highlighted);
        QFETCH(QString, row);
        QFETCH(QString, menuRow);
        // Turns the optional ink member into a word so rows can be compared by name. Any ink other
        // than the two expected ones shows as a question mark.
        auto name = [](std::optional<InkColor Ink::*> field) {
            if (!field)
                return u"none"_qs;
            return *field == &Ink::selected  ? u"selected"_qs
                   : *field == &Ink::surface ? u"surface"_qs
                                             : u"?"_qs;
        };
        QCOMPARE(name(kitbutton::rowBackground(pressed, hovering)), row);
        QCOMPARE(name(kitbutton::menuRowBackground(pressed, hovering, highlighted)), menuRow);
    }

    void starGeometry()
    {
        // In a 100×60 rect the mark centres on (50, 30). Its outer radius is 30, half of the
        // shorter side.
        const QPainterPath star = productMarkPath(QRectF(0, 0, 100, 60));
        QCOMPARE(star.elementCount(), 17); // 16 points and the closing line
        const QPointF centre(50, 30);
        for (int k = 0; k < 16; ++k) {
            const QPointF p = star.elementAt(k);
            const qreal distance = std::hypot(p.x() - centre.x(), p.y() - centre.y());
            // Even points lie at 30 and odd points at 15, so the inner radius is half the outer
            // radius.
            QVERIFY(std::abs(distance - (k % 2 == 0 ? 30.0 : 15.0)) < 1e-9);
        }
        QVERIFY(std::abs(star.elementAt(0).y - 0.0) < 1e-9); // the top tip touches the top
        // With 1.0 as the second argument, every point lies at radius 30, which makes a regular
        // polygon.
        const QPainterPath polygon = productMarkPath(QRectF(0, 0, 100, 60), 1.0);
        for (int k = 0; k < 16; ++k) {
            const QPointF p = polygon.elementAt(k);
            QVERIFY(std::abs(std::hypot(p.x() - 50, p.y() - 30) - 30.0) < 1e-9);
        }
    }

    void symbolsDrawnUnderAnotherFileName()
    {
        // The integrations symbol's drawing is stored under a plainer file name.
        QVERIFY(Symbols::has(QStringLiteral("puzzlepiece.extension")));
        // An unknown name is reported as missing rather than mapped to some drawing.
        QVERIFY(!Symbols::has(QStringLiteral("no.such.symbol")));
    }

    void surfaces()
    {
        QCOMPARE(floatingchrome::shadowOpacity(true), 0.32);
        QCOMPARE(floatingchrome::shadowOpacity(false), 0.08);
        // At a width of 1400 the 720-wide column centres with 340 on each side. At 500 it takes
        // the width less 24 on each side: 500 − 48 = 452.
        QCOMPARE(ReadingColumn::column(1400, 24), qMakePair(340, 720));
        QCOMPARE(ReadingColumn::column(500, 24), qMakePair(24, 452));
        KitFixture kit;
        auto *content = new QWidget;
        ReadingColumn column(content);
        column.resize(1400, 300);
        column.show();
        QCoreApplication::processEvents();
        // The content widget is placed at the column's offset and width and spans the full height.
        QCOMPARE(content->geometry(), QRect(340, 0, 720, 300));
    }

    void copyingGivesFeedbackOnlyOnTheMainThread()
    {
        KitFixture kit;
        // On the main thread, a copy sets the clipboard and plays one action haptic.
        copyToClipboard(u"git status"_qs);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"git status"_qs);
        QCOMPARE(kit.hapticKinds(), QList<HapticKind>{HapticKind::action});
        // A copy from a worker thread still reaches the clipboard once events run, but it plays no
        // second haptic.
        std::thread([] { copyToClipboard(u"from a worker"_qs); }).join();
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"from a worker"_qs);
        QCOMPARE(kit.hapticKinds().size(), 1);
        // With false as the second argument, the text is copied with no haptic.
        copyToClipboard(u"quiet"_qs, false);
        QCOMPARE(kit.hapticKinds().size(), 1);
    }

    void hapticScopeFollowsVisibility()
    {
        KitFixture kit;
        auto surface = std::make_unique<QWidget>();
        // A scope counts only while its widget is visible, so before show the visible scope is
        // empty.
        hapticScope(surface.get(), u"settings"_qs);
        QCOMPARE(Haptics::shared().visibleScope(), QString());
        surface->show();
        QCOMPARE(Haptics::shared().visibleScope(), u"settings"_qs);
        // A haptic played while the widget is shown is tagged with its scope. One played after
        // hide carries none.
        Haptics::play(HapticKind::commit);
        surface->hide();
        Haptics::play(HapticKind::commit);
        QCOMPARE(Haptics::shared().played().at(0).scope, u"settings"_qs);
        QCOMPARE(Haptics::shared().played().at(1).scope, QString());
        // Destroying the widget while it is shown also clears the visible scope.
        surface->show();
        surface.reset();
        QCOMPARE(Haptics::shared().visibleScope(), QString());
    }

    void windowIconFollowsTheBrand()
    {
        KitFixture kit;
        // A fresh Look becomes the shared one, and the brand preference is then changed through
        // the environment's defaults.
        Look::setShared(nullptr);
        Look app;
        Look::setShared(&app);
        // Setting the brand preference alone changes the application's window icon, and each brand
        // maps to its own image.
        kit.env.defaults().set(u"app.brand"_qs, u"cobaltSeal"_qs);
        const QImage cobalt = QApplication::windowIcon().pixmap(64).toImage();
        QCOMPARE(cobalt, KitImages::pixmap(u"Vezav-CobaltSeal"_qs, 64, 1.0).toImage());
        kit.env.defaults().set(u"app.brand"_qs, u"starEmerald"_qs);
        QCOMPARE(QApplication::windowIcon().pixmap(64).toImage(),
                 KitImages::pixmap(u"Vezav-StarEmerald"_qs, 64, 1.0).toImage());
        // The fixture's look is put back before `app` is destroyed, so the shared look never
        // points at an object already gone.
        Look::setShared(&kit.look);
    }

    void fieldFocusChangesTheBorder()
    {
        KitFixture kit;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        int submitted = 0;
        // This field gets an object name and a submit callback; the plain field has neither.
        auto *field =
            new TextRoleField(u"地址"_qs, QString(), false, u"hostAddress"_qs, [&submitted] { ++submitted; });
        auto *plain = new TextRoleField(u"名称"_qs);
        layout->addWidget(field);
        layout->addWidget(plain);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Ink &ink = kit.look.ink();
        plain->setFocus();
        // An unfocused border uses line ink, and a focused one uses muted ink at 0.6 alpha. Both
        // are read in their light variant.
        QCOMPARE(field->borderColor(), ink.line.light);
        field->setFocus();
        QVERIFY(field->hasFocus());
        QCOMPARE(field->borderColor(), ink.muted.withAlpha(0.6).light);
        plain->setFocus();
        QCOMPARE(field->borderColor(), ink.line.light);
        QTest::keyClicks(field, u"192.168.1.8"_qs);
        // Return in the named field runs its submit callback once.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(submitted, 1);
        QTest::keyClick(plain, Qt::Key_Return); // no submit: nothing happens
        // The field's fourth argument became its object name, so the field is found by it. The
        // plain field's object name stays empty.
        QCOMPARE(child<TextRoleField>(window, u"hostAddress"_qs), field);
        QCOMPARE(plain->objectName(), QString());
    }

    void fieldHelpAndSelectLabel()
    {
        KitFixture kit;
        // With no help text no help widget is made. Long help text wraps instead of widening the
        // field.
        KitField bare(u"名称"_qs, new QLineEdit);
        QVERIFY(!bare.helpWidget());
        const QString help = u"很长的说明 "_qs.repeated(40);
        KitField helped(u"名称"_qs, new QLineEdit, help);
        QVERIFY(helped.helpWidget()->wordWrap());
        QCOMPARE(helped.helpWidget()->text(), help);

        // Shortened to fit 120, the path keeps its start and its end around an ellipsis character.
        SelectLabel label(u"/Users/me/Projects/a-very-long-folder-name/src/main"_qs);
        const QString shown = label.shownText(120);
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(u"/Us"_qs));
        QVERIFY(shown.endsWith(u"ain"_qs));

        // A chip's background is selected ink when both flags are set, surface ink for the second
        // flag alone, and none otherwise.
        QCOMPARE(kitfield::chipBackground(true, true), std::optional<InkColor Ink::*>(&Ink::selected));
        QCOMPARE(kitfield::chipBackground(false, true), std::optional<InkColor Ink::*>(&Ink::surface));
        QVERIFY(!kitfield::chipBackground(false, false));
        QCOMPARE(kitfield::chipForeground(false, false), &Ink::muted);
        QCOMPARE(kitfield::chipForeground(false, true), &Ink::text);
        // With both flags false the chip shows no chevron. The default chip does, which makes it
        // wider, and both stand 28 high.
        Chip chip(u"全部"_qs, u"folder"_qs, false, false);
        QVERIFY(!chip.showsChevron());
        Chip withChevron(u"全部"_qs, u"folder"_qs);
        QVERIFY(withChevron.sizeHint().width() > chip.sizeHint().width());
        QCOMPARE(chip.sizeHint().height(), 28);
    }

    void errorLineShowsTheFriendlyText()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        // The raw message is shown as friendly text through FriendlyError's wording, while the
        // icon is chosen from the raw message.
        ErrorLine line(u"The network connection was lost."_qs, FriendlyError::wording());
        QCOMPARE(child<QLabel>(line, u"errorLineText"_qs)->text(), u"正在等待主机响应，请稍候"_qs);
        QCOMPARE(line.symbol(), u"wifi.exclamationmark"_qs);
        // The icon follows the raw wording, not the friendly text.
        QCOMPARE(ErrorLine(u"The request timed out"_qs, FriendlyError::wording()).symbol(),
                 u"info.circle.fill"_qs);
        // The accessible name puts a localised label before the friendly text.
        QCOMPARE(line.accessibleName(), u"提示，正在等待主机响应，请稍候"_qs);
        // A message already in Chinese still picks its own icon from its wording.
        line.setMessage(u"数据正在同步"_qs);
        QCOMPARE(line.symbol(), u"arrow.triangle.2.circlepath"_qs);
        // A language switch re-reads the text.
        line.setMessage(u"HTTP 503"_qs);
        QCOMPARE(child<QLabel>(line, u"errorLineText"_qs)->text(), u"服务正在响应，请稍候再试"_qs);
        // Switching to English rewrites the shown text of the same message without another
        // setMessage call.
        kit.env.localization().setLanguage(Language::english);
        QCOMPARE(child<QLabel>(line, u"errorLineText"_qs)->text(),
                 u"The service is responding. Please try again in a moment."_qs);

        // The icon is drawn when the line shows, and again for each message
        // while it shows.
        const auto icon = [&line] { return child<QLabel>(line, u"errorLineIcon"_qs)->pixmap().toImage(); };
        // Draws what the icon should be: the symbol in muted ink, at the icon label's current
        // width and the widget's pixel ratio.
        const auto drawn = [&line](const QString &symbol) {
            const int side = child<QLabel>(line, u"errorLineIcon"_qs)->width();
            return Symbols::pixmap(symbol, Look::shared().color(&Ink::muted), side, line.devicePixelRatioF())
                .toImage();
        };
        // Before the line is shown, nothing is drawn into the icon label.
        QVERIFY(icon().isNull());
        line.show();
        QCOMPARE(icon(), drawn(line.symbol()));
        line.setMessage(u"The network connection was lost."_qs);
        QCOMPARE(icon(), drawn(u"wifi.exclamationmark"_qs));
        // Checking against the other symbol makes sure the icon was redrawn for the new message
        // and not left as it was.
        QVERIFY(icon() != drawn(u"info.circle.fill"_qs));
    }

    void symbolsDrawnAgainMatchTheirFirstDrawing()
    {
        KitFixture kit;
        // One way to draw a symbol: its name, colour, side, pixel ratio and cut-out colour.
        struct Drawing
        {
            QString name;
            QColor color;
            int side;
            qreal ratio;
            QColor inner;
        };
        // The entries vary the drawing one parameter at a time: colour, alpha, side, pixel ratio,
        // symbol and cut-out colour.
        QColor faint(0x1a, 0x1a, 0x1a);
        faint.setAlphaF(0.38);
        const QList<Drawing> drawings{
            {u"plus"_qs, QColor(0x6b, 0x6b, 0x6b), 15, 2.0, {}},
            {u"plus"_qs, QColor(0x1a, 0x1a, 0x1a), 15, 2.0, {}},
            {u"plus"_qs, faint, 15, 2.0, {}},
            {u"plus"_qs, QColor(0x6b, 0x6b, 0x6b), 16, 2.0, {}},
            {u"plus"_qs, QColor(0x6b, 0x6b, 0x6b), 15, 1.0, {}},
            {u"checkmark.circle.fill"_qs, QColor(0x6b, 0x6b, 0x6b), 15, 2.0, {}},
            {u"checkmark.circle.fill"_qs, QColor(0x6b, 0x6b, 0x6b), 15, 2.0, QColor(Qt::red)},
        };
        const auto draw = [](const Drawing &d) {
            return Symbols::pixmap(d.name, d.color, d.side, d.ratio, d.inner).toImage();
        };
        QList<QImage> alone;
        for (const Drawing &d : drawings) {
            // The pixmap cache is cleared before each drawing, so every reference image is drawn
            // from scratch.
            QPixmapCache::clear();
            alone << draw(d);
        }
        // Each drawing differs from the others, or the comparisons below
        // would not tell one from another.
        for (qsizetype i = 0; i < alone.size(); ++i)
            for (qsizetype j = i + 1; j < alone.size(); ++j)
                QVERIFY2(alone[i] != alone[j], qPrintable(u"%1 and %2"_qs.arg(i).arg(j)));
        QPixmapCache::clear();
        // With the cache kept this time, two rounds draw every entry again in order. A drawing
        // made after the others, or after its own earlier copy, must still equal its solo drawing.
        for (int round = 0; round < 2; ++round)
            for (qsizetype i = 0; i < drawings.size(); ++i)
                QVERIFY2(draw(drawings[i]) == alone[i], qPrintable(u"round %1, drawing %2"_qs.arg(round).arg(i)));
        // A caller that paints over the pixmap it was handed changes no
        // one else's.
        QPixmap taken = Symbols::pixmap(drawings[0].name, drawings[0].color, drawings[0].side, drawings[0].ratio);
        // Paints a blue square on the returned copy only.
        QPainter(&taken).fillRect(QRect(0, 0, 8, 8), Qt::blue);
        QCOMPARE(draw(drawings[0]), alone[0]);
        // The default cut-out colour is the palette's paper of the moment.
        kit.theme.setDark(false);
        const QImage light = Symbols::pixmap(u"checkmark.circle.fill"_qs, Qt::black, 15).toImage();
        kit.theme.setDark(true);
        const QImage dark = Symbols::pixmap(u"checkmark.circle.fill"_qs, Qt::black, 15).toImage();
        // The two palettes give different images, so the default cut-out follows the theme.
        QVERIFY(dark != light);
        // Passing the dark palette's paper explicitly gives the same image as the default.
        QCOMPARE(dark, Symbols::pixmap(u"checkmark.circle.fill"_qs, Qt::black, 15, 2.0,
                                       Look::shared().color(&Ink::paper))
                           .toImage());
    }

    void toastExpiresAfterItsOwnFiveSeconds()
    {
        KitFixture kit;
        QWidget screen;
        screen.resize(600, 400);
        ToastOwner owner;
        ToastHost host(&screen, owner.binding());
        screen.show();
        // The first toast is shown at time 0.
        owner.slot = toast(u"第一条"_qs);
        host.refresh();
        QVERIFY(host.isVisible());
        // Three seconds later a second toast replaces the first.
        kit.clock.advance(3);
        owner.slot = toast(u"第二条"_qs);
        const QUuid second = owner.slot->id;
        host.refresh();
        kit.clock.advance(2.5); // the first toast's timer ends: the second stays
        QVERIFY(owner.slot);
        QCOMPARE(owner.slot->id, second);
        QVERIFY(host.isVisible());
        // At 8 seconds the second toast has had its five, so the slot clears and the host hides.
        kit.clock.advance(2.5);
        QVERIFY(!owner.slot);
        QVERIFY(!host.isVisible());
    }

    void toastActionRunsThenClears()
    {
        KitFixture kit;
        QWidget screen;
        screen.resize(600, 400);
        ToastOwner owner;
        ToastHost host(&screen, owner.binding());
        screen.show();
        bool slotWasFullWhenRun = false;
        KitToast undo = toast(u"已归档"_qs);
        undo.actionTitle = u"撤销"_qs;
        // The action records whether the slot was still set when it ran, which shows the action
        // runs before the slot is cleared.
        undo.action = [&] { slotWasFullWhenRun = owner.slot.has_value(); };
        owner.slot = undo;
        host.refresh();
        auto *button = child<QPushButton>(host, u"toastAction"_qs);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(slotWasFullWhenRun);
        QVERIFY(!owner.slot);

        KitToast titleOnly = toast(u"没有动作"_qs);
        titleOnly.actionTitle = u"撤销"_qs;
        // The action identifier becomes the button's object name. With a title but no action, the
        // button stays hidden.
        titleOnly.actionIdentifier = u"undoArchive"_qs;
        owner.slot = titleOnly;
        host.refresh();
        QVERIFY(!child<QPushButton>(host, u"undoArchive"_qs)->isVisible());
        KitToast actionOnly = toast(u"没有标题"_qs);
        actionOnly.action = [] {};
        // An action without a title is not shown either.
        QVERIFY(!actionOnly.showsAction());
    }

    void toastLeavesWithItsScreen()
    {
        KitFixture kit;
        ToastOwner owner;
        auto screen = std::make_unique<QWidget>();
        ToastHost *host = new ToastHost(screen.get(), owner.binding());
        screen->show();
        owner.slot = toast(u"还在显示"_qs);
        host->refresh();
        // Hiding the screen clears the toast slot.
        screen->hide();
        QVERIFY(!owner.slot);
        owner.slot = toast(u"再来一条"_qs);
        host->refresh();
        // Destroying the screen while a toast is set also clears the slot.
        screen.reset();
        QVERIFY(!owner.slot);
        QCOMPARE(ToastHost::entrance(true), ToastHost::Entrance::fade);
        QCOMPARE(ToastHost::entrance(false), ToastHost::Entrance::slideAndFade);
    }

    void pillsAndBanners()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        WaitingPill question(u"question"_qs);
        WaitingPill approval(u"permission"_qs);
        QCOMPARE(question.text(), u"待回答"_qs);
        QCOMPARE(question.objectName(), u"waiting-question"_qs);
        QCOMPARE(approval.text(), u"待批准"_qs);
        QCOMPARE(question.tone(), Tone::brand);
        // Switching language re-reads the pill's text.
        kit.env.localization().setLanguage(Language::english);
        QCOMPARE(question.text(), u"Needs answer"_qs);

        StatusPill pill(u"这是一段很长很长的状态文字，不应被截断"_qs);
        QWidget narrow;
        auto *layout = new QHBoxLayout(&narrow);
        layout->addWidget(&pill);
        // A 60-wide window would squeeze the pill, but it keeps its hinted width, so the long
        // status text is not cut.
        narrow.resize(60, 40);
        narrow.show();
        QCoreApplication::processEvents();
        QCOMPARE(pill.width(), pill.sizeHint().width());
        // The pill is a stack object. It is taken out of the layout and unparented so that
        // destroying `narrow` does not delete it.
        layout->removeWidget(&pill);
        pill.setParent(nullptr);

        // An empty detail gives a banner of one line.
        Banner single(u"正在等待 Mac 响应"_qs, u""_qs);
        QVERIFY(!single.showsDetail());
        Banner twoLines(u"正在等待 Mac 响应"_qs, u"已重试 3 次"_qs);
        QVERIFY(twoLines.showsDetail());
    }

    void sheetFrame()
    {
        KitFixture kit;
        KitSheet plain(u"标题"_qs);
        // A sheet with only a title is 520 wide and has no symbol, subtitle or scroll area.
        QCOMPARE(plain.width(), 520);
        QVERIFY(!plain.findChild<QWidget *>(u"sheetSymbol"_qs));
        QVERIFY(!plain.findChild<QWidget *>(u"sheetSubtitle"_qs));
        QVERIFY(!plain.findChild<QScrollArea *>());

        KitSheet full(u"新建项目"_qs, u"副标题"_qs, u"folder"_qs, std::nullopt, true);
        // The full form adds a 38×38 symbol, a wrapping subtitle and a named scroll area.
        QCOMPARE(child(full, u"sheetSymbol"_qs)->size(), QSize(38, 38));
        QVERIFY(child<QLabel>(full, u"sheetSubtitle"_qs)->wordWrap());
        QVERIFY(full.findChild<QScrollArea *>(u"sheetScroll"_qs));
        auto *first = new KitButton(u"取消"_qs);
        auto *second = new KitButton(u"创建"_qs, ButtonRole::primary);
        full.addAction(first);
        full.addAction(second);
        full.show();
        QCoreApplication::processEvents();
        QWidget *footer = child(full, u"sheetFooter"_qs);
        // Actions line up left to right in the footer, and the last one ends 24 from the footer's
        // right edge. right() is inclusive, hence the extra −1.
        QCOMPARE(second->geometry().right(), footer->width() - 24 - 1);
        QVERIFY(first->geometry().right() < second->geometry().left());
    }

    void pickerPanel()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        QList<PickerItem> picked;
        int closed = 0;
        int browsed = 0;
        // Three recent items with b selected, one extra action, and callbacks that count picks,
        // closes and browses.
        PickerPanel panel(
            u"搜索"_qs, u"最近"_qs,
            {{u"a"_qs, u"my-app"_qs, u"/home/me/my-app"_qs},
             {u"b"_qs, u"server"_qs, u"/srv/data"_qs},
             {u"c"_qs, u"another-app"_qs, u"/home/me/x"_qs}},
            u"b"_qs, {{QUuid::createUuid(), u"浏览…"_qs, u"folder"_qs, [&browsed] { ++browsed; }}},
            [&picked](PickerItem item) { picked.append(item); }, [&closed] { ++closed; });
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *search = child<QLineEdit>(panel, u"pickerSearch"_qs);
        // The search field takes focus on show, and only the selected item shows a check.
        QVERIFY(search->hasFocus());
        QVERIFY(child<MenuRow>(panel, u"pickerItem-b"_qs)->showsCheck());
        QVERIFY(!child<MenuRow>(panel, u"pickerItem-a"_qs)->showsCheck());

        // The spaces around the query are ignored. "app" matches a and c by name, and b matches
        // neither by name nor by path.
        QTest::keyClicks(search, u"  app "_qs);
        QCOMPARE(panel.shownItems().size(), 2);
        QVERIFY(!panel.findChild<QWidget *>(u"pickerItem-b"_qs)); // the selected row is filtered out
        // Return picks the first shown item, a.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().id, u"a"_qs);

        QTest::mouseClick(child(panel, u"pickerItem-c"_qs), Qt::LeftButton);
        QCOMPARE(picked.last().id, u"c"_qs);
        QCOMPARE(closed, 0); // picking never closes

        // The search also matches paths, so /srv finds server, whose row shows its name.
        search->setText(u"/srv"_qs);
        QCOMPARE(panel.shownItems().size(), 1);
        QCOMPARE(child<MenuRow>(panel, u"pickerItem-b"_qs)->text(), u"server"_qs);

        search->setText(u"zzz"_qs);
        // With no match, the empty text shows and the section header is gone.
        QCOMPARE(child<QLabel>(panel, u"pickerEmpty"_qs)->text(), u"没有匹配的文件夹"_qs);
        QVERIFY(!panel.findChild<QWidget *>(u"pickerSection"_qs));
        QTest::keyClick(search, Qt::Key_Return);
        // Return with no item shown picks nothing, so the count stays at 2.
        QCOMPARE(picked.size(), 2);

        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(closed, 1);

        // Extra actions are buttons whose names start with pickerAction-. Clicking each one runs
        // the browse callback once.
        const QList<QAbstractButton *> actions = panel.findChildren<QAbstractButton *>();
        for (QAbstractButton *button : actions)
            if (button->objectName().startsWith(u"pickerAction-"_qs))
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(browsed, 1);

        // With no items and an empty query, the empty text changes to the one for no recent
        // folders.
        panel.setItems({}, std::nullopt);
        search->clear();
        QCOMPARE(child<QLabel>(panel, u"pickerEmpty"_qs)->text(), u"还没有最近的文件夹"_qs);
    }

    void pickerListGrowsToThreeHundred()
    {
        KitFixture kit;
        QList<PickerItem> many;
        for (int i = 0; i < 40; ++i)
            many.append({QString::number(i), u"folder %1"_qs.arg(i), QString()});
        PickerPanel panel(
            u"搜索"_qs, u"最近"_qs, many, std::nullopt, {}, [](PickerItem) {}, [] {});
        // Forty rows cap the list's height at 300, and two rows leave it below that.
        QCOMPARE(child(panel, u"pickerList"_qs)->height(), 300);
        panel.setItems(many.mid(0, 2), std::nullopt);
        QVERIFY(child(panel, u"pickerList"_qs)->height() < 300);
    }

    void liveCountShowsItsChange()
    {
        KitFixture kit;
        LiveCount count(5);
        // The change label stays hidden until the value first changes.
        QVERIFY(!count.findChild<QLabel *>(u"liveCountChange"_qs)->isVisibleTo(&count));
        // Going from 5 to 8 shows +3.
        count.setValue(8);
        QCOMPARE(count.changeText(), u"+3"_qs);
        QVERIFY(count.findChild<QLabel *>(u"liveCountChange"_qs)->isVisibleTo(&count));
        kit.clock.advance(1);
        // One second later, going from 8 to 6 shows −2, counted from the last value and not from
        // the first.
        count.setValue(6);
        QCOMPARE(count.changeText(), u"-2"_qs);
        // 1.6 seconds after the last change, the change is gone and its label hidden.
        kit.clock.advance(1.6);
        QVERIFY(!count.shownChange());
        QVERIFY(!count.findChild<QLabel *>(u"liveCountChange"_qs)->isVisibleTo(&count));
        count.setValue(1234567);
        // The value is shown with grouping separators.
        QCOMPARE(count.valueText(), u"1,234,567"_qs);
        // Zero is signed +0 but coloured as danger, while a positive amount is coloured as
        // success.
        QCOMPARE(livecount::signedAmount(0, QLocale(u"en"_qs)), u"+0"_qs);
        QCOMPARE(livecount::amountColor(0), &Ink::danger);
        QCOMPARE(livecount::amountColor(1), &Ink::success);

        LiveCount loading(0, std::nullopt, false);
        loading.setValue(9, false);
        loading.setValue(12, true);
        // Neither of these two updates shows a change.
        QVERIFY(!loading.shownChange());
        // Reduced motion: still shown and still expiring.
        kit.look.setReduceMotion(true);
        loading.setValue(13);
        QCOMPARE(loading.changeText(), u"+1"_qs);
        kit.clock.advance(1.6);
        QVERIFY(!loading.shownChange());
    }

    void changeCounts()
    {
        KitFixture kit;
        ChangeCounts counts(0, 4);
        QCOMPARE(counts.findChild<QLabel *>(u"changeCountsAdded"_qs)->text(), u"+0"_qs);
        // The removed count uses the minus sign U+2212, not a hyphen.
        QCOMPARE(counts.findChild<QLabel *>(u"changeCountsRemoved"_qs)->text(),
                 QString(QChar(0x2212)) + u"4"_qs);
        // Zero added is coloured muted, not success.
        QCOMPARE(changecounts::addedColor(0), &Ink::muted);
        QCOMPARE(changecounts::removedColor(4), &Ink::danger);
        QCOMPARE(changecounts::addedColor(2), &Ink::success);
        ChangeCounts none(std::nullopt, std::nullopt);
        // With no values, both labels are hidden.
        QVERIFY(!none.findChild<QLabel *>(u"changeCountsAdded"_qs)->isVisibleTo(&none));
        QVERIFY(!none.findChild<QLabel *>(u"changeCountsRemoved"_qs)->isVisibleTo(&none));
    }

    void stableMenuRebuildsOnlyForANewKey()
    {
        KitFixture kit;
        // With builds turned on, the menu reports its build count in its accessible description.
        MenuBuilds builds(true);
        int built = 0;
        auto content = [&built](QMenu *menu) {
            ++built;
            menu->addAction(u"Sonnet"_qs);
        };
        StableMenu menu(u"models"_qs, u"k1"_qs, content, nullptr, builds);
        QCOMPARE(built, 1);
        QCOMPARE(menu.accessibleDescription(), u"builds:1"_qs);
        // The same key does not run the content again; a new key does.
        menu.setKey(u"k1"_qs, content);
        QCOMPARE(built, 1);
        menu.setKey(u"k2"_qs, content);
        QCOMPARE(built, 2);
        QCOMPARE(menu.accessibleDescription(), u"builds:2"_qs);
        QCOMPARE(menu.itemsMenu()->actions().size(), 1);
        MenuBuilds off(false);
        // With builds turned off the description stays empty, and here the key is a number rather
        // than a string.
        StableMenu quiet(u"other"_qs, 1, content, nullptr, off);
        QCOMPARE(quiet.accessibleDescription(), QString());
    }

    void appearanceMenuWritesAndRecords()
    {
        KitFixture kit;
        AppearanceMenu menu(recordEdit);
        QCOMPARE(menu.objectName(), u"appearanceMenu"_qs);
        QCOMPARE(menu.rawValues(), (QStringList{u"system"_qs, u"light"_qs, u"warm"_qs, u"dark"_qs}));
        QCOMPARE(menu.current(), u"system"_qs);
        QSignalSpy repaint(&kit.look, &Look::changed);
        // The actions live on the popup attached to the menu, each named with the menu's name and
        // its raw value.
        QAction *warm = popupmenus::attached(&menu)->findChild<QAction *>(u"appearanceMenu-warm"_qs);
        QVERIFY(warm);
        // Triggering the action stores the preference, records a pending edit, emits Look::changed
        // and switches the paper colour.
        warm->trigger();
        QCOMPARE(kit.env.defaults().string(u"app.appearance"_qs), std::optional<QString>(u"warm"_qs));
        QCOMPARE(PreferenceEdits::pending(u"app.appearance"_qs)->value,
                 std::optional<QString>(u"warm"_qs));
        QVERIFY(repaint.count() >= 1);
        QCOMPARE(kit.look.color(&Ink::paper), QColor(0xFA, 0xF9, 0xF5));
        QVERIFY(popupmenus::attached(&menu)->findChild<QAction *>(u"appearanceMenu-warm"_qs)->isChecked());
    }

    void brandMenuOffersFive()
    {
        KitFixture kit;
        kit.env.defaults().set(u"app.brand"_qs, u"prism"_qs); // stored but not offered
        BrandMenu menu(recordEdit);
        QCOMPARE(menu.rawValues(), (QStringList{u"prismAurora"_qs, u"promptCyan"_qs, u"starEmerald"_qs,
                                                u"cryoOctagram"_qs, u"cobaltSeal"_qs}));
        // choose stores the brand, updates the menu's description to the brand's title and changes
        // the look's brand.
        menu.choose(u"cobaltSeal"_qs);
        QCOMPARE(kit.env.defaults().string(u"app.brand"_qs), std::optional<QString>(u"cobaltSeal"_qs));
        QCOMPARE(menu.accessibleDescription(), brand::title(Brand::cobaltSeal));
        QCOMPARE(kit.look.brand(), Brand::cobaltSeal);
    }

    void languageMenuRecordsEvenAnUnchangedChoice()
    {
        KitFixture kit;
        LanguageMenu menu(recordEdit);
        QCOMPARE(menu.rawValues().first(), u"system"_qs);
        QCOMPARE(menu.rawValues().size(), 7);
        QSignalSpy changed(&kit.env.localization(), &Translator::languageChanged);
        menu.choose(u"en"_qs); // already English
        QCOMPARE(changed.count(), 0);
        // Choosing the current language stores nothing and emits no change, yet the edit is still
        // recorded as pending.
        QVERIFY(!kit.env.defaults().contains(u"app.language"_qs));
        QCOMPARE(PreferenceEdits::pending(u"app.language"_qs)->value,
                 std::optional<QString>(u"en"_qs));
        menu.choose(u"zh-Hant"_qs);
        QCOMPARE(changed.count(), 1);
        // The menu's own title is re-read in the newly chosen language.
        QCOMPARE(menu.text(), u"語言"_qs);
    }

    void typefaceAndSizeMenus()
    {
        KitFixture kit;
        TypefaceMenu typeface(recordEdit, true);
        FontSizeMenu size(recordEdit);
        QCOMPARE(typeface.objectName(), u"typefaceMenu"_qs);
        QCOMPARE(typeface.accessibleDescription(), u"System"_qs);
        QVERIFY(typeface.wideLabel());
        // Choosing a size sets the look's reading size and records the raw value as a pending
        // edit.
        size.choose(u"extraLarge"_qs);
        QCOMPARE(kit.look.fontSize(), ReadingSize::extraLarge);
        QCOMPARE(size.accessibleDescription(), u"Extra Large"_qs);
        QCOMPARE(PreferenceEdits::pending(u"app.fontSize"_qs)->value,
                 std::optional<QString>(u"extraLarge"_qs));
        // styledFont(size: 8) with the extra-large step renders at 10 points.
        QCOMPARE(fonts::styledFont(8).pointSizeF(), 10 * 0.75);
        typeface.choose(u"googleSans"_qs);
        QCOMPARE(kit.look.typeface(), ReadingTypeface::googleSans);
        QVERIFY(fonts::registered());
        // The default design follows the reading typeface once the typeface's fonts are
        // registered.
        QCOMPARE(QFontInfo(fonts::styledFont(13)).family(), fonts::readingFamily());
        // Monospaced text keeps the kit's monospaced font, not the reading one.
        const QFont code = fonts::styledFont(13, FontWeight::regular, FontDesign::monospaced);
        QCOMPARE(QFontInfo(code).family(), fonts::monospaceFamily());
        QVERIFY(advancesAlike(code));
        // One cached font per size and weight-axis value.
        QCOMPARE(&fonts::googleSans(15, FontWeight::bold), &fonts::googleSans(15, FontWeight::bold));
        QCOMPARE(&fonts::googleSans(15, FontWeight::black), &fonts::googleSans(15, FontWeight::bold));
        // Regular and bold have different weight-axis values, so they get separate cached fonts.
        QVERIFY(&fonts::googleSans(15, FontWeight::regular) != &fonts::googleSans(15, FontWeight::bold));
    }

    // Inline code, code blocks and monospaced fields all draw with the one
    // monospaced font, and its letters advance alike at every size and
    // weight they use. Measured, not read from the fixed-pitch flag: some
    // monospaced families installed here report none.
    void monospacedTextAdvancesAlike()
    {
        KitFixture kit;
        QVERIFY(QFontDatabase::hasFamily(fonts::monospaceFamily()));
        // Sizes here are in pixels: multiplying the font's point size by 96/72 gives them back,
        // for example 12 points × 96/72 = 16.
        for (const double size : {11.0, 13.0, 15.0 * 0.88, 16.0}) {
            for (const FontWeight weight : {FontWeight::regular, FontWeight::bold}) {
                const QFont font = fonts::monospace(size, weight);
                QCOMPARE(QFontInfo(font).family(), fonts::monospaceFamily());
                QVERIFY2(advancesAlike(font), qPrintable(u"%1 at %2"_qs.arg(font.family()).arg(size)));
                QCOMPARE(font.pointSizeF() * 96 / 72, size);
            }
        }
        // This path field also reads in the monospaced font, with letters that advance alike.
        TextRoleField field(u"path"_qs, QString(), true);
        QCOMPARE(QFontInfo(field.font()).family(), fonts::monospaceFamily());
        QVERIFY(advancesAlike(field.font()));
        QVERIFY(QFontInfo(fonts::textRoleFont(TextRole::Kind::code)).family() == fonts::monospaceFamily());
    }

    void brandArtworkFallsBackToTheApplicationIcon()
    {
        KitFixture kit;
        QVERIFY(BrandArtwork::hasMark(Brand::starEmerald));
        const QImage own = BrandArtwork::image(Brand::starEmerald, 32).toImage();
        // An image set that reports this brand's mark as missing, so BrandArtwork falls back to
        // the application icon at a pixel ratio of 2.
        const KitImages withoutMark([](const QString &name) { return name != u"RelayBrand-StarEmerald"_qs; });
        const QImage fallback = BrandArtwork::image(Brand::starEmerald, 32, withoutMark).toImage();
        QVERIFY(own != fallback);
        QCOMPARE(fallback, KitImages::pixmap(u"AppIcon"_qs, 32, 2.0).toImage());
    }

    void avatarPickerSaveEnablement()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        int saves = 0;
        // With no saved preset, the picker starts on the brand choice and save is disabled,
        // because nothing has changed yet.
        AvatarPicker picker(
            cliAccount(), std::nullopt, [&saves](AvatarPreset) { ++saves; }, FriendlyError::wording());
        picker.show();
        auto *save = child<QAbstractButton>(picker, u"saveAvatar"_qs);
        QCOMPARE(picker.choice(), std::optional(AvatarPreset::brand));
        QVERIFY(!save->isEnabled());
        QCOMPARE(child(picker, u"avatar-brand"_qs)->accessibleDescription(), u"selected"_qs);
        QCOMPARE(child<QLabel>(picker, u"avatarCaption"_qs)->text(), u"CLI 标志"_qs);
        // Without an engine the mark previews as Claude's.
        QCOMPARE(child<AccountAvatar>(picker, u"avatarPreview"_qs)->drawing(),
                 (AvatarDrawing{AvatarDrawing::Kind::engine, u"claude"_qs, {}}));

        // Choosing another preset enables save and moves the "selected" description to it.
        QTest::mouseClick(child(picker, u"avatar-volt"_qs), Qt::LeftButton);
        QVERIFY(save->isEnabled());
        QCOMPARE(child<QLabel>(picker, u"avatarCaption"_qs)->text(), u"赛博机甲 · 电光黄蜂"_qs);
        QCOMPARE(child(picker, u"avatar-volt"_qs)->accessibleDescription(), u"selected"_qs);
        QCOMPARE(child(picker, u"avatar-brand"_qs)->accessibleDescription(), QString());
        // Going back to the starting choice disables save again, and each change played a
        // selection haptic.
        QTest::mouseClick(child(picker, u"avatar-brand"_qs), Qt::LeftButton);
        QVERIFY(!save->isEnabled());
        QCOMPARE(kit.hapticKinds(), (QList<HapticKind>{HapticKind::selection, HapticKind::selection}));
        // Save is disabled, so the click saves nothing. The haptics played so far carry the
        // picker's scope.
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(saves, 0);
        QCOMPARE(Haptics::shared().played().first().scope, u"avatar-picker"_qs);
    }

    void avatarPickerOpensOnThePreset()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        AvatarPicker picker(
            cliAccount(u"codex"_qs), AvatarPreset::tanuki, [](AvatarPreset) {}, FriendlyError::wording());
        picker.show();
        // Opened on a saved preset, the picker shows that preset's caption and keeps save
        // disabled.
        QCOMPARE(child<QLabel>(picker, u"avatarCaption"_qs)->text(), u"东方灵兽 · 松叶狸猫"_qs);
        QVERIFY(!child<QAbstractButton>(picker, u"saveAvatar"_qs)->isEnabled());
        QTest::mouseClick(child(picker, u"avatar-tanuki"_qs), Qt::LeftButton); // already chosen
        // Clicking the choice already made plays no haptic.
        QVERIFY(kit.hapticKinds().isEmpty());
        QTest::mouseClick(child(picker, u"avatar-brand"_qs), Qt::LeftButton);
        QVERIFY(child<QAbstractButton>(picker, u"saveAvatar"_qs)->isEnabled());
        QCOMPARE(child(picker, u"avatar-tanuki"_qs)->accessibleName(), u"松叶狸猫"_qs);
    }

    void avatarPickerSaves()
    {
        KitFixture kit;
        kit.env.localization().setLanguage(Language::chinese);
        bool fail = true;
        QList<AvatarPreset> saved;
        // While `fail` is set, the save callback throws a HostError, which the picker must catch
        // and show.
        AvatarPicker picker(
            cliAccount(), std::nullopt,
            [&](AvatarPreset preset) {
                if (fail)
                    throw HostError(u"头像没有保存成功"_qs, false, 400);
                saved.append(preset);
            },
            FriendlyError::wording());
        QSignalSpy accepted(&picker, &QDialog::accepted);
        picker.show();
        QTest::mouseClick(child(picker, u"avatar-ghost"_qs), Qt::LeftButton);
        QTest::mouseClick(child(picker, u"saveAvatar"_qs), Qt::LeftButton);
        // A failed save keeps the dialog open with its choice, shows the error's message in an
        // ErrorLine and plays an error haptic.
        QCOMPARE(picker.error(), std::optional<QString>(u"头像没有保存成功"_qs));
        QVERIFY(picker.isVisible());
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(picker.choice(), std::optional(AvatarPreset::ghost));
        auto *line = picker.findChild<ErrorLine *>();
        QVERIFY(line->isVisibleTo(&picker));
        QCOMPARE(line->message(), u"头像没有保存成功"_qs);
        QCOMPARE(kit.hapticKinds().last(), HapticKind::error);
        // With `fail` cleared, the next save stores the preset once, accepts the dialog and plays
        // an action haptic.
        fail = false;
        QTest::mouseClick(child(picker, u"saveAvatar"_qs), Qt::LeftButton);
        QCOMPARE(saved, QList<AvatarPreset>{AvatarPreset::ghost});
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(kit.hapticKinds().last(), HapticKind::action);
    }

    void avatarsDrawTheirDecision()
    {
        KitFixture kit;
        // Given an engine, the brand preset draws that engine's mark; on its own it draws a
        // person.
        AccountAvatar brandWithEngine(AvatarPreset::brand, 40, true, u"codex"_qs);
        QCOMPARE(brandWithEngine.drawing().kind, AvatarDrawing::Kind::engine);
        AccountAvatar brandAlone(AvatarPreset::brand, 40);
        QCOMPARE(brandAlone.drawing().kind, AvatarDrawing::Kind::person);
        // Every preset has its picture.
        for (AvatarPreset preset : avatarpreset::allCases)
            if (preset != AvatarPreset::brand)
                QVERIFY2(KitImages::resources().exists(avatarpreset::asset(preset)),
                         qPrintable(avatarpreset::asset(preset)));
        // Every brand needs its mark, its application icon and its menu icon among the resources.
        for (Brand brand : brand::allCases) {
            QVERIFY(KitImages::resources().exists(brand::markImage(brand)));
            QVERIFY(KitImages::resources().exists(brand::applicationIconResource(brand)));
            QVERIFY(KitImages::resources().exists(brand::menuIcon(brand)));
        }
    }
};

} // namespace testcontrols

// A full application object is needed, because these tests build widgets and use the clipboard.
QTEST_MAIN(testcontrols::TestControls)
#include "TestControls.moc"
