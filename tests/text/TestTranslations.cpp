#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace testtranslations {

namespace {
QString sourceDir()
{
    return qEnvironmentVariable("VR_SOURCE_DIR");
}

// The keys of one language: "<code>.json" and every "<code>.<part>.json".
QHash<QString, QString> table(const QString &code)
{
    QHash<QString, QString> merged;
    const QDir dir(sourceDir() + QStringLiteral("/resources/i18n"));
    QStringList files = dir.entryList({code + QStringLiteral(".*.json")}, QDir::Files);
    files.prepend(code + QStringLiteral(".json"));
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError)
            qWarning("%s: %s", qPrintable(name), qPrintable(error.errorString()));
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            merged.insert(it.key(), it.value().toString());
    }
    return merged;
}

QString unescape(const QString &literal)
{
    QString out;
    for (int i = 0; i < literal.size(); ++i) {
        if (literal.at(i) == u'\\' && i + 1 < literal.size()) {
            const QChar next = literal.at(++i);
            out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            out += literal.at(i);
        }
    }
    return out;
}

// Every text passed as a literal to L("...") in the files under `folder`,
// with the file that uses it; comment lines are skipped. Adjacent literals
// (a long text the formatter wrapped) count as the one text they make. A
// text given a context, L("...", TextContext("where")), counts as the
// entry "where|..." it is looked up by first.
QHash<QString, QString> usedTexts(const QString &folder)
{
    static const QRegularExpression call(
        QStringLiteral("(?<![A-Za-z0-9_])L\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)"
                       "(?:,\\s*TextContext\\(\\s*\"([^\"\\\\]*)\"\\s*\\))?"));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QHash<QString, QString> texts;
    QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (QString &line : lines)
            if (line.trimmed().startsWith(QStringLiteral("//")) || line.trimmed().startsWith(u'*'))
                line.clear();
        auto matches = call.globalMatch(lines.join(u'\n'));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            QString text;
            auto parts = literal.globalMatch(match.captured(1));
            while (parts.hasNext())
                text += unescape(parts.next().captured(1));
            if (match.hasCaptured(2))
                text = match.captured(2) + u'|' + text;
            texts.insert(text, QDir(sourceDir()).relativeFilePath(path));
        }
    }
    return texts;
}

QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{[0-9]+\\}"));
    QSet<QString> found;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured());
    return found;
}
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!sourceDir().isEmpty(), "VR_SOURCE_DIR is not set"); }

    // The scan below finds what the entry check relies on: wrapped texts as
    // one, a text with a context under its contextual key, values after a
    // text left out, and commented-out calls skipped.
    void scanReadsEveryFormOfCall()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("Sample.cpp")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(
            auto a = L("你好");
            auto b = L("很长的"
                       "一句话");
            auto c = L("提交", TextContext("github.write"));
            auto d = L("提交");
            auto e = L("共 {0} 项", count);
            // auto f = L("注释里的");
        )");
        file.close();
        const QHash<QString, QString> used = usedTexts(folder.path());
        QStringList keys = used.keys();
        keys.sort();
        QStringList expected{QStringLiteral("github.write|提交"), QStringLiteral("你好"),
                             QStringLiteral("共 {0} 项"), QStringLiteral("很长的一句话"),
                             QStringLiteral("提交")};
        expected.sort();
        QCOMPARE(keys, expected);
    }

    // Simplified Chinese is the source itself; every other shipped table
    // that falls back to it must hold every text, or one window mixes two
    // languages (traditional Chinese beside simplified, English beside Chinese).
    void everyTextHasAnEntry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("traditional Chinese") << QStringLiteral("zh-Hant");
    }
    void everyTextHasAnEntry()
    {
        QFETCH(QString, code);
        const QHash<QString, QString> entries = table(code);
        const QHash<QString, QString> used = usedTexts(sourceDir() + QStringLiteral("/src"));
        QVERIFY(used.size() > 50);
        QStringList missing;
        for (auto it = used.begin(); it != used.end(); ++it)
            if (!entries.contains(it.key()))
                missing << it.value() + QStringLiteral(": ") + it.key();
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\n") + missing.join(u'\n')));
    }

    // A traditional Chinese entry of an English-table text is there too: texts
    // that reach L() at run time (host refusals, titles of other tables) are
    // listed in the English tables only.
    void traditionalChineseCoversTheEnglishTables()
    {
        const QHash<QString, QString> english = table(QStringLiteral("en"));
        const QHash<QString, QString> traditional = table(QStringLiteral("zh-Hant"));
        QStringList missing;
        for (auto it = english.begin(); it != english.end(); ++it)
            if (!traditional.contains(it.key()))
                missing << it.key();
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\n") + missing.join(u'\n')));
    }

    // The traditional wording keeps no character that only simplified
    // Chinese writes (common ones; each a converter can leave behind).
    void traditionalChineseHasNoSimplifiedCharacters()
    {
        static const QString simplifiedOnly =
            QStringLiteral("这们个来时为会对说还过进发设项开关让长话请认证码网络线图显书选择标签记录账号务机"
                           "连处间当题无从体头数门问复删编辑输页");
        const QHash<QString, QString> traditional = table(QStringLiteral("zh-Hant"));
        QStringList mixed;
        for (auto it = traditional.begin(); it != traditional.end(); ++it)
            if (std::any_of(it.value().begin(), it.value().end(),
                            [](QChar c) { return simplifiedOnly.contains(c); }))
                mixed << it.key() + QStringLiteral(" -> ") + it.value();
        mixed.sort();
        QVERIFY2(mixed.isEmpty(), qPrintable(QStringLiteral("\n") + mixed.join(u'\n')));
    }

    void translationsKeepTheirPlaceholders()
    {
        for (const QString &code : {QStringLiteral("en"), QStringLiteral("zh-Hant")}) {
            const QHash<QString, QString> entries = table(code);
            for (auto it = entries.begin(); it != entries.end(); ++it)
                QVERIFY2(placeholders(it.key()) == placeholders(it.value()) ||
                             placeholders(it.value()).subtract(placeholders(it.key())).isEmpty(),
                         qPrintable(code + QStringLiteral(": ") + it.key()));
        }
    }
};

} // namespace testtranslations

QTEST_GUILESS_MAIN(testtranslations::TestTranslations)
#include "TestTranslations.moc"
