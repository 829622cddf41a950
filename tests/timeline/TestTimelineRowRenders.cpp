/*
 * Renders timeline rows to PNG files in a light and a dark theme, for people to look at rather
 * than for comparison. Each test fills a Page, a padded column on the paper colour, with one view
 * per ChatTimelineRow made by TimelineRowViews::create from one shared context. save then waits
 * for photos still loading, sizes the column at 720 wide and grabs it into the renders folder.
 * init builds the environment, look, manual clock, shared clock and both caches again for each
 * test, and cleanup drops them in the reverse order.
 */
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "TimelineRowFixtures.h"
#include "platform/Clock.h"
#include "rounds/core/AttachmentPhotos.h"
#include "timeline/TimelineRowViews.h"
#include "timeline/UserAttachmentPhotoView.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace testtimelinerowrenders {

using namespace rowfixtures;
using Kind = ChatTimelineRow::Kind;

namespace {
// Returns the output folder next to the build directory and creates it on every call. The mkpath
// result is not checked, so a folder that cannot be made only shows up as a failed save.
QString renders()
{
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline-rows");
    QDir().mkpath(path);
    return path;
}

// A reading column of rows on the paper, as the timeline lays them out.
class Page final
{
public:
    // autoFillBackground is needed for the Window colour to be painted, so the grab shows the
    // paper instead of a transparent background. The 24-point margins and 12-point spacing are the
    // column's own padding.
    Page(const Look &look, TimelineRowContextPtr context) : m_context(std::move(context))
    {
        m_page.setAutoFillBackground(true);
        QPalette palette = m_page.palette();
        palette.setColor(QPalette::Window, look.color(&Ink::paper));
        m_page.setPalette(palette);
        m_layout = new QVBoxLayout(&m_page);
        m_layout->setContentsMargins(24, 24, 24, 24);
        m_layout->setSpacing(12);
    }
    TimelineRowView *add(const ChatTimelineRow &row)
    {
        // Every view is parented to m_page and dies with it, and all rows share the one context.
        TimelineRowView *view = TimelineRowViews::create(row, m_context, &m_page);
        m_layout->addWidget(view);
        return view;
    }
    // Lays out at the column's width, lets photos finish, and saves.
    bool save(const QString &name)
    {
        // Only photos still in the loading look are waited for, each with QSignalSpy's default
        // timeout. A photo that never emits loaded makes save return false, and the caller's
        // QVERIFY fails before anything is written.
        for (UserAttachmentPhotoView *photo : m_page.findChildren<UserAttachmentPhotoView *>()) {
            if (photo->look() == AttachmentPhotos::Look::loading) {
                QSignalSpy loaded(photo, &UserAttachmentPhotoView::loaded);
                if (!loaded.wait())
                    return false;
            }
        }
        // The height is measured twice. The second resize runs after show, so a height that
        // changes once the widgets are shown is used for the grab instead of the one measured
        // while they were hidden.
        const int width = 720;
        m_page.resize(width, m_layout->totalHeightForWidth(width));
        m_page.show();
        m_page.resize(width, m_layout->totalHeightForWidth(width));
        // Returns whether the grabbed pixmap could be written. The name gets no extension check,
        // so it must carry its own ".png".
        return m_page.grab().save(renders() + u'/' + name);
    }

private:
    // Declared before m_page, so it is destroyed after the page and its row views.
    TimelineRowContextPtr m_context;
    // Owns the layout and every added view.
    QWidget m_page;
    QVBoxLayout *m_layout;
};
} // namespace

class TestTimelineRowRenders final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    // All fixtures are held by unique_ptr so that init and cleanup can rebuild them for each test
    // and data row.
    std::unique_ptr<SharedLook> m_look;
    std::unique_ptr<ManualClock> m_clock;
    // Built over *m_clock, so cleanup resets it before the clock it refers to.
    std::unique_ptr<SharedClock> m_sharedClock;
    std::unique_ptr<AttachmentPhotoCache> m_photos;
    std::unique_ptr<AttachmentImageCache> m_images;

    // Each call makes a fresh context at scale 1.0 with standard reading size and a display scale
    // of 1. toggleRound does nothing because the render tests never press a round button.
    TimelineRowContextPtr context()
    {
        auto made = std::make_shared<TimelineRowContext>();
        made->sizes = TimelineListPlan::sizes(1.0, ReadingSize::standard);
        made->photoCache = m_photos.get();
        made->imageCache = m_images.get();
        made->displayScale = 1;
        made->toggleRound = [](const QString &) {};
        return made;
    }

private slots:
    void init()
    {
        m_environment = std::make_unique<TestEnvironment>(Language::chinese);
        m_look = std::make_unique<SharedLook>();
        // The manual clock starts at the current time and only moves when told to. A timestamp set
        // to now() therefore stays zero seconds old for the whole render.
        m_clock = std::make_unique<ManualClock>(QDateTime::currentDateTimeUtc());
        m_sharedClock = std::make_unique<SharedClock>(*m_clock);
        m_photos = std::make_unique<AttachmentPhotoCache>();
        m_images = std::make_unique<AttachmentImageCache>();
    }
    void cleanup()
    {
        m_images.reset();
        m_photos.reset();
        m_sharedClock.reset();
        m_clock.reset();
        m_look.reset();
        m_environment.reset();
    }

    void userBubbles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void userBubbles()
    {
        QFETCH(bool, dark);
        m_look->theme.setDark(dark);
        // Photo bytes are stored by target beforehand, so the bubbles find them in the cache: a
        // 640×420 landscape and a 300×420 portrait in two colours. The escaped "missing file"
        // target gets no bytes.
        m_photos->storeTarget(u"file:///h/uploads/sunset.png"_qs, pngBytes(640, 420));
        m_photos->storeTarget(u"file:///h/uploads/portrait.png"_qs,
                              pngBytes(300, 420, QColor(0x2f, 0x8f, 0x6f), QColor(0xd0, 0xe0, 0x70)));
        Page page(m_look->look, context());
        // The divider is dated one hour before the clock's now.
        page.add(row(u"divider"_qs, Kind::timeDivider,
                     ChatTimelineRow::TimeDivider{m_clock->now().addSecs(-3600)}));

        // The bubbles cover plain text, three photos, a sent turn timed at now, a held
        // interjection, a failed shell command, and a delivered turn made of a photo alone.
        PreparedUserTurn plain = userTurn(u"u1"_qs, u"帮我看看登录页为什么在 Safari 上会白屏？"_qs);
        page.add(userRow(plain));

        PreparedUserTurn photos = userTurn(u"u2"_qs, u"这两张截图是出错时的样子。"_qs);
        photos.images = {u"file:///h/uploads/sunset.png"_qs, u"file:///h/uploads/portrait.png"_qs,
                         u"file:///h/uploads/missing%20file.png"_qs};
        page.add(userRow(photos));

        PreparedUserTurn waiting = userTurn(u"u3"_qs, u"先别改数据库结构。"_qs);
        waiting.turn.delivery = u"sent"_qs;
        waiting.timestampDate = m_clock->now();
        page.add(userRow(waiting));

        PreparedUserTurn held = userTurn(u"u4"_qs, u"顺便把测试也补上。"_qs);
        held.turn.delivery = u"held"_qs;
        held.turn.interjected = true;
        page.add(userRow(held));

        PreparedUserTurn failed = userTurn(u"u5"_qs, u"npm test -- --watch=false"_qs);
        failed.isBash = true;
        failed.turn.delivery = u"failed"_qs;
        page.add(userRow(failed));

        // The null text with one image gives a bubble that holds only a photo.
        PreparedUserTurn delivered = userTurn(u"u6"_qs, QString());
        delivered.images = {u"file:///h/uploads/sunset.png"_qs};
        delivered.turn.delivery = u"delivered"_qs;
        page.add(userRow(delivered));
        QVERIFY(page.save(QStringLiteral("user-bubbles-%1.png").arg(dark ? "dark" : "light")));
    }

    // Reuses the light and dark columns of userBubbles.
    void replyWithCodeAndTable_data() { userBubbles_data(); }
    void replyWithCodeAndTable()
    {
        QFETCH(bool, dark);
        m_look->theme.setDark(dark);
        Page page(m_look->look, context());
        page.add(row(u"header"_qs, Kind::roundHeader, ChatTimelineRow::RoundHeader{4}));
        page.add(userRow(userTurn(u"u1"_qs, u"列出改动的文件，并给出修复代码。"_qs)));
        Transcript::Turn reply;
        reply.id = u"a1"_qs;
        reply.role = u"assistant"_qs;
        // The true flag is the one authorLine checks as showsAuthor, so the author name is drawn.
        page.add(row(u"author"_qs, Kind::assistantAuthor,
                     ChatTimelineRow::AssistantAuthor{{{reply}, 0}, u"demo"_qs, true}));
        // One Markdown reply holds prose, a fenced code block and a four-column table. The same
        // text goes to the prose, code, table and footer rows of turn a1.
        const QString text =
            u"登录页白屏是因为 **Safari** 不支持正则里的后行断言，脚本在解析时就失败了。\n\n"
            "```typescript\nconst pattern = /(?:^|\\s)@(\\w+)/g;\nexport function mentions(text: string) {\n"
            "  return [...text.matchAll(pattern)].map((m) => m[1]);\n}\n```\n\n"
            "| 文件 | 改动 | 行数 | 说明 |\n|---|---|---|---|\n"
            "| src/mentions.ts | 修改 | +4 −2 | 去掉后行断言，改用非捕获分组 |\n"
            "| src/login.tsx | 修改 | +1 −1 | 延迟加载提及模块 |\n"
            "| tests/mentions.test.ts | 新增 | +28 | 覆盖行首、空格后和邮件地址三种情况 |\n\n"
            "改完后在 Safari 16 上验证通过。"_qs;
        page.add(proseRow(u"a1"_qs, text));
        page.add(codeRow(u"a1"_qs, text, u"typescript"_qs));
        page.add(tableRow(u"a1"_qs, text));
        page.add(footerRow(u"a1"_qs, text, u"用时 1 分 12 秒"_qs));
        page.add(row(u"collapsed"_qs, Kind::collapsedRound,
                     ChatTimelineRow::CollapsedRound{3, u"修复 Safari 白屏"_qs}));
        Transcript::Turn notice;
        notice.id = u"n1"_qs;
        notice.text = u"已切换到 demo-large 模型"_qs;
        page.add(row(u"notice"_qs, Kind::noticeMessage, ChatTimelineRow::NoticeMessage{{{notice}, 0}}));
        // The truncated notice carries no payload and a nullopt final argument.
        page.add(row(u"truncated"_qs, Kind::truncatedNotice, std::monostate{}, std::nullopt));
        QVERIFY(page.save(QStringLiteral("reply-code-table-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testtimelinerowrenders

// The .moc include is required because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(testtimelinerowrenders::TestTimelineRowRenders)
#include "TestTimelineRowRenders.moc"
