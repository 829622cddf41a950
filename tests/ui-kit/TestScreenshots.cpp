// Renders every shared control to PNG files under the build folder's
// "screenshots" folder, in each appearance, so their look can be checked by eye.
#include "KitFixture.h"
#include "PictureChecks.h"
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
#include "ui-kit/KitSheet.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/PickerPanel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Toasts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace testscreenshots {

namespace {
// Resolves the shared output folder next to the test build folder, creating it on every call, and
// returns it absolute so the ".." part is resolved in the file names.
QString folder()
{
    // QT_TESTCASE_BUILDDIR is a string literal, so it joins with the suffix at compile time.
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

// Saves the picture for a person to look at and returns it for the test to
// check what it shows.
QImage save(QWidget *widget, const QString &name)
{
    // Sizing, showing and then handling pending events lets layouts settle before the grab;
    // without this the picture could catch the widget at its unlaid size.
    widget->adjustSize();
    widget->show();
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    // A failed save stops the whole run with qFatal, not just the current data row.
    if (picture.isNull() || !picture.save(folder() + u'/' + name + QStringLiteral(".png")))
        qFatal("could not save the picture %s", qPrintable(name));
    // The returned image is measured in the widget's own units; the gallery checks its width
    // against the page's fixed 640.
    return picturechecks::logical(picture);
}

// The holder has no margins, and the stretch added after the widgets keeps them packed at the left
// at their own widths. Spacing is 10 unless given; the chip and pill rows pass 6.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, int spacing = 10)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return holder;
}

// A section caption drawn in the section font, its text in the muted ink of the shared Look, so
// headings follow the appearance being shot.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(fonts::textRoleFont(TextRole::Kind::section));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::shared().color(&Ink::muted));
    label->setPalette(palette);
    return label;
}

// An account parsed from JSON that is signed in and carries an "api" block, with a label mixing
// Latin and Chinese letters; the avatar picker below is built from it.
Account apiAccount()
{
    return Account::fromJson(JsonReader::parse(
        R"({"id":"k","label":"Kimi 工作账号","configDir":"/c","demo":false,"signedIn":true,)"
        R"("api":{"service":"x","preset":"kimi","presetName":"Kimi","standard":"openai","models":[]}})"));
}
} // namespace

// Gallery rows cover appearances and languages; overlays cover appearances only, always in
// Chinese; brandMarks runs once.
class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Each row's tag names its files, so the "dark-zh-Hant" row writes "gallery-dark-zh-Hant.png".
    void gallery_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<QString>("language");
        QTest::newRow("system") << u"system"_qs << u"zh-Hans"_qs;
        QTest::newRow("light") << u"light"_qs << u"zh-Hans"_qs;
        QTest::newRow("warm") << u"warm"_qs << u"zh-Hans"_qs;
        QTest::newRow("dark") << u"dark"_qs << u"zh-Hans"_qs;
        QTest::newRow("light-en") << u"light"_qs << u"en"_qs;
        QTest::newRow("dark-zh-Hant") << u"dark"_qs << u"zh-Hant"_qs;
    }
    // Appearance and language are set on the fixture before any widget is built, so every control
    // below is made under that row's settings.
    void gallery()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, language);
        KitFixture kit;
        kit.env.defaults().set(u"app.appearance"_qs, appearance);
        kit.env.localization().setLanguage(*language::fromRawValue(language));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        KitPage page;
        // The fixed 640 width is what the width check after the grab expects.
        page.setFixedWidth(640);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 20, 24, 24);
        column->setSpacing(12);

        column->addWidget(heading(u"Buttons"_qs, &page));
        // The disabled, primary, secondary, destructive and danger buttons are kept by name
        // because the checks after the grab look them up on the page.
        auto *disabled = new KitButton(L("保存"), ButtonRole::primary);
        disabled->setEnabled(false);
        auto *primary = new KitButton(L("保存"), ButtonRole::primary);
        auto *secondary = new KitButton(L("取消"), ButtonRole::secondary);
        auto *destructive = new KitButton(u"删除会话"_qs, ButtonRole::destructive);
        auto *danger = new KitButton(u"永久删除"_qs, ButtonRole::danger);
        column->addWidget(row(&page, {primary, secondary, destructive, danger, disabled}));
        column->addWidget(row(&page, {new KitButton(u"Compact"_qs, ButtonRole::primary, true),
                                      new KitButton(u"紧凑按钮"_qs, ButtonRole::secondary, true),
                                      new KitButton(u"Remove"_qs, ButtonRole::destructive, true),
                                      new ProductMark(12), new ProductMark(28)}));
        column->addWidget(new KitButton(u"展开的按钮"_qs, ButtonRole::primary, true, true));

        column->addWidget(heading(u"Chips and menu rows"_qs, &page));
        column->addWidget(
            row(&page,
                {new Chip(u"全部项目"_qs, u"folder"_qs, true), new Chip(u"Filter"_qs, u"magnifyingglass"_qs),
                 new Chip(u"没有箭头"_qs, u"globe"_qs, false, false)},
                6));
        // The menu rows stack with one point between them inside a card, so the gaps show as thin
        // lines of the card behind.
        auto *menu = new QWidget(&page);
        auto *menuColumn = new QVBoxLayout(menu);
        menuColumn->setContentsMargins(0, 0, 0, 0);
        menuColumn->setSpacing(1);
        auto *checked = new MenuRow(u"~/Projects/virurevor"_qs, QString(), true);
        checked->setChecked(true);
        menuColumn->addWidget(checked);
        menuColumn->addWidget(new MenuRow(u"浏览主机上的文件夹…"_qs, u"folder"_qs));
        menuColumn->addWidget(new KitRowButton(u"一行按钮 Row button"_qs));
        column->addWidget(new KitCard(menu, std::nullopt, 4));

        column->addWidget(heading(u"Fields"_qs, &page));
        // The inner widget is made without a parent and is taken in by the group when added to its
        // content layout.
        auto *group = new GroupBox(&page);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(14, 14, 14, 14);
        innerColumn->setSpacing(18);
        innerColumn->addWidget(
            new KitField(u"主机地址"_qs, new TextRoleField(u"http://192.168.1.8:43117"_qs)));
        innerColumn->addWidget(new KitField(
            u"配对口令"_qs, new TextRoleField(u"口令"_qs, u"vantoro-7f3a9c"_qs, true),
            u"在 Mac 的终端里运行配对命令后，口令会显示在这里。很长的说明会自动换行，而不会被截断。"_qs));
        innerColumn->addWidget(new KitField(
            u"工作文件夹"_qs,
            new SelectLabel(u"/Users/me/Projects/a-very-long-folder-name/that-keeps-going/src"_qs,
                            u"folder"_qs)));
        innerColumn->addWidget(new SelectLabel(u"选择模型"_qs, std::nullopt, true));
        group->contentLayout()->addWidget(inner);
        column->addWidget(group);

        column->addWidget(heading(u"Notices"_qs, &page));
        // The error line is kept to check its fill and its words' colour after the grab; the next
        // two show Chinese messages through the same wording.
        auto *error = new ErrorLine(u"The network connection was lost."_qs, FriendlyError::wording());
        column->addWidget(error);
        column->addWidget(new ErrorLine(u"数据正在同步"_qs, FriendlyError::wording()));
        column->addWidget(new ErrorLine(u"文件夹不存在：/tmp/x"_qs, FriendlyError::wording()));
        column->addWidget(row(&page,
                              {new StatusPill(u"运行中"_qs, Tone::success),
                               new StatusPill(u"失败"_qs, Tone::danger, u"xmark"_qs),
                               new StatusPill(u"Warning"_qs, Tone::warning), new StatusPill(u"已归档"_qs),
                               new WaitingPill(u"question"_qs), new WaitingPill(u"approval"_qs)},
                              6));
        column->addWidget(new Banner(u"正在等待 Mac 响应"_qs, u"已重试 3 次 · 12:04"_qs));
        column->addWidget(new Banner(u"同步完成"_qs, std::nullopt, Tone::success, u"checkmark.circle"_qs));

        column->addWidget(heading(u"Counts, avatars and marks"_qs, &page));
        column->addWidget(row(
            &page, {new LiveCount(1284), new ChangeCounts(128, 4), new ChangeCounts(0, 0),
                    new AccountAvatar(AvatarPreset::panda, 40), new AccountAvatar(AvatarPreset::volt, 40),
                    new AccountAvatar(AvatarPreset::slime, 40), new AccountAvatar(AvatarPreset::kitsune, 40),
                    new AccountAvatar(AvatarPreset::brand, 40, true, u"codex"_qs),
                    new AccountAvatar(std::nullopt, 40, true, std::nullopt, AvatarMark::stack()),
                    new AccountAvatar(std::nullopt, 40, true, std::nullopt,
                                      AvatarMark::vendor(u"kimi"_qs, u"Kimi"_qs)),
                    new AccountAvatar(std::nullopt, 40)}));
        auto *brandMark = new BrandMark;
        brandMark->setFixedSize(44, 44);
        // Nothing is chosen here, so no edit reaches the recorder.
        const LookMenu::RecordEdit unrecorded = [](const QString &, const QString &) {};
        column->addWidget(
            row(&page,
                {new FloatingCircleLabel(u"arrow.clockwise"_qs), brandMark, new AppearanceMenu(unrecorded),
                 new BrandMenu(unrecorded), new LanguageMenu(unrecorded), new TypefaceMenu(unrecorded),
                 new FontSizeMenu(unrecorded)},
                6));
        // The page is written as "gallery-" plus the row's tag.
        const QImage picture = save(&page, u"gallery-"_qs + tag);

        // The page is as wide as it was made, on the paper; each button
        // whole in its row, filled and lettered as its role says.
        using namespace picturechecks;
        const Look &ink = kit.look;
        // The width must be exactly the fixed width, and the whole image must match the page's
        // size after adjustSize.
        QCOMPARE(picture.width(), 640);
        PICTURE_CHECK(size(picture, page.size()));
        // Point (4, 4) lies inside the page's 24 by 20 margin, so only the page's own paper can
        // show there.
        PICTURE_CHECK(colourAt(picture, QPoint(4, 4), ink.color(&Ink::paper)));
        // Each of the five buttons must be shown whole on the page; the button's own text names it
        // when a check fails.
        for (QWidget *button :
             std::initializer_list<QWidget *>{primary, secondary, destructive, danger, disabled})
            PICTURE_CHECK(shownInside(page, button, qobject_cast<KitButton *>(button)->text()));
        // Samples the fill five points in from the button's left edge at its vertical centre: a
        // button placed at 24..120 by 40..72 is sampled at (29, 56), clear of the rounded corners
        // and before the label starts.
        const auto fillOf = [&page](QWidget *button) {
            const QRect place = placeIn(page, *button);
            return QPoint(place.left() + 5, place.center().y());
        };
        // The primary button is filled in the text ink, so its label must be drawn in paper ink.
        PICTURE_CHECK(colourAt(picture, fillOf(primary), ink.color(&Ink::text)));
        // Labels are looked for inside the rounded fill, clear of the
        // corners where the page shows.
        const auto label = [&page](QWidget *button) {
            // Shrinking by 12 at the sides and 4 above and below: a button at 24..120 by 40..72 is
            // searched only within 36..108 by 44..68.
            return placeIn(page, *button).adjusted(12, 4, -12, -4);
        };
        PICTURE_CHECK(inkWithin(picture, label(primary), ink.color(&Ink::paper)));
        PICTURE_CHECK(colourAt(picture, fillOf(secondary), ink.color(&Ink::paper)));
        PICTURE_CHECK(
            inkOf(picture, page, secondary, ink.color(&Ink::text), u"the secondary button's label"_qs));
        PICTURE_CHECK(
            inkOf(picture, page, destructive, ink.color(&Ink::danger), u"the destructive button"_qs));
        PICTURE_CHECK(colourAt(picture, fillOf(danger), ink.color(&Ink::danger)));
        PICTURE_CHECK(inkWithin(picture, label(danger), ink.color(&Ink::paper)));
        PICTURE_CHECK(shownInside(page, error, u"the error line"_qs));
        // The error line is a card of the surface ink, its words in the text
        // ink a little faded.
        PICTURE_CHECK(colourAt(picture, fillOf(error), ink.color(&Ink::surface)));
        // The expected ink is the text colour at 86% alpha laid over the surface, which is the
        // colour such faded words show on the card.
        QColor words = ink.color(&Ink::text);
        words.setAlphaF(0.86f);
        PICTURE_CHECK(
            inkOf(picture, page, error, laidOn(words, ink.color(&Ink::surface)), u"the error line"_qs));
    }

    // The language is fixed to Chinese in overlays, so only the appearance varies here.
    void overlays_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_qs;
        QTest::newRow("warm") << u"warm"_qs;
        QTest::newRow("dark") << u"dark"_qs;
        QTest::newRow("system") << u"system"_qs;
    }
    void overlays()
    {
        QFETCH(QString, appearance);
        KitFixture kit;
        kit.env.defaults().set(u"app.appearance"_qs, appearance);
        kit.env.localization().setLanguage(Language::chinese);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        // A toast over a screen.
        KitPage screen;
        screen.setFixedSize(620, 260);
        // The toast lives in this optional; the host reads and replaces it through the two
        // lambdas, which hold it by reference, so it is declared before the host and outlives it.
        std::optional<KitToast> slot = KitToast{};
        slot->message = u"已归档「重构登录流程」"_qs;
        slot->actionTitle = u"撤销"_qs;
        slot->action = [] {};
        ToastHost host(&screen, {[&slot] { return slot; }, [&slot](std::optional<KitToast> t) { slot = t; }},
                       40);
        // Reduced motion is turned on before refresh, so the toast is shown under that setting
        // when the screen is grabbed.
        kit.look.setReduceMotion(true);
        host.refresh();
        screen.show();
        QCoreApplication::processEvents();
        const QPixmap toastPicture = screen.grab();
        // The screen has a fixed size, so it is grabbed directly and a failed save fails only this
        // row.
        QVERIFY(toastPicture.save(folder() + u"/toast-"_qs + tag + u".png"_qs));
        using namespace picturechecks;
        const Look &ink = kit.look;
        const QImage toasted = logical(toastPicture);
        PICTURE_CHECK(size(toasted, QSize(620, 260)));
        PICTURE_CHECK(colourAt(toasted, QPoint(4, 4), ink.color(&Ink::paper)));
        auto *toast = shownChild(screen, u"toast"_qs);
        PICTURE_CHECK(shownInside(screen, toast, u"the toast"_qs));
        // Above the bottom, clear of the screen's edges.
        QVERIFY(placeIn(screen, *toast).bottom() < screen.height() - 20);
        PICTURE_CHECK(
            shownInside(screen, shownChild(screen, u"toastMessage"_qs), u"the toast's message"_qs));

        // A sheet.
        KitSheet sheet(u"新建项目"_qs,
                       u"在主机上创建一个文件夹，并把它加入当前账号的项目列表。副标题很长时会换行显示。"_qs,
                       u"folder"_qs);
        sheet.fields()->addWidget(new KitField(u"项目名称"_qs, new TextRoleField(u"例如 my-app"_qs)));
        sheet.fields()->addWidget(new KitField(u"位置"_qs, new SelectLabel(u"~/Projects"_qs, u"folder"_qs),
                                               u"项目会建在这个文件夹下。"_qs));
        sheet.addAction(new KitButton(u"取消"_qs, ButtonRole::secondary, true));
        sheet.addAction(new KitButton(u"创建"_qs, ButtonRole::primary, true));
        const QImage sheetPicture = save(&sheet, u"sheet-"_qs + tag);
        // Two points down at the middle of the sheet's width only the sheet's paper can show.
        PICTURE_CHECK(colourAt(sheetPicture, QPoint(sheet.width() / 2, 2), ink.color(&Ink::paper)));
        for (QWidget *field : sheet.findChildren<KitField *>())
            PICTURE_CHECK(shownInside(sheet, field, u"a field"_qs));
        for (KitButton *button : sheet.findChildren<KitButton *>())
            PICTURE_CHECK(shownInside(sheet, button, button->text()));
        // findChildren searches all descendants, so the count of two means the sheet shows no
        // KitButton besides the two added actions.
        QCOMPARE(sheet.findChildren<KitButton *>().size(), 2);

        // A picker panel.
        PickerPanel picker(
            u"搜索文件夹"_qs, u"最近"_qs,
            {{u"1"_qs, u"virurevor"_qs, u"/Users/me/Projects/virurevor"_qs},
             {u"2"_qs, u"notes"_qs, u"/Users/me/notes"_qs},
             {u"3"_qs, u"网站重构"_qs, u"/Users/me/work/site"_qs}},
            u"1"_qs, {{QUuid::createUuid(), u"浏览主机上的文件夹…"_qs, u"folder"_qs, [] {}}},
            [](PickerItem) {}, [] {});
        const QImage pickerPicture = save(&picker, u"picker-"_qs + tag);
        PICTURE_CHECK(size(pickerPicture, picker.size()));
        PICTURE_CHECK(shownInside(picker, shownChild(picker, u"pickerSearch"_qs), u"the search field"_qs));
        PICTURE_CHECK(shownInside(picker, shownChild(picker, u"pickerList"_qs), u"the list"_qs));

        // The avatar picker, with a preset chosen and a failed save shown.
        Account account = apiAccount();
        // The save callback always throws a HostError, so pressing save after choosing panda over
        // the starting tanuki always takes the failure path.
        AvatarPicker avatars(
            account, AvatarPreset::tanuki,
            [](AvatarPreset) { throw HostError(u"主机保存失败"_qs, false, 500); }, FriendlyError::wording());
        avatars.show();
        QTest::mouseClick(avatars.findChild<QWidget *>(u"avatar-panda"_qs), Qt::LeftButton);
        QTest::mouseClick(avatars.findChild<QWidget *>(u"saveAvatar"_qs), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(avatars.grab().save(folder() + u"/avatar-picker-"_qs + tag + u".png"_qs));
        // The end of the sheet, with the error line of the failed save.
        auto *scroll = avatars.findChild<QScrollArea *>();
        // Scrolling to the maximum brings the end of the sheet into view, where the failed save's
        // error line sits.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(avatars.grab().save(folder() + u"/avatar-picker-end-"_qs + tag + u".png"_qs));
    }

    // One page shows each Brand's artwork at 56, another each avatar preset at 56 with the same
    // brand name passed to all.
    void brandMarks()
    {
        KitFixture kit;
        KitPage page;
        auto *layout = new QHBoxLayout(&page);
        for (Brand brand : brand::allCases) {
            auto *label = new QLabel(&page);
            label->setPixmap(BrandArtwork::image(brand, 56));
            layout->addWidget(label);
        }
        save(&page, u"brand-marks"_qs);
        // Despite its name the layout is a single horizontal row.
        KitPage avatars;
        auto *grid = new QHBoxLayout(&avatars);
        for (AvatarPreset preset : avatarpreset::allCases)
            grid->addWidget(new AccountAvatar(preset, 56, true, u"claude"_qs));
        save(&avatars, u"avatars"_qs);
    }
};

} // namespace testscreenshots

// QTEST_MAIN supplies main, which creates the application and runs each private slot; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(testscreenshots::TestScreenshots)
#include "TestScreenshots.moc"
