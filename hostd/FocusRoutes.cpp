// The focus inbox of the stand-in host: computed on every request from the
// conversations and jobs in the state store, plus the marks that users set on
// cards, which this file keeps in "focus-marks.json" under the data folder.

#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <algorithm>
#include <memory>

namespace {
// The accounts the demo engine runs, with their labels.
const QList<QPair<QString, QString>> kAccounts{{QStringLiteral("demo"), QStringLiteral("Demo")},
                                               {QStringLiteral("demo-off"), QStringLiteral("Demo (off)")}};

// Converts a UTF-8 literal, so the non-ASCII card texts below reach QString intact.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What the user said about one conversation.
struct Mark
{
    // Kept apart from kind: setKind never touches it, so following survives every disposition
    // change.
    bool followed = false;
    // Absent rather than empty: the note action stores nullopt for an empty string.
    std::optional<QString> note;
    std::optional<QString> kind; // "todo", "waiting", "later", "done", "closed"
    // Stamped with the time of the last setKind that set a kind, and cleared when the kind is
    // cleared. It is written to JSON only while a kind is set.
    QString at;
    // buildItem reads it to decide when a later mark is due. A set action may also store it
    // alongside other kinds, where it only shows in disp.
    std::optional<QString> until;
    std::optional<QString> seenJob; // the job whose result the user has read
    // Starts at 1 and goes up by one on each accepted action. buildItem adds the jobs' revisions
    // to it to make the card's rev.
    qint64 rev = 1;

    // Writes at only together with kind, because at has no meaning once the kind is gone.
    QJsonObject toJson() const
    {
        QJsonObject o{{QStringLiteral("followed"), followed}, {QStringLiteral("rev"), rev}};
        if (note)
            o.insert(QStringLiteral("note"), *note);
        if (kind) {
            o.insert(QStringLiteral("kind"), *kind);
            o.insert(QStringLiteral("at"), at);
        }
        if (until)
            o.insert(QStringLiteral("until"), *until);
        if (seenJob)
            o.insert(QStringLiteral("seenJob"), *seenJob);
        return o;
    }
    // Lenient: a field of the wrong type counts as absent, and a missing, non-integral or
    // non-positive rev becomes 1, so a damaged file still loads usable marks.
    static Mark fromJson(const QJsonObject &o)
    {
        Mark mark;
        mark.followed = o.value(QStringLiteral("followed")).toBool();
        if (o.value(QStringLiteral("note")).isString())
            mark.note = o.value(QStringLiteral("note")).toString();
        if (o.value(QStringLiteral("kind")).isString())
            mark.kind = o.value(QStringLiteral("kind")).toString();
        mark.at = o.value(QStringLiteral("at")).toString();
        if (o.value(QStringLiteral("until")).isString())
            mark.until = o.value(QStringLiteral("until")).toString();
        if (o.value(QStringLiteral("seenJob")).isString())
            mark.seenJob = o.value(QStringLiteral("seenJob")).toString();
        mark.rev = qMax<qint64>(1, o.value(QStringLiteral("rev")).toInteger(1));
        return mark;
    }
};

// Holds every mark in memory, keyed by account:session, and rewrites the whole file on each
// change. The Locked suffix means the caller already holds mutex(); the class never locks it
// itself.
class FocusMarks final
{
public:
    // A missing or unreadable file starts with no marks. So does text that is not a JSON object,
    // since object() of an invalid document is empty.
    explicit FocusMarks(QString file) : m_file(std::move(file))
    {
        QFile in(m_file);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const QJsonObject all = QJsonDocument::fromJson(in.readAll()).object();
        for (auto it = all.begin(); it != all.end(); ++it)
            m_marks.insert(it.key(), Mark::fromJson(it.value().toObject()));
    }

    QMutex &mutex() { return m_mutex; }
    // An unknown key yields a default Mark: not followed, no kind, rev 1.
    Mark markLocked(const QString &key) const { return m_marks.value(key); }
    // Memory is updated before the write is tried, so the new mark applies for this run even if
    // saving fails.
    void setLocked(const QString &key, Mark mark)
    {
        m_marks.insert(key, std::move(mark));
        QJsonObject all;
        for (auto it = m_marks.constBegin(); it != m_marks.constEnd(); ++it)
            all.insert(it.key(), it.value().toJson());
        // QSaveFile writes to a temporary file. The old file stays as it was until commit replaces
        // it whole.
        QSaveFile out(m_file);
        if (!out.open(QIODevice::WriteOnly))
            return; // the marks in memory stay right for this run
        // Owner-only access to the file that holds the users' notes.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        out.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        out.commit();
    }

private:
    QString m_file;
    QMutex m_mutex;
    QHash<QString, Mark> m_marks;
};

// With VIRUREVOR_HOST_FOCUS_SHOWCASE=1 the inbox also holds cards of every
// shape the inbox shows (a question with lines and a bridge, a run with a
// paused queue, a held mark, an ended conversation, more settled cards than
// a drawer shows) and a warning repeated for two accounts, so that tests and
// screenshots meet them without running jobs. Their marks work like any other.
bool showcaseOn()
{
    return qEnvironmentVariable("VIRUREVOR_HOST_FOCUS_SHOWCASE") == u"1";
}

// An inbox of the older model only, whatever the client asks for, as an
// older host answers: VIRUREVOR_HOST_OLD_INBOX=1.
bool oldInboxOnly()
{
    return qEnvironmentVariable("VIRUREVOR_HOST_OLD_INBOX") == u"1";
}

// A non-empty role makes buildItem use a fixed placement instead of one derived from jobs and
// marks.
struct Showcase
{
    QJsonObject conversation;
    QString role; // "question", "running", "read", "held", "ended", "settled"
};

// Rebuilt on every call: five single cards plus 22 settled ones, 27 in all, every one under the
// demo account and with the same stamp.
QList<Showcase> showcaseCards()
{
    QList<Showcase> cards;
    // One fixed time for every card means these cards do not change between fetches. The stable
    // sort also keeps them in the order listed here.
    const QString at = QStringLiteral("2026-12-14T08:00:00.000Z");
    auto conversation = [&at](const QString &id, const QString &title, const QString &preview) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("accountId"), QStringLiteral("demo")},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("preview"), preview},
                           {QStringLiteral("projectKey"), QStringLiteral("/srv/shop")},
                           {QStringLiteral("cwd"), QStringLiteral("/srv/shop")},
                           {QStringLiteral("updatedAt"), at},
                           {QStringLiteral("userTurns"), 3},
                           {QStringLiteral("engine"), QStringLiteral("claude")}};
    };
    QJsonObject question =
        conversation(QStringLiteral("showcase-question"), s("选数据库"), s("要用哪种数据库？"));
    question.insert(QStringLiteral("editor"),
                    QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                                {QStringLiteral("bridgeId"), QStringLiteral("session_showcase01")}});
    cards.append({question, QStringLiteral("question")});
    cards.append({conversation(QStringLiteral("showcase-running"), s("迁移订单表"), s("正在迁移第 3 张表")),
                  QStringLiteral("running")});
    cards.append({conversation(QStringLiteral("showcase-read"), s("修登录页"), s("改好了，等你看")),
                  QStringLiteral("read")});
    cards.append({conversation(QStringLiteral("showcase-held"), s("周报草稿"), s("草稿写好了")),
                  QStringLiteral("held")});
    cards.append({conversation(QStringLiteral("showcase-ended"), s("旧的实验"), s("已归档")),
                  QStringLiteral("ended")});
    // Zero-padded numbers (01 to 22) make the ids sort in number order as text, e.g.
    // showcase-settled-09 before showcase-settled-10.
    for (int i = 1; i <= 22; ++i)
        cards.append({conversation(QStringLiteral("showcase-settled-%1").arg(i, 2, 10, QLatin1Char('0')),
                                   s("整理笔记 ") + QString::number(i), s("做完了")),
                      QStringLiteral("settled")});
    return cards;
}

// Finds a card by session id only while the showcase is on. With it off, these ids are looked up
// like ordinary conversations and usually give no card.
std::optional<Showcase> showcaseCard(const QString &session)
{
    if (!showcaseOn())
        return std::nullopt;
    for (const Showcase &card : showcaseCards())
        if (card.conversation.value(QStringLiteral("id")).toString() == session)
            return card;
    return std::nullopt;
}

// Used both as the marks key and as the card id, e.g. account demo and session s1 give "demo:s1".
QString itemKey(const QString &account, const QString &session)
{
    return account + u':' + session;
}

bool pendingApproval(const QJsonObject &approval)
{
    return approval.value(QStringLiteral("status")).toString() == u"pending";
}

// A time stamp of ours or a client's; an unreadable one counts as passed.
QDateTime instant(const QString &text)
{
    // Unreadable text maps to the epoch, so a later mark with an unreadable until becomes due at
    // once.
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

// Counts whole days, rounded down: 36 hours gives 1. Unreadable text gives 0, and so does a time
// in the future, through qMax.
qint64 daysSince(const QString &text)
{
    const QDateTime then = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!then.isValid())
        return 0;
    return qMax<qint64>(0, then.secsTo(QDateTime::currentDateTimeUtc()) / 86400);
}

QJsonObject whyArgs(const QString &key, const QStringList &args)
{
    // The key is the message text with a %@ placeholder, and args holds the value for it.
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("args"), QJsonArray::fromStringList(args)}};
}

// Where a card stands, in both models of the inbox.
struct Placement
{
    // The fields are filled positionally by the brace lists in buildItem, so their order here must
    // match every list there. bucket, reason, lane and why go into every card; column, section,
    // primary, exits, held and secondary go only into cards of the newer model.
    QString bucket;
    QString reason;
    QString lane;
    QString column;
    QString section;
    QString why;
    QJsonObject whyArgs;
    QString primary;
    QStringList exits;
    // The user's kind that a card keeps while it is placed by something else. It is set by a
    // pending approval on a running job and by the held showcase role.
    std::optional<QString> held;
    // Only the read showcase role sets this.
    std::optional<QString> secondary;
};

// The card of one conversation; none when it has nothing to show (no job
// yet and no mark).
std::optional<QJsonObject> buildItem(const QString &account, const QString &label,
                                     const QJsonObject &conversation, const QJsonArray &jobs,
                                     const Mark &mark, bool newer, const QString &role = QString())
{
    const QString session = conversation.value(QStringLiteral("id")).toString();
    // Only the last job decides the placement; earlier jobs only add their revisions to the card's
    // rev.
    const QJsonObject job = jobs.isEmpty() ? QJsonObject() : jobs.last().toObject();
    // A conversation with no job and no mark kind gets no card, even if it is followed or has a
    // note. A showcase role always gets one.
    if (job.isEmpty() && !mark.kind && role.isEmpty())
        return std::nullopt;
    const QString status = job.value(QStringLiteral("status")).toString();
    QJsonObject waiting;
    // The first pending approval wins. Later ones affect neither the placement nor the approval
    // ids.
    for (const QJsonValue &value : job.value(QStringLiteral("approvals")).toArray()) {
        if (pendingApproval(value.toObject())) {
            waiting = value.toObject();
            break;
        }
    }
    const bool running = status == u"running";
    const bool failed = status == u"error";
    // A finished job stays unread until a read-type action stores its id in seenJob. A running job
    // is never unread, and a conversation without jobs never is either.
    const bool unread =
        !job.isEmpty() && !running && mark.seenJob != job.value(QStringLiteral("id")).toString();
    const QString now = HostState::nowText();
    std::optional<QString> markKind = mark.kind;
    bool snoozeDue = false;
    // A later mark whose until has passed is treated as no mark and sets snoozeDue, so the card
    // returns for review without the stored mark changing. A later mark without until stays
    // parked.
    if (markKind == u"later" && mark.until && instant(*mark.until) <= QDateTime::currentDateTimeUtc()) {
        markKind.reset();
        snoozeDue = true;
    }

    Placement p;
    // A showcase role applies only while no effective mark is set, except held, which always
    // applies. A marked showcase card of any other role falls through to the mark branches below.
    const bool showcaseRole = !role.isEmpty() && (!markKind || role == u"held");
    if (showcaseRole && role == u"question") {
        p = {QStringLiteral("needs_you"),
             QStringLiteral("question_pending"),
             QStringLiteral("waiting"),
             QStringLiteral("you"),
             QStringLiteral("act"),
             s("问了一个问题：要用哪种数据库？"),
             {},
             QStringLiteral("answer"),
             {QStringLiteral("answer"), QStringLiteral("done"), QStringLiteral("todo"),
              QStringLiteral("later"), QStringLiteral("end_live")},
             std::nullopt};
    } else if (showcaseRole && role == u"running") {
        p = {QStringLiteral("running"),
             QStringLiteral("actively_running"),
             QStringLiteral("running"),
             QStringLiteral("running"),
             QStringLiteral("act"),
             s("在跑，计划 2/5"),
             {},
             QStringLiteral("progress"),
             {QStringLiteral("progress"), QStringLiteral("follow"), QStringLiteral("todo"),
              QStringLiteral("later"), QStringLiteral("done"), QStringLiteral("end_live")},
             std::nullopt};
    } else if (showcaseRole && role == u"read") {
        p = {QStringLiteral("needs_you"),
             QStringLiteral("awaiting_reply"),
             QStringLiteral("review"),
             QStringLiteral("you"),
             QStringLiteral("read"),
             s("做完了，回复还没看"),
             {},
             QStringLiteral("read"),
             {QStringLiteral("read"), QStringLiteral("done"), QStringLiteral("todo"),
              QStringLiteral("waiting"), QStringLiteral("later"), QStringLiteral("closed")},
             std::nullopt};
        p.secondary = QStringLiteral("later_tomorrow");
    } else if (showcaseRole && role == u"held") {
        p = {QStringLiteral("needs_you"),
             QStringLiteral("awaiting_reply"),
             QStringLiteral("review"),
             QStringLiteral("you"),
             QStringLiteral("act"),
             s("做完了，回复还没看"),
             {},
             QStringLiteral("read"),
             {QStringLiteral("read"), QStringLiteral("done"), QStringLiteral("later")},
             markKind.value_or(QStringLiteral("later"))};
        // Cleared so the held kind is reported only as held and not also as kind or resolved. When
        // no mark is set, held defaults to later.
        markKind.reset();
    } else if (showcaseRole && role == u"ended") {
        p = {QStringLiteral("closed"),
             QStringLiteral("closed"),
             {},
             QStringLiteral("settled"),
             QStringLiteral("ended"),
             s("已归档"),
             {},
             QStringLiteral("restore"),
             {QStringLiteral("restore")},
             std::nullopt};
    } else if (showcaseRole && role == u"settled") {
        p = {QStringLiteral("resolved"),
             QStringLiteral("recent_active"),
             {},
             QStringLiteral("settled"),
             QStringLiteral("recent"),
             s("最近活跃"),
             {},
             QStringLiteral("open"),
             {QStringLiteral("open"), QStringLiteral("todo"), QStringLiteral("later"),
              QStringLiteral("closed")},
             std::nullopt};
    } else if (!waiting.isEmpty() && running) {
        // An approval that carries questions is shown as a question; any other pending approval is
        // shown as a plain approval.
        const bool question = waiting.contains(QStringLiteral("questions"));
        p = {QStringLiteral("needs_you"),
             question ? QStringLiteral("question_pending") : QStringLiteral("approval_pending"),
             QStringLiteral("waiting"),
             QStringLiteral("you"),
             QStringLiteral("act"),
             (question ? s("等你回答：") : s("等你批准：")) +
                 waiting.value(QStringLiteral("preview")).toString(),
             {},
             question ? QStringLiteral("answer") : QStringLiteral("approve"),
             {},
             markKind};
        // Filled after the brace list because it starts with primary, which depends on question.
        p.exits = {p.primary, QStringLiteral("todo"), QStringLiteral("later"), QStringLiteral("end_live")};
    } else if (markKind == u"closed") {
        p = {QStringLiteral("closed"),
             QStringLiteral("closed"),
             {},
             QStringLiteral("settled"),
             QStringLiteral("ended"),
             s("已关闭"),
             {},
             QStringLiteral("reopen"),
             {QStringLiteral("reopen")},
             std::nullopt};
    } else if (markKind == u"done") {
        p = {QStringLiteral("resolved"),
             QStringLiteral("marked_done"),
             {},
             QStringLiteral("settled"),
             QStringLiteral("recent"),
             s("已处理"),
             {},
             QStringLiteral("reopen"),
             {QStringLiteral("reopen"), QStringLiteral("close")},
             std::nullopt};
    } else if (markKind == u"waiting") {
        // whyArgs carries the whole days since the mark was set, e.g. a mark set 50 hours ago
        // gives ["2"].
        p = {QStringLiteral("waiting_others"),
             QStringLiteral("waiting_others"),
             {},
             QStringLiteral("parked"),
             QStringLiteral("waiting"),
             s("在等别人"),
             whyArgs(s("已等别人 %@ 天"), {QString::number(daysSince(mark.at))}),
             QStringLiteral("open"),
             {QStringLiteral("open"), QStringLiteral("clear"), QStringLiteral("done")},
             std::nullopt};
    } else if (markKind == u"later") {
        p = {QStringLiteral("later"),
             QStringLiteral("snoozed"),
             {},
             QStringLiteral("parked"),
             QStringLiteral("later"),
             s("稍后再看"),
             {},
             QStringLiteral("now"),
             {QStringLiteral("now"), QStringLiteral("open"), QStringLiteral("clear"), QStringLiteral("done")},
             std::nullopt};
    } else if (markKind == u"todo") {
        p = {QStringLiteral("needs_you"),
             QStringLiteral("manual_todo"),
             QStringLiteral("waiting"),
             QStringLiteral("you"),
             QStringLiteral("todo"),
             s("标为待办"),
             whyArgs(s("标了 %@ 天"), {QString::number(daysSince(mark.at))}),
             QStringLiteral("open"),
             {QStringLiteral("open"), QStringLiteral("done"), QStringLiteral("clear"),
              QStringLiteral("later")},
             std::nullopt};
    } else if (running) {
        p = {QStringLiteral("running"),
             QStringLiteral("actively_running"),
             QStringLiteral("running"),
             QStringLiteral("running"),
             QStringLiteral("act"),
             s("正在运行"),
             {},
             QStringLiteral("progress"),
             {QStringLiteral("progress"), QStringLiteral("follow"), QStringLiteral("todo"),
              QStringLiteral("later")},
             std::nullopt};
    } else if (failed && unread) {
        // A failed job that has already been read falls through to the last branch and shows as
        // recent, or as following if followed.
        p = {QStringLiteral("needs_you"),
             QStringLiteral("job_failed"),
             QStringLiteral("stuck"),
             QStringLiteral("you"),
             QStringLiteral("act"),
             s("运行出错"),
             {},
             QStringLiteral("open"),
             {QStringLiteral("open"), QStringLiteral("done"), QStringLiteral("todo"), QStringLiteral("later"),
              QStringLiteral("close")},
             std::nullopt};
    } else if (unread || snoozeDue) {
        // Also reached by a due snooze when no unread job exists. snoozeDue picks the reason and
        // the text.
        p = {QStringLiteral("needs_you"),
             snoozeDue ? QStringLiteral("snooze_due") : QStringLiteral("awaiting_reply"),
             QStringLiteral("review"),
             QStringLiteral("you"),
             QStringLiteral("read"),
             snoozeDue ? s("到时间了") : s("有新回复"),
             {},
             QStringLiteral("read"),
             {QStringLiteral("read"), QStringLiteral("done"), QStringLiteral("todo"),
              QStringLiteral("waiting"), QStringLiteral("later"), QStringLiteral("close")},
             std::nullopt};
    } else {
        // A card with nothing else to show goes to following if followed, otherwise to resolved.
        p = {mark.followed ? QStringLiteral("following") : QStringLiteral("resolved"),
             mark.followed ? QStringLiteral("manual_follow") : QStringLiteral("recent_active"),
             {},
             QStringLiteral("settled"),
             QStringLiteral("recent"),
             s("最近活跃"),
             {},
             QStringLiteral("open"),
             {QStringLiteral("open"), QStringLiteral("todo"), QStringLiteral("later"),
              QStringLiteral("close")},
             std::nullopt};
    }

    // activityAt falls back to now when the conversation has no updatedAt, which places such a
    // card among the newest in the sort.
    QJsonObject item{
        {QStringLiteral("id"), itemKey(account, session)},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("accountLabel"), label},
        {QStringLiteral("engine"),
         conversation.value(QStringLiteral("engine")).toString(QStringLiteral("claude"))},
        {QStringLiteral("bucket"), p.bucket},
        {QStringLiteral("reason"), p.reason},
        {QStringLiteral("activityAt"), conversation.value(QStringLiteral("updatedAt")).toString(now)},
        {QStringLiteral("session"), conversation},
        {QStringLiteral("followed"), mark.followed},
        {QStringLiteral("resolved"), markKind == u"done"},
        {QStringLiteral("lastMessagePreview"), conversation.value(QStringLiteral("preview")).toString()},
        {QStringLiteral("why"), p.why},
    };
    if (!p.lane.isEmpty())
        item.insert(QStringLiteral("lane"), p.lane);
    if (!p.whyArgs.isEmpty())
        item.insert(QStringLiteral("whyArgs"), p.whyArgs);
    if (mark.note)
        item.insert(QStringLiteral("note"), *mark.note);
    // The card's revision starts from the mark's and then gains every job's revision.
    qint64 rev = mark.rev;
    // endedAt and error are copied only when they are strings, so a running job sends neither.
    if (!job.isEmpty()) {
        QJsonObject active{
            {QStringLiteral("id"), job.value(QStringLiteral("id"))},
            {QStringLiteral("status"), status},
            {QStringLiteral("startedAt"), job.value(QStringLiteral("startedAt")).toString(now)},
            {QStringLiteral("approvals"), job.value(QStringLiteral("approvals")).toArray()}};
        if (job.value(QStringLiteral("endedAt")).isString())
            active.insert(QStringLiteral("endedAt"), job.value(QStringLiteral("endedAt")));
        if (job.value(QStringLiteral("error")).isString())
            active.insert(QStringLiteral("error"), job.value(QStringLiteral("error")));
        item.insert(QStringLiteral("activeJob"), active);
    }
    // Every job change raises its revision, so the card's revision moves
    // whenever the card may have changed, and never goes back.
    for (const QJsonValue &value : jobs)
        rev += value.toObject().value(QStringLiteral("revision")).toInteger();
    if (waiting.contains(QStringLiteral("questions"))) {
        // Only the first question is shown, and its options are reduced to their labels. lines
        // stays empty for job questions.
        const QJsonObject first = waiting.value(QStringLiteral("questions")).toArray().first().toObject();
        QJsonArray options;
        for (const QJsonValue &option : first.value(QStringLiteral("options")).toArray())
            options.append(option.toObject().value(QStringLiteral("label")));
        item.insert(QStringLiteral("question"),
                    QJsonObject{{QStringLiteral("ask"), first.value(QStringLiteral("question"))},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("lines"), QJsonArray()}});
    }

    // A showcase question has no job, so this is its only question field.
    if (role == u"question" && showcaseRole) {
        item.insert(
            QStringLiteral("question"),
            QJsonObject{
                {QStringLiteral("ask"), s("订单要放进哪种数据库？SQLite 还是 Postgres？")},
                {QStringLiteral("options"), QJsonArray{QStringLiteral("SQLite"), QStringLiteral("Postgres")}},
                {QStringLiteral("lines"),
                 QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("stuck")},
                                        {QStringLiteral("text"), s("不知道要用哪种数据库")}},
                            QJsonObject{{QStringLiteral("kind"), QStringLiteral("recommend")},
                                        {QStringLiteral("text"), s("先用 SQLite，之后再迁移")}},
                            QJsonObject{{QStringLiteral("kind"), QStringLiteral("need")},
                                        {QStringLiteral("text"), s("选一个数据库")}}}}});
    }
    // Older model: the card ends here with the manual block and the ended state only. It never
    // carries column, exits or rev, so older clients send no rev and are never refused as stale.
    if (!newer) {
        QJsonObject manual;
        const std::optional<QString> ownMark = p.held ? p.held : markKind;
        if (ownMark == u"todo")
            manual.insert(QStringLiteral("state"), QStringLiteral("todo"));
        else if (ownMark == u"waiting")
            manual.insert(QStringLiteral("state"), QStringLiteral("waiting_others"));
        // Read from the stored mark, so snoozeUntil is still sent after the snooze has come due.
        if (mark.kind == u"later" && mark.until)
            manual.insert(QStringLiteral("snoozeUntil"), *mark.until);
        if (p.held)
            manual.insert(QStringLiteral("held"), true);
        if (!manual.isEmpty())
            item.insert(QStringLiteral("manual"), manual);
        if (showcaseRole && role == u"ended") {
            item.insert(QStringLiteral("ended"),
                        QJsonObject{{QStringLiteral("kind"), QStringLiteral("archived")},
                                    {QStringLiteral("since"), QStringLiteral("2026-12-01T00:00:00Z")}});
            item.insert(QStringLiteral("openable"), false);
        }
        return item;
    }

    item.insert(QStringLiteral("column"), p.column);
    item.insert(QStringLiteral("section"), p.section);
    // kind is the effective mark. So a due snooze sends no kind, while disp below still shows the
    // stored later mark.
    if (markKind && !p.held)
        item.insert(QStringLiteral("kind"), *markKind);
    if (p.held)
        item.insert(QStringLiteral("held"), *p.held);
    // disp and since come from the stored mark, with until when present, whatever placement won.
    if (mark.kind) {
        QJsonObject disp{{QStringLiteral("kind"), *mark.kind}, {QStringLiteral("at"), mark.at}};
        if (mark.until)
            disp.insert(QStringLiteral("until"), *mark.until);
        item.insert(QStringLiteral("disp"), disp);
        item.insert(QStringLiteral("since"), mark.at);
    }
    item.insert(QStringLiteral("primary"), p.primary);
    item.insert(QStringLiteral("exits"), QJsonArray::fromStringList(p.exits));
    if (p.secondary)
        item.insert(QStringLiteral("secondary"), *p.secondary);
    // The showcase question and running cards get fixed ids so the client can act on them without
    // a real job.
    if (showcaseRole && (role == u"question" || role == u"running")) {
        item.insert(QStringLiteral("jobId"), QStringLiteral("showcase-job-") + role);
        item.insert(QStringLiteral("approvalIds"),
                    role == u"question" ? QJsonArray{QStringLiteral("showcase-approval")} : QJsonArray());
        item.insert(QStringLiteral("kind"),
                    role == u"running" ? QStringLiteral("running") : QStringLiteral("answer"));
        if (role == u"running")
            item.insert(QStringLiteral("queuePaused"), 2);
    }
    // With VIRUREVOR_HOST_FOCUS_AUTOMATION=1 the read card came from a
    // scheduled task.
    if (showcaseRole && role == u"read" && qEnvironmentVariable("VIRUREVOR_HOST_FOCUS_AUTOMATION") == u"1")
        item.insert(QStringLiteral("automation"),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("showcase-task")},
                                {QStringLiteral("title"), s("每日构建")}});
    // Unlike the older model's ended object, this one also carries recoverable.
    if (showcaseRole && role == u"ended") {
        item.insert(QStringLiteral("ended"),
                    QJsonObject{{QStringLiteral("kind"), QStringLiteral("archived")},
                                {QStringLiteral("since"), QStringLiteral("2026-12-01T00:00:00Z")},
                                {QStringLiteral("recoverable"), true}});
        item.insert(QStringLiteral("openable"), false);
    }
    // A running card carries its job id, plus the pending approval's id when there is one, so
    // approve and answer can find them.
    if (running) {
        item.insert(QStringLiteral("jobId"), job.value(QStringLiteral("id")));
        if (!waiting.isEmpty())
            item.insert(QStringLiteral("approvalIds"), QJsonArray{waiting.value(QStringLiteral("id"))});
    }
    // Added last, after every job revision has been summed.
    item.insert(QStringLiteral("rev"), rev);
    return item;
}

// Ties the state store to the marks store. Each public operation holds the marks mutex for its
// whole run, so reading marks, building cards and saving marks never interleave.
struct Focus
{
    // The marks are loaded from the file once, here.
    Focus(HostState &hostState, const QString &marksFile) : state(hostState), marks(marksFile) {}

    HostState &state;
    FocusMarks marks;

    // The card of one conversation as it stands now. Caller holds the marks lock.
    std::optional<QJsonObject> itemLocked(const QString &account, const QString &session, bool newer)
    {
        // An account outside kAccounts gets no card, which act answers with 404.
        const auto label = std::find_if(kAccounts.begin(), kAccounts.end(),
                                        [&account](const auto &entry) { return entry.first == account; });
        if (label == kAccounts.end())
            return std::nullopt;
        // Only the demo account looks up showcase ids, and a showcase card hides a real
        // conversation that has the same id.
        if (account == u"demo")
            if (const auto card = showcaseCard(session))
                return buildItem(account, label->second, card->conversation, QJsonArray(),
                                 marks.markLocked(itemKey(account, session)), newer, card->role);
        const std::optional<HostState::Conversation> conversation = state.conversation(account, session);
        if (!conversation)
            return std::nullopt;
        return buildItem(account, label->second, conversation->record, state.jobsOf(account, session),
                         marks.markLocked(itemKey(account, session)), newer);
    }

    // Builds every card under the marks lock, sorts them newest first, counts them, and for the
    // newer model also groups them into the desk.
    QJsonObject inbox(bool newer)
    {
        QMutexLocker lock(&marks.mutex());
        QList<QJsonObject> items;
        for (const auto &[account, label] : kAccounts) {
            for (const QJsonValue &value : state.sessions(account)) {
                const QJsonObject conversation = value.toObject();
                const QString session = conversation.value(QStringLiteral("id")).toString();
                if (auto item = buildItem(account, label, conversation, state.jobsOf(account, session),
                                          marks.markLocked(itemKey(account, session)), newer))
                    items.append(*item);
            }
        }
        // Showcase cards are built after the real ones. For equal stamps the stable sort keeps
        // them after those.
        if (showcaseOn())
            for (const Showcase &card : showcaseCards()) {
                const QString session = card.conversation.value(QStringLiteral("id")).toString();
                if (auto item = buildItem(
                        QStringLiteral("demo"), QStringLiteral("Demo"), card.conversation, QJsonArray(),
                        marks.markLocked(itemKey(QStringLiteral("demo"), session)), newer, card.role))
                    items.append(*item);
            }
        // Compares the stamps as text, newest first. stable_sort keeps the build order for equal
        // stamps.
        std::stable_sort(items.begin(), items.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(QStringLiteral("activityAt")).toString() >
                   b.value(QStringLiteral("activityAt")).toString();
        });

        QHash<QString, qint64> buckets;
        QHash<QString, qint64> lanes;
        // All six lists are sent even when empty.
        QJsonObject desk{{QStringLiteral("act"), QJsonArray()},    {QStringLiteral("read"), QJsonArray()},
                         {QStringLiteral("todo"), QJsonArray()},   {QStringLiteral("running"), QJsonArray()},
                         {QStringLiteral("parked"), QJsonArray()}, {QStringLiteral("settled"), QJsonArray()}};
        QJsonArray all;
        qint64 needsYou = 0;
        for (const QJsonObject &item : std::as_const(items)) {
            all.append(item);
            // Both counts cover every card in both models. A missing bucket or lane reads as 0 in
            // the reply through QHash::value.
            buckets[item.value(QStringLiteral("bucket")).toString()] += 1;
            // A card without a lane is counted under an empty key that the reply never reads.
            lanes[item.value(QStringLiteral("lane")).toString()] += 1;
            if (!newer)
                continue;
            const QString column = item.value(QStringLiteral("column")).toString();
            const QString list = column == u"you" ? item.value(QStringLiteral("section")).toString() : column;
            QJsonArray section = desk.value(list).toArray();
            section.append(item);
            desk.insert(list, section);
            // The badge counts exactly the cards placed in the you column.
            if (column == u"you")
                ++needsYou;
        }
        QJsonObject reply{
            {QStringLiteral("counts"),
             QJsonObject{{QStringLiteral("needsYou"), buckets.value(QStringLiteral("needs_you"))},
                         {QStringLiteral("running"), buckets.value(QStringLiteral("running"))},
                         {QStringLiteral("following"), buckets.value(QStringLiteral("following"))},
                         {QStringLiteral("resolved"), buckets.value(QStringLiteral("resolved"))},
                         {QStringLiteral("waitingOthers"), buckets.value(QStringLiteral("waiting_others"))},
                         {QStringLiteral("later"), buckets.value(QStringLiteral("later"))},
                         {QStringLiteral("closed"), buckets.value(QStringLiteral("closed"))}}},
            {QStringLiteral("inbox"),
             QJsonObject{{QStringLiteral("waiting"), lanes.value(QStringLiteral("waiting"))},
                         {QStringLiteral("running"), lanes.value(QStringLiteral("running"))},
                         {QStringLiteral("review"), lanes.value(QStringLiteral("review"))},
                         {QStringLiteral("stuck"), lanes.value(QStringLiteral("stuck"))}}},
            {QStringLiteral("items"), all},
            {QStringLiteral("warnings"), QJsonArray()},
        };
        // The warnings are sent only with the showcase, and so is the manual flag.
        if (showcaseOn()) {
            // One message from two accounts, as a host repeats it per account.
            const QString message = s("演示账号的用量快到上限了");
            reply.insert(QStringLiteral("warnings"),
                         QJsonArray{QJsonObject{{QStringLiteral("accountId"), QStringLiteral("demo")},
                                                {QStringLiteral("message"), message}},
                                    QJsonObject{{QStringLiteral("accountId"), QStringLiteral("demo-off")},
                                                {QStringLiteral("message"), message}}});
            reply.insert(QStringLiteral("manual"), true);
        }
        // Only the newer model gets the desk, the badge and the schema number.
        if (newer) {
            reply.insert(QStringLiteral("desk"), desk);
            reply.insert(QStringLiteral("badge"), needsYou);
            reply.insert(QStringLiteral("schema"), 2);
        }
        return reply;
    }

    // The marks that only inform the host ("took" a question, "view" of a
    // conversation), in the order they came, for tests.
    QJsonObject informed;

    // Applies one card action under the marks lock. It checks that the card exists and that the
    // rev matches, changes the mark, raises the mark's rev, saves it, and answers with the card
    // rebuilt.
    HostResponse act(const QJsonObject &body)
    {
        const QString action = body.value(QStringLiteral("action")).toString();
        const QString account = body.value(QStringLiteral("accountId")).toString();
        const QString session = body.value(QStringLiteral("sessionId")).toString();
        QMutexLocker lock(&marks.mutex());
        // took and view are only recorded, as the body without its action field. They skip the
        // card and rev checks and change no mark.
        if (action == u"took" || action == u"view") {
            QJsonObject entry = body;
            entry.remove(QStringLiteral("action"));
            QJsonArray list = informed.value(action).toArray();
            list.append(entry);
            informed.insert(action, list);
            return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        // Built with the newer model so that its rev is the one newer clients were sent.
        const std::optional<QJsonObject> current = itemLocked(account, session, true);
        if (!current)
            return HostResponse::error(404, s("没有这条会话"));
        // A card action carries the revision the client read; a stale one is
        // refused with the card as it is now.
        const QJsonValue rev = body.value(QStringLiteral("rev"));
        // rev is optional, and a non-integral rev becomes -1 and so always conflicts. Example:
        // mark rev 2 plus one job of revision 3 gives card rev 5; a client sending 4 gets 409
        // together with the rev-5 card.
        if (!rev.isUndefined() && rev.toInteger(-1) != current->value(QStringLiteral("rev")).toInteger())
            return HostResponse::json(QJsonObject{{QStringLiteral("ok"), false},
                                                  {QStringLiteral("conflict"), true},
                                                  {QStringLiteral("item"), *current}},
                                      409);

        const QString key = itemKey(account, session);
        Mark mark = marks.markLocked(key);
        const QString now = HostState::nowText();
        // Every kind change either stamps at with now or clears it along with the kind. It also
        // replaces until, so a new kind never inherits an old snooze time.
        auto setKind = [&mark, &now](const std::optional<QString> &kind,
                                     const std::optional<QString> &until) {
            mark.kind = kind;
            mark.at = kind ? now : QString();
            mark.until = until;
        };
        // The job is taken from the card just built, so read marks the job the client was shown.
        const QJsonObject job = current->value(QStringLiteral("activeJob")).toObject();
        const QString untilText = body.value(QStringLiteral("until")).toString();
        if (action == u"follow") {
            // The conversation screen's menu sends {"followed": false} to unfollow.
            mark.followed = body.value(QStringLiteral("followed")).toBool(true);
        } else if (action == u"unfollow") {
            mark.followed = false;
        } else if (action == u"note") {
            const QString note = body.value(QStringLiteral("note")).toString();
            // An empty note removes the note, so the card drops its note field.
            mark.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
        } else if (action == u"set" && body.value(QStringLiteral("disp")).isNull()) {
            // A null disposition takes the card back into the inbox.
            setKind(std::nullopt, std::nullopt);
        } else if (action == u"set") {
            const QJsonObject disp = body.value(QStringLiteral("disp")).toObject();
            const QString kind = disp.value(QStringLiteral("kind")).toString();
            static const QStringList kinds{QStringLiteral("todo"), QStringLiteral("waiting"),
                                           QStringLiteral("later"), QStringLiteral("done"),
                                           QStringLiteral("closed")};
            // An unknown kind is refused before anything changes, so neither the mark nor its rev
            // is saved.
            if (!kinds.contains(kind))
                return HostResponse::error(400, s("不认识的标记"));
            const QString until = disp.value(QStringLiteral("until")).toString();
            // A disp until is kept with any kind, though only later uses it for placement.
            setKind(kind, until.isEmpty() ? std::nullopt : std::optional<QString>(until));
        } else if (action == u"resolve" && !body.value(QStringLiteral("resolved")).toBool(true)) {
            // {"resolved": false} reactivates a resolved conversation.
            setKind(std::nullopt, std::nullopt);
        } else if (action == u"state") {
            // The older model's manual state: "todo", "waiting_others", or null to clear it.
            const QString state = body.value(QStringLiteral("state")).toString();
            // Maps the older model's names onto the stored kinds: waiting_others is stored as
            // waiting. Any other value clears the kind.
            if (state == u"todo")
                setKind(QStringLiteral("todo"), std::nullopt);
            else if (state == u"waiting_others")
                setKind(QStringLiteral("waiting"), std::nullopt);
            else
                setKind(std::nullopt, std::nullopt);
        } else if (action == u"snooze" && body.value(QStringLiteral("until")).isNull()) {
            // A snooze with an explicit null until wakes the card. An absent until is not null, so
            // it falls to the later branch below and snoozes until tomorrow.
            setKind(std::nullopt, std::nullopt);
        } else if (action == u"close" && !body.value(QStringLiteral("closed")).toBool(true)) {
            // close with closed false reopens the card. Without the field, toBool(true) sends it
            // to the close branch below.
            setKind(std::nullopt, std::nullopt);
        } else if (action == u"done" || action == u"resolve") {
            // resolve reaches this branch only when resolved is true or absent.
            setKind(QStringLiteral("done"), std::nullopt);
        } else if (action == u"close") {
            setKind(QStringLiteral("closed"), std::nullopt);
        } else if (action == u"todo") {
            setKind(QStringLiteral("todo"), std::nullopt);
        } else if (action == u"waiting" || action == u"waiting_others") {
            setKind(QStringLiteral("waiting"), std::nullopt);
        } else if (action == u"later" || action == u"snooze" || action == u"later_tomorrow") {
            QString until = untilText;
            // Without an until, the card snoozes to 09:00 local time tomorrow, stored as UTC. E.g.
            // on a host at UTC+2 the stamp ends in 07:00:00.000Z.
            if (until.isEmpty()) {
                const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(9, 0));
                until = tomorrow.toUTC().toString(Qt::ISODateWithMs);
            }
            setKind(QStringLiteral("later"), until);
        } else if (action == u"clear" || action == u"reopen" || action == u"restore" ||
                   action == u"recover" || action == u"unresolve" || action == u"now" ||
                   action == u"repark") {
            // Every one of these simply takes the card back into the inbox by dropping its kind.
            setKind(std::nullopt, std::nullopt);
        } else if (action == u"read" || action == u"ack" || action == u"got_it" || action == u"dismiss") {
            // Only a finished job can be marked as read. While the job runs, the action still
            // succeeds and raises rev but changes nothing else.
            if (job.value(QStringLiteral("status")).toString() != u"running")
                mark.seenJob = job.value(QStringLiteral("id")).toString();
        } else if (action == u"open" || action == u"open_remote" || action == u"progress" ||
                   action == u"approve" || action == u"answer" || action == u"still_waiting" ||
                   action == u"probe" || action == u"end_live") {
            // Nothing to remember: the client goes to the conversation.
        } else {
            // An unknown action is refused before rev changes, so nothing is saved.
            return HostResponse::error(400, s("不认识的操作"));
        }
        // Every accepted action raises rev, even one that changes nothing, so a second client
        // still holding the old rev gets a conflict.
        mark.rev += 1;
        marks.setLocked(key, mark);
        QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("exists"), true}};
        // Rebuilt after the save so the reply carries the new rev. If no card can be built, item
        // is left out while ok stays true.
        if (const auto item = itemLocked(account, session, true))
            reply.insert(QStringLiteral("item"), *item);
        return HostResponse::json(reply);
    }
};

QByteArray entityTag(const QByteArray &body)
{
    // A quoted prefix of 32 hex digits from the body's SHA-256, so identical inbox bodies always
    // give the same tag.
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(32) + '"';
}
} // namespace

void registerFocusRoutes(HostServer &server, HostState &state)
{
    // The shared pointer keeps one Focus alive for as long as any route closure holds it, so all
    // three routes share its marks and informed record.
    auto focus = std::make_shared<Focus>(state, state.dataDir() + QStringLiteral("/focus-marks.json"));

    server.route("GET", QStringLiteral("union-focus"),
                 [focus](const HostRequest &request, const QStringList &) {
                     // Every fetch computes the inbox afresh, so "fresh=1" needs nothing more.
                     const bool newer = request.param(QStringLiteral("v")) == u"2" && !oldInboxOnly();
                     // The full body is built even when the answer becomes a 304, because the tag
                     // is computed from it.
                     HostResponse response = HostResponse::json(focus->inbox(newer));
                     const QByteArray tag = entityTag(response.body);
                     // Compares the header as one exact value, so a list of tags or a weak tag
                     // never matches.
                     if (request.header("if-none-match") == tag) {
                         response.status = 304;
                         response.body.clear();
                     }
                     // The tag is sent with a 304 as well, so the client keeps a current tag.
                     response.headers.append({QByteArray("ETag"), tag});
                     return response;
                 });

    server.route("POST", QStringLiteral("union-focus"),
                 [focus](const HostRequest &request, const QStringList &) {
                     const std::optional<QJsonObject> body = request.jsonBody();
                     // The three string fields are checked before act runs. act itself answers
                     // unknown cards with 404 and unknown actions or kinds with 400.
                     if (!body || !body->value(QStringLiteral("action")).isString() ||
                         !body->value(QStringLiteral("accountId")).isString() ||
                         !body->value(QStringLiteral("sessionId")).isString())
                         return HostResponse::error(400, s("请求不完整"));
                     return focus->act(*body);
                 });

    if (server.config().testHooks)
        server.route("GET", QStringLiteral("union-focus/informed"),
                     [focus](const HostRequest &, const QStringList &) {
                         // Takes the marks mutex because act appends to informed while holding it.
                         QMutexLocker lock(&focus->marks.mutex());
                         return HostResponse::json(focus->informed);
                     });
}
