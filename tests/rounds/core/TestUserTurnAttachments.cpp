/*
 * Checks the UserTurnAttachments helpers that separate attachments from a user message's text.
 * extract reads the last marker block, turns absolute path lines into file URLs, collects images
 * into a list and leaves other files as link lines in the visible text. readable turns that result
 * back into plain text, and isImage judges a path by its extension.
 */
#include "rounds/core/UserTurnAttachments.h"

#include <QTest>

namespace testuserturnattachments {

using namespace UserTurnAttachments;

class TestUserTurnAttachments : public QObject
{
    Q_OBJECT

private slots:
    // Pins the UTF-8 byte sizes of both markers, so any change to either text fails here.
    void markersHaveTheirByteLengths()
    {
        QCOMPARE(uploadMarker.toUtf8().size(), 65);
        QCOMPARE(leadingMarker.toUtf8().size(), 63);
    }

    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QStringList>("images");
        QTest::newRow("no block, unchanged but trimmed") << u"  hello\n\n"_qs << u"hello"_qs << QStringList{};
        // The image moves to images. The PDF stays as a link line in the visible text, with its
        // space percent-encoded.
        QTest::newRow("image and pdf with a space")
            << u"Look at these"_qs + uploadMarker + u"/h/shot.png\n/h/my report.pdf\n"_qs
            << u"Look at these\n📎 [my report.pdf](file:///h/my%20report.pdf)"_qs
            << QStringList{u"file:///h/shot.png"_qs};
        QTest::newRow("leading marker, image only")
            << leadingMarker + u"/h/a.jpg"_qs << QString() << QStringList{u"file:///h/a.jpg"_qs};
        // The placeholder text disappears when every attachment is an image, but stays when a
        // non-image link remains.
        QTest::newRow("placeholder text with an image disappears")
            << u"请查看附件。"_qs + uploadMarker + u"/h/a.webp"_qs << QString()
            << QStringList{u"file:///h/a.webp"_qs};
        QTest::newRow("placeholder text with a pdf stays")
            << u"请查看附件。"_qs + uploadMarker + u"/h/a.pdf"_qs
            << u"请查看附件。\n📎 [a.pdf](file:///h/a.pdf)"_qs << QStringList{};
        // The quoted line is read as a JSON string first. The decoded "é" is then percent-encoded
        // as its UTF-8 bytes.
        QTest::newRow("JSON string line is decoded")
            << u"x"_qs + uploadMarker + u"\"/h/caf\\u00e9.txt\""_qs
            << u"x\n📎 [café.txt](file:///h/caf%C3%A9.txt)"_qs << QStringList{};
        // The text is quoted but is not valid JSON, so it is kept raw, and the backslash is
        // encoded as %5C in the URL.
        QTest::newRow("quoted but not JSON keeps its backslash")
            << u"x"_qs + uploadMarker + u"\"/h/a\\q.txt\""_qs << u"x\n📎 [a\\q.txt](file:///h/a%5Cq.txt)"_qs
            << QStringList{};
        // Relative paths, blank lines and text that is not a path are all dropped.
        QTest::newRow("relative and junk lines are dropped")
            << u"x"_qs + uploadMarker + u"rel/a.png\n  \nnot a path\n/h/b.gif"_qs << u"x"_qs
            << QStringList{u"file:///h/b.gif"_qs};
        QTest::newRow("same image twice") << u"x"_qs + uploadMarker + u"/h/a.png\n/h/a.png"_qs << u"x"_qs
                                          << QStringList{u"file:///h/a.png"_qs};
        // The earlier block is left in the visible text as written; only the final block is
        // parsed.
        QTest::newRow("only the last block is read")
            << u"x"_qs + uploadMarker + u"/h/a.png"_qs + uploadMarker + u"/h/b.png"_qs
            << u"x\n\n[手机附件：可使用 Read 工具读取以下主机文件]\n/h/a.png"_qs
            << QStringList{u"file:///h/b.png"_qs};
        // Body link lines pointing at images (extension matched case-insensitively) are trimmed
        // and moved to images. Other link lines stay.
        QTest::newRow("image link line in the body moves to images, capitals too")
            << u"before\n  📎 [SHOT.PNG](file:///h/SHOT.PNG)  \n📎 [notes.txt](file:///h/notes.txt)\nafter"_qs
            << u"before\n📎 [notes.txt](file:///h/notes.txt)\nafter"_qs
            << QStringList{u"file:///h/SHOT.PNG"_qs};
        QTest::newRow("link line image counted once with the block")
            << u"📎 [a.png](file:///h/a.png)"_qs + uploadMarker + u"/h/a.png"_qs << QString()
            << QStringList{u"file:///h/a.png"_qs};
    }
    void extract()
    {
        QFETCH(QString, text);
        QFETCH(QString, visible);
        QFETCH(QStringList, images);
        const Extracted got = UserTurnAttachments::extract(text);
        QCOMPARE(got.text, visible);
        QCOMPARE(got.images, images);
    }

    void readable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QString>("expected");
        // Escaped brackets and backslashes in link names are unescaped, and the URL part is
        // dropped.
        QTest::newRow("escaped brackets in a link name")
            << u"see\n📎 [a \\[1\\] \\\\ b.txt](file:///h/x.txt)"_qs << QStringList{}
            << u"see\n📎 a [1] \\ b.txt"_qs;
        QTest::newRow("images after text, escapes removed")
            << u"hi"_qs << QStringList{u"file:///h/my%20pic.png"_qs, u"file:///h/b.gif"_qs}
            << u"hi\n📎 my pic.png\n📎 b.gif"_qs;
        // An invalid percent escape is shown as written rather than decoded.
        QTest::newRow("bad escape kept as written")
            << QString() << QStringList{u"file:///h/100%zz.png"_qs} << u"📎 100%zz.png"_qs;
    }
    void readable()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, images);
        QFETCH(QString, expected);
        QCOMPARE(UserTurnAttachments::readable({text, images}), expected);
    }

    void isImage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::newRow("png") << u"/a/b.png"_qs << true;
        QTest::newRow("HEIC capital") << u"/a/b.HEIC"_qs << true;
        QTest::newRow("escaped name") << u"file:///a/b%20c.jpeg"_qs << true;
        QTest::newRow("pdf") << u"/a/b.pdf"_qs << false;
        QTest::newRow("no extension") << u"/a/png"_qs << false;
        // Only the last path component's extension counts.
        QTest::newRow("dot in folder only") << u"/a.png/b"_qs << false;
    }
    void isImage()
    {
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QCOMPARE(UserTurnAttachments::isImage(path), expected);
    }
};

} // namespace testuserturnattachments

QTEST_GUILESS_MAIN(testuserturnattachments::TestUserTurnAttachments)
#include "TestUserTurnAttachments.moc"
