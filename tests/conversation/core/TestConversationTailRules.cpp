// What the conversation screen hands its tail and rows: the agent's name,
// taken from the conversation's own account even while another one is
// selected, and whether the acceptance card may be opened without a job.
#include "TestEnvironment.h"
#include "conversation/core/ConversationLayoutRules.h"
#include "platform/JsonReader.h"

#include <QTest>

namespace testconversationtailrules {

using namespace conversationlayout;

namespace {
// A pooled API account over two services, and a command-line account.
const QByteArray kPool =
    R"({"id":"pool","label":"API","configDir":"/c","demo":false,"signedIn":true,"engine":"claude",
        "api":{"service":"pool","preset":"","presetName":"API 模型","standard":"openai","models":[],"services":[
          {"id":"deepseek","name":"DeepSeek","presetName":"DeepSeek","standard":"openai","models":[]},
          {"id":"moon","name":"Moon","presetName":"Kimi","standard":"openai","models":[]}]}})";
const QByteArray kCli =
    R"({"id":"demo","label":"Demo","configDir":"/d","demo":false,"signedIn":true,"engine":"claude"})";

// Parses a fixture the same way the app does, through JsonReader and Account::fromJson, so the two
// accounts carry the ids "pool" and "demo" that the test rows name.
Account account(const QByteArray &json)
{
    return Account::fromJson(JsonReader::parse(json));
}

// Builds a conversation with the fixed id "s1". A missing engine stays std::nullopt, and the rows
// below use that for a conversation with no engine of its own.
Conversation session(const QString &accountID, std::optional<QString> engine = std::nullopt)
{
    Conversation c;
    c.id = QStringLiteral("s1");
    c.accountId = accountID;
    c.title = QStringLiteral("会话");
    c.engine = std::move(engine);
    return c;
}

// Each turn's id is the running count as text ("0", "1", …), and turns keep the given role order.
// The last role listed is therefore the transcript's last turn, which is the turn the acceptance
// rows vary.
Transcript transcript(const QStringList &roles)
{
    Transcript t;
    for (const QString &role : roles) {
        Transcript::Turn turn;
        turn.id = QString::number(t.turns.size());
        turn.role = role;
        t.turns.append(turn);
    }
    return t;
}
} // namespace

class TestConversationTailRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the conversation's account, its own engine, the selected account, that
    // account's model and the expected name. With pool selected and "moon/kimi-k2", the expected
    // name is Kimi, the presetName of the service whose id is moon. With no model it is DeepSeek,
    // the first service. A selected demo lends its model to nothing, so pool still gives DeepSeek.
    // A command-line or unlisted account gives Claude, and a conversation engine of codex gives
    // Codex.
    void agentNameComesFromTheConversationsAccount_data()
    {
        QTest::addColumn<QString>("conversationAccount");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("currentAccount");
        QTest::addColumn<QString>("currentModel");
        QTest::addColumn<QString>("name");
        QTest::newRow("own account current, with its model") << "pool"
                                                             << ""
                                                             << "pool"
                                                             << "moon/kimi-k2"
                                                             << "Kimi";
        QTest::newRow("own account current, no model") << "pool"
                                                       << ""
                                                       << "pool"
                                                       << ""
                                                       << "DeepSeek";
        QTest::newRow("another account current lends no model") << "pool"
                                                                << ""
                                                                << "demo"
                                                                << "moon/kimi-k2"
                                                                << "DeepSeek";
        QTest::newRow("command-line conversation while an API account is current") << "demo"
                                                                                   << ""
                                                                                   << "pool"
                                                                                   << "moon/kimi-k2"
                                                                                   << "Claude";
        QTest::newRow("account no longer listed") << "gone"
                                                  << ""
                                                  << "pool"
                                                  << "moon/kimi-k2"
                                                  << "Claude";
        QTest::newRow("engine of its own") << "gone"
                                           << "codex"
                                           << "pool"
                                           << ""
                                           << "Codex";
    }
    void agentNameComesFromTheConversationsAccount()
    {
        QFETCH(QString, conversationAccount);
        QFETCH(QString, engine);
        QFETCH(QString, currentAccount);
        QFETCH(QString, currentModel);
        QFETCH(QString, name);
        TestEnvironment environment(Language::chinese);
        const QList<Account> accounts{account(kPool), account(kCli)};
        // Any currentAccount value other than "pool" selects the command-line account, so a row
        // can only choose between the two fixtures.
        const Account current = currentAccount == u"pool" ? accounts.at(0) : accounts.at(1);
        // An empty engine column becomes std::nullopt, not an empty string, so no row can express
        // an engine set to "". The current model below is mapped the same way.
        const Conversation conversation =
            session(conversationAccount, engine.isEmpty() ? std::nullopt : std::optional<QString>(engine));
        QCOMPARE(agentName(conversation, accounts, current,
                           currentModel.isEmpty() ? std::nullopt : std::optional<QString>(currentModel)),
                 name);
    }

    // Whether the acceptance card may open without a job. In these rows only one shape is
    // eligible: an answered desktop round, no lost job, an engine of claude (also when absent) or
    // codex, and a transcript whose last turn is the assistant's. Each other row breaks exactly
    // one of these.
    void desktopAcceptance_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("roles"); // "none": no transcript loaded
        QTest::addColumn<bool>("eligible");
        // Ends with the assistant's turn, which is the shape every eligible row uses.
        const QStringList answered{QStringLiteral("user"), QStringLiteral("assistant")};
        QTest::newRow("desktop round answered, engine absent counts as claude")
            << false << true << "" << answered << true;
        QTest::newRow("codex") << false << true << "codex" << answered << true;
        QTest::newRow("an engine without evidence") << false << true << "cursor" << answered << false;
        QTest::newRow("not a desktop conversation") << false << false << "" << answered << false;
        QTest::newRow("the running job was lost") << true << true << "" << answered << false;
        QTest::newRow("the last turn is the user's")
            << false << true << "" << QStringList{QStringLiteral("assistant"), QStringLiteral("user")}
            << false;
        QTest::newRow("a transcript without turns") << false << true << "" << QStringList{} << false;
        QTest::newRow("no transcript") << false << true << "" << QStringList{QStringLiteral("none")} << false;
    }
    void desktopAcceptance()
    {
        QFETCH(bool, lost);
        QFETCH(bool, desktop);
        QFETCH(QString, engine);
        QFETCH(QStringList, roles);
        QFETCH(bool, eligible);
        // Only a list exactly equal to {"none"} becomes std::nullopt. An empty list still builds a
        // Transcript, just with zero turns, so the last two rows cover different inputs.
        const std::optional<Transcript> loaded = roles == QStringList{QStringLiteral("none")}
                                                     ? std::nullopt
                                                     : std::optional<Transcript>(transcript(roles));
        // The conversation's account is always "demo"; only its engine changes between rows.
        QCOMPARE(desktopAcceptanceEligible(
                     lost, desktop,
                     session(QStringLiteral("demo"),
                             engine.isEmpty() ? std::nullopt : std::optional<QString>(engine)),
                     loaded),
                 eligible);
    }
};

} // namespace testconversationtailrules

// Runs every private slot, feeding each _data slot's rows to the slot with the same name.
QTEST_MAIN(testconversationtailrules::TestConversationTailRules)
#include "TestConversationTailRules.moc"
