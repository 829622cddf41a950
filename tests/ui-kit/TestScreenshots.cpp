// Renders every shared control to PNG files under the build folder's
// "screenshots" folder, in each appearance, so their look can be checked by eye.
#include "KitFixture.h"
#include "model/HostError.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Counts.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/RelayPickerPanel.h"
#include "ui-kit/RelaySheet.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Toasts.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace {
QString folder()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../screenshots");
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

void save(QWidget *widget, const QString &name)
{
    widget->adjustSize();
    widget->show();
    QCoreApplication::processEvents();
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(folder() + u'/' + name + QStringLiteral(".png")));
}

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

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(fonts::ruzozEdur(RuzozEdur::Kind::section));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::shared().color(&Ink::muted));
    label->setPalette(palette);
    return label;
}

Account apiAccount()
{
    return Account::fromJson(JsonReader::parse(
        R"({"id":"k","label":"Kimi 工作账号","configDir":"/c","demo":false,"signedIn":true,)"
        R"("api":{"service":"x","preset":"kimi","presetName":"Kimi","standard":"openai","models":[]}})"));
}
} // namespace

class TestScreenshots : public QObject
{
    Q_OBJECT

private slots:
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
    void gallery()
    {
        QFETCH(QString, appearance);
        QFETCH(QString, language);
        KitFixture kit;
        kit.env.defaults().set(u"relay.appearance"_qs, appearance);
        kit.env.localization().setLanguage(*relaylanguage::fromRawValue(language));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        RelayPage page;
        page.setFixedWidth(640);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(24, 20, 24, 24);
        column->setSpacing(12);

        column->addWidget(heading(u"Buttons"_qs, &page));
        auto *disabled = new RelayButton(L("保存"), RelayButtonRole::primary);
        disabled->setEnabled(false);
        column->addWidget(row(&page, {new RelayButton(L("保存"), RelayButtonRole::primary),
                                      new RelayButton(L("取消"), RelayButtonRole::secondary),
                                      new RelayButton(u"删除会话"_qs, RelayButtonRole::destructive),
                                      new RelayButton(u"永久删除"_qs, RelayButtonRole::danger), disabled}));
        column->addWidget(row(&page, {new RelayButton(u"Compact"_qs, RelayButtonRole::primary, true),
                                      new RelayButton(u"紧凑按钮"_qs, RelayButtonRole::secondary, true),
                                      new RelayButton(u"Remove"_qs, RelayButtonRole::destructive, true),
                                      new RazeduMark(12), new RazeduMark(28)}));
        column->addWidget(new RelayButton(u"展开的按钮"_qs, RelayButtonRole::primary, true, true));

        column->addWidget(heading(u"Chips and menu rows"_qs, &page));
        column->addWidget(row(&page,
                              {new RelayChip(u"全部项目"_qs, u"folder"_qs, true),
                               new RelayChip(u"Filter"_qs, u"magnifyingglass"_qs),
                               new RelayChip(u"没有箭头"_qs, u"globe"_qs, false, false)},
                              6));
        auto *menu = new QWidget(&page);
        auto *menuColumn = new QVBoxLayout(menu);
        menuColumn->setContentsMargins(0, 0, 0, 0);
        menuColumn->setSpacing(1);
        auto *checked = new RelayMenuRow(u"~/Projects/virurevor"_qs, QString(), true);
        checked->setChecked(true);
        menuColumn->addWidget(checked);
        menuColumn->addWidget(new RelayMenuRow(u"浏览主机上的文件夹…"_qs, u"folder"_qs));
        menuColumn->addWidget(new RelayRowButton(u"一行按钮 Row button"_qs));
        column->addWidget(new RelayCard(menu, std::nullopt, 4));

        column->addWidget(heading(u"Fields"_qs, &page));
        auto *group = new RelayGroupBox(&page);
        auto *inner = new QWidget;
        auto *innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(14, 14, 14, 14);
        innerColumn->setSpacing(18);
        innerColumn->addWidget(
            new RelayField(u"主机地址"_qs, new RuzozEdurField(u"http://192.168.1.8:43117"_qs)));
        innerColumn->addWidget(new RelayField(
            u"配对口令"_qs, new RuzozEdurField(u"口令"_qs, u"vantoro-7f3a9c"_qs, true),
            u"在 Mac 的终端里运行配对命令后，口令会显示在这里。很长的说明会自动换行，而不会被截断。"_qs));
        innerColumn->addWidget(new RelayField(
            u"工作文件夹"_qs,
            new RelaySelectLabel(u"/Users/me/Projects/a-very-long-folder-name/that-keeps-going/src"_qs,
                                 u"folder"_qs)));
        innerColumn->addWidget(new RelaySelectLabel(u"选择模型"_qs, std::nullopt, true));
        group->contentLayout()->addWidget(inner);
        column->addWidget(group);

        column->addWidget(heading(u"Notices"_qs, &page));
        column->addWidget(new ErrorLine(u"The network connection was lost."_qs));
        column->addWidget(new ErrorLine(u"数据正在同步"_qs));
        column->addWidget(new ErrorLine(u"文件夹不存在：/tmp/x"_qs));
        column->addWidget(
            row(&page,
                {new StatusPill(u"运行中"_qs, RelayTone::success),
                 new StatusPill(u"失败"_qs, RelayTone::danger, u"xmark"_qs),
                 new StatusPill(u"Warning"_qs, RelayTone::warning), new StatusPill(u"已归档"_qs),
                 new WaitingPill(u"question"_qs), new WaitingPill(u"approval"_qs)},
                6));
        column->addWidget(new RelayBanner(u"正在等待 Mac 响应"_qs, u"已重试 3 次 · 12:04"_qs));
        column->addWidget(
            new RelayBanner(u"同步完成"_qs, std::nullopt, RelayTone::success, u"checkmark.circle"_qs));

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
        auto *brandMark = new RelayBrandMark;
        brandMark->setFixedSize(44, 44);
        column->addWidget(row(&page,
                              {new FloatingCircleLabel(u"arrow.clockwise"_qs), brandMark, new AppearanceMenu,
                               new BrandMenu, new LanguageMenu, new TypefaceMenu, new FontSizeMenu},
                              6));
        save(&page, u"gallery-"_qs + tag);
    }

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
        kit.env.defaults().set(u"relay.appearance"_qs, appearance);
        kit.env.localization().setLanguage(RelayLanguage::chinese);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        // A toast over a screen.
        RelayPage screen;
        screen.setFixedSize(620, 260);
        std::optional<RelayToast> slot = RelayToast{};
        slot->message = u"已归档「重构登录流程」"_qs;
        slot->actionTitle = u"撤销"_qs;
        slot->action = [] {};
        RelayToastHost host(
            &screen, {[&slot] { return slot; }, [&slot](std::optional<RelayToast> t) { slot = t; }}, 40);
        kit.look.setReduceMotion(true);
        host.refresh();
        screen.show();
        QCoreApplication::processEvents();
        QVERIFY(screen.grab().save(folder() + u"/toast-"_qs + tag + u".png"_qs));

        // A sheet.
        RelaySheet sheet(u"新建项目"_qs,
                         u"在主机上创建一个文件夹，并把它加入当前账号的项目列表。副标题很长时会换行显示。"_qs,
                         u"folder"_qs);
        sheet.fields()->addWidget(new RelayField(u"项目名称"_qs, new RuzozEdurField(u"例如 my-app"_qs)));
        sheet.fields()->addWidget(new RelayField(u"位置"_qs,
                                                 new RelaySelectLabel(u"~/Projects"_qs, u"folder"_qs),
                                                 u"项目会建在这个文件夹下。"_qs));
        sheet.addAction(new RelayButton(u"取消"_qs, RelayButtonRole::secondary, true));
        sheet.addAction(new RelayButton(u"创建"_qs, RelayButtonRole::primary, true));
        save(&sheet, u"sheet-"_qs + tag);

        // A picker panel.
        RelayPickerPanel picker(
            u"搜索文件夹"_qs, u"最近"_qs,
            {{u"1"_qs, u"virurevor"_qs, u"/Users/me/Projects/virurevor"_qs},
             {u"2"_qs, u"notes"_qs, u"/Users/me/notes"_qs},
             {u"3"_qs, u"网站重构"_qs, u"/Users/me/work/site"_qs}},
            u"1"_qs, {{QUuid::createUuid(), u"浏览主机上的文件夹…"_qs, u"folder"_qs, [] {}}},
            [](PickerItem) {}, [] {});
        save(&picker, u"picker-"_qs + tag);

        // The avatar picker, with a preset chosen and a failed save shown.
        Account account = apiAccount();
        AvatarPicker avatars(account, AvatarPreset::tanuki,
                             [](AvatarPreset) { throw HostError(u"主机保存失败"_qs, false, 500); });
        avatars.show();
        QTest::mouseClick(avatars.findChild<QWidget *>(u"avatar-panda"_qs), Qt::LeftButton);
        QTest::mouseClick(avatars.findChild<QWidget *>(u"saveAvatar"_qs), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(avatars.grab().save(folder() + u"/avatar-picker-"_qs + tag + u".png"_qs));
        // The end of the sheet, with the error line of the failed save.
        auto *scroll = avatars.findChild<QScrollArea *>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY(avatars.grab().save(folder() + u"/avatar-picker-end-"_qs + tag + u".png"_qs));
    }

    void brandMarks()
    {
        KitFixture kit;
        RelayPage page;
        auto *layout = new QHBoxLayout(&page);
        for (RelayBrand brand : relaybrand::allCases) {
            auto *label = new QLabel(&page);
            label->setPixmap(RelayBrandArtwork::image(brand, 56));
            layout->addWidget(label);
        }
        save(&page, u"brand-marks"_qs);
        RelayPage avatars;
        auto *grid = new QHBoxLayout(&avatars);
        for (AvatarPreset preset : avatarpreset::allCases)
            grid->addWidget(new AccountAvatar(preset, 56, true, u"claude"_qs));
        save(&avatars, u"avatars"_qs);
    }
};

QTEST_MAIN(TestScreenshots)
#include "TestScreenshots.moc"
