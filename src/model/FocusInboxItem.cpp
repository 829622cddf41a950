/*
 * Decodes one inbox card and its parts from the host's JSON, then answers every question the views
 * ask about the card. Each derived rule has a branch for the newer model, chosen by is138() (a
 * column is present), and one for the older model. The newer branch mostly reads the host's own
 * words (exits, primary, held, kind). The older branch reads bucket, reason and the manual state.
 * The decoders only fill fields, while the rules only read them, so a rule may dereference a field
 * whose presence is implied by the branch it sits in.
 */
#include "model/FocusInboxItem.h"

#include "model/FocusDate.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"

namespace {
// An absent list contains nothing, so every exit check on a card without exits is false.
bool contains(const std::optional<QStringList> &list, const QString &value)
{
    return list && list->contains(value);
}
} // namespace

FocusInboxItem::ActiveJob FocusInboxItem::ActiveJob::fromJson(const JsonReader &json)
{
    ActiveJob job;
    job.id = json.required<QString>("id");
    job.status = json.required<QString>("status");
    job.startedAt = json.required<QString>("startedAt");
    job.endedAt = json.optional<QString>("endedAt");
    job.error = json.optional<QString>("error");
    job.approvals = json.required<QList<JobApproval>>("approvals");
    return job;
}

FocusInboxItem::PlanProgress FocusInboxItem::PlanProgress::fromJson(const JsonReader &json)
{
    return PlanProgress{json.required<qint64>("completed"), json.required<qint64>("total")};
}

// The wire names differ from the fields: "unionMode" fills chainMode, and fromJson below reads
// "unionChain" into handoffChain.
FocusInboxItem::Chain FocusInboxItem::Chain::fromJson(const JsonReader &json)
{
    Chain chain;
    chain.logicalId = json.required<QString>("logicalId");
    chain.chainMode = json.required<bool>("unionMode");
    chain.segmentCount = json.required<qint64>("segmentCount");
    chain.engines = json.required<QStringList>("engines");
    return chain;
}

FocusInboxItem::Question::Line FocusInboxItem::Question::Line::fromJson(const JsonReader &json)
{
    return Line{json.required<QString>("kind"), json.required<QString>("text")};
}

FocusInboxItem::Question FocusInboxItem::Question::fromJson(const JsonReader &json)
{
    Question question;
    question.ask = json.required<QString>("ask");
    question.options = json.required<QStringList>("options");
    question.lines = json.required<QList<Line>>("lines");
    return question;
}

FocusInboxItem::AutomationRef FocusInboxItem::AutomationRef::fromJson(const JsonReader &json)
{
    return AutomationRef{json.required<QString>("id"), json.required<QString>("title")};
}

FocusInboxItem::Source FocusInboxItem::Source::fromJson(const JsonReader &json)
{
    return Source{json.required<QString>("kind"), json.optional<QString>("name")};
}

FocusInboxItem::Manual FocusInboxItem::Manual::fromJson(const JsonReader &json)
{
    Manual manual;
    manual.state = json.optional<QString>("state");
    manual.snoozeUntil = json.optional<QString>("snoozeUntil");
    manual.held = json.optional<bool>("held");
    return manual;
}

// Only a value that is not an object yields an empty key. A "key" that is not a string leaves the
// key empty. An "args" that is missing or not an array leaves the list empty.
FocusInboxItem::WhyArgs FocusInboxItem::WhyArgs::fromJsonValue(const QJsonValue &value)
{
    WhyArgs why;
    if (!value.isObject())
        return why;
    const QJsonObject object = value.toObject();
    const QJsonValue key = object.value(QLatin1String("key"));
    if (key.isString())
        why.key = key.toString();
    const QJsonValue args = object.value(QLatin1String("args"));
    if (args.isArray()) {
        QStringList texts;
        for (const QJsonValue &arg : args.toArray()) {
            // For example, {"key":"k","args":["3",4]} keeps the key "k" with no arguments, so
            // text() still looks the line up but fills nothing in.
            if (!arg.isString())
                return why; // one stray element spoils the list, not the line
            texts.append(arg.toString());
        }
        why.args = texts;
    }
    return why;
}

const QSet<QString> &FocusInboxItem::WhyArgs::singular()
{
    // Built once on first use and shared by every call. Each entry is a whole lookup key with its
    // "%@".
    static const QSet<QString> keys{
        QStringLiteral("在跑 · %@ 分钟没有新动静"),
        QStringLiteral("在跑 · %@ 小时没有新动静"),
        QStringLiteral("在跑 · %@ 天没有新动静"),
        QStringLiteral("标了 %@ 天"),
        QStringLiteral("已等别人 %@ 天"),
        QStringLiteral("%@ 天没处理"),
        QStringLiteral("%@ 天没人动"),
        QStringLiteral("还有 %@ 步没做"),
    };
    return keys;
}

std::optional<QString> FocusInboxItem::WhyArgs::text() const
{
    // An empty key is no line at all, whatever arguments came with it.
    if (key.isEmpty())
        return std::nullopt;
    const QString placeholder = QStringLiteral("%@");
    Translator &localization = Translator::shared();
    // The singular applies only when there is exactly one argument and it is the text "1". The
    // lookup key is the listed key with its placeholder replaced by "1", so the translation table
    // needs that filled-in key as an entry of its own.
    if (args == QStringList{QStringLiteral("1")} && singular().contains(key)) {
        QString singularKey = key;
        singularKey.replace(placeholder, QStringLiteral("1"));
        return localization.text(singularKey);
    }
    // The host's texts go in as they are: each fills the next placeholder
    // after the text already filled in, so an argument that itself holds
    // "%@" is never filled again, and nothing here is a format string.
    QString text = localization.text(key);
    // from only moves forward. For "a %@ b %@" with args ["%@","2"], the first fill leaves the
    // text as it was and sets from to 4, so the second fill lands at 7 and gives "a %@ b 2".
    qsizetype from = 0;
    for (const QString &arg : args) {
        const qsizetype at = text.indexOf(placeholder, from);
        // Arguments beyond the last placeholder are dropped. With fewer arguments than
        // placeholders, the remaining "%@" stay in the text.
        if (at < 0)
            continue;
        text.replace(at, placeholder.size(), arg);
        from = at + arg.size();
    }
    return text;
}

FocusInboxItem::Disp FocusInboxItem::Disp::fromJson(const JsonReader &json)
{
    Disp disp;
    disp.kind = json.required<QString>("kind");
    disp.at = json.required<QString>("at");
    disp.until = json.optional<QString>("until");
    disp.by = json.optional<QString>("by");
    return disp;
}

FocusInboxItem::Ended FocusInboxItem::Ended::fromJson(const JsonReader &json)
{
    Ended ended;
    ended.kind = json.required<QString>("kind");
    ended.since = json.required<QString>("since");
    ended.recoverable = json.optional<bool>("recoverable");
    return ended;
}

FocusInboxItem FocusInboxItem::fromJson(const JsonReader &json)
{
    FocusInboxItem item;
    item.id = json.required<QString>("id");
    item.accountId = json.required<QString>("accountId");
    item.accountLabel = json.required<QString>("accountLabel");
    item.engine = json.required<QString>("engine");
    item.bucket = json.required<QString>("bucket");
    item.reason = json.required<QString>("reason");
    item.activityAt = json.required<QString>("activityAt");
    item.session = json.required<Conversation>("session");
    item.followed = json.required<bool>("followed");
    item.resolved = json.required<bool>("resolved");
    item.lastMessagePreview = json.optional<QString>("lastMessagePreview");
    item.activeJob = json.optional<ActiveJob>("activeJob");
    item.planProgress = json.optional<PlanProgress>("planProgress");
    item.handoffChain = json.optional<Chain>("unionChain");
    item.lane = json.optional<QString>("lane");
    item.why = json.optional<QString>("why");
    item.question = json.optional<Question>("question");
    item.foldedUnder = json.optional<QString>("foldedUnder");
    item.foldedCount = json.optional<qint64>("foldedCount");
    item.automation = json.optional<AutomationRef>("automation");
    item.source = json.optional<Source>("source");
    item.note = json.optional<QString>("note");
    // Three outcomes: no "manual" key leaves manual absent, an object is decoded, and any other
    // value (null, a string) gives a present Manual with nothing set. isHeld and the other
    // older-model rules then see a manual state that holds no mark.
    if (json.has(QLatin1String("manual"))) {
        const QJsonValue manual = json.value(QLatin1String("manual"));
        item.manual = manual.isObject() ? json.required<Manual>("manual") : Manual{};
    }
    // A present column makes the card follow the newer model for every rule below, even when the
    // column is empty.
    item.column = json.optional<QString>("column");
    item.section = json.optional<QString>("section");
    item.kind = json.optional<QString>("kind");
    item.since = json.optional<QString>("since");
    // A present "whyArgs" always yields a value, even an empty one, because fromJsonValue never
    // fails.
    if (json.has(QLatin1String("whyArgs")))
        item.whyArgs = WhyArgs::fromJsonValue(json.value(QLatin1String("whyArgs")));
    item.held = json.optional<QString>("held");
    item.disp = json.optional<Disp>("disp");
    item.ended = json.optional<Ended>("ended");
    item.openable = json.optional<bool>("openable");
    item.quiet = json.optional<bool>("quiet");
    item.repliesDuring = json.optional<bool>("repliesDuring");
    item.askDone = json.optional<bool>("askDone");
    item.dueOf = json.optional<QString>("dueOf");
    item.queuePaused = json.optional<qint64>("queuePaused");
    item.primary = json.optional<QString>("primary");
    item.secondary = json.optional<QString>("secondary");
    item.exits = json.optional<QStringList>("exits");
    item.jobId = json.optional<QString>("jobId");
    item.approvalIds = json.optional<QStringList>("approvalIds");
    item.rev = json.optional<qint64>("rev");
    return item;
}

QString FocusInboxItem::effectiveColumn() const
{
    // A host column wins outright. Without one, a lane of waiting, stuck or review goes to "you"
    // and a running lane to "running". Any other lane falls through to the bucket.
    if (column)
        return *column;
    if (lane) {
        if (*lane == u"waiting" || *lane == u"stuck" || *lane == u"review")
            return QStringLiteral("you");
        if (*lane == u"running")
            return QStringLiteral("running");
    }
    if (bucket == u"running")
        return QStringLiteral("running");
    if (bucket == u"waiting_others" || bucket == u"later")
        return QStringLiteral("parked");
    if (bucket == u"following" || bucket == u"resolved" || bucket == u"closed")
        return QStringLiteral("settled");
    // Buckets not named above, such as "needs_you", land in "you". For example, bucket "later"
    // with no lane gives "parked".
    return QStringLiteral("you");
}

QString FocusInboxItem::effectiveSection() const
{
    if (section)
        return *section;
    // An absent lane compares unequal here, so only a present "review" lane makes the section
    // "read".
    if (lane == u"review")
        return QStringLiteral("read");
    if (bucket == u"waiting_others")
        return QStringLiteral("waiting");
    if (bucket == u"later")
        return QStringLiteral("later");
    if (bucket == u"closed")
        return QStringLiteral("ended");
    return QStringLiteral("act");
}

bool FocusInboxItem::canResolve() const
{
    // In the newer model, only the host's exits decide. Bucket and reason are not read.
    if (is138())
        return contains(exits, QStringLiteral("done"));
    const bool editorWaiting = session.editor && session.editor->status == u"waiting";
    // A pending question can be resolved even in the running bucket, because this check comes
    // before the bucket check. That holds only while the session's editor is not waiting.
    if (question && !editorWaiting)
        return true;
    if (bucket == u"running")
        return false;
    // The remaining reasons mean the card still waits on an approval, an answer, an unknown
    // outcome or the editor, so it cannot be marked resolved.
    return reason != u"approval_pending" && reason != u"question_pending" && reason != u"outcome_unknown" &&
           reason != u"editor_waiting";
}

bool FocusInboxItem::isClosed() const
{
    // Dereferencing column is fine here because is138() holds only when column is present. The
    // host's raw section is compared here, not effectiveSection.
    if (is138())
        return *column == u"settled" && (section == u"ended" || kind == u"closed");
    return bucket == u"closed";
}

bool FocusInboxItem::showsDone() const
{
    if (is138()) {
        // Any held mark hides the separate done control, even when the exits list "done".
        if (held)
            return false;
        return contains(exits, QStringLiteral("done")) && primary != u"done";
    }
    // In the older model, a card already resolved or closed never shows done again.
    return canResolve() && bucket != u"resolved" && !isClosed();
}

bool FocusInboxItem::allows(const QString &action) const
{
    if (is138())
        return contains(exits, action);
    // The older host lists no exits, so every action is allowed and the menu decides by bucket and
    // state.
    return true;
}

bool FocusInboxItem::isHeld() const
{
    // Any held mark counts, even an empty string. In the older model, only an explicit held true
    // counts.
    if (is138())
        return held.has_value();
    return manual && manual->held == true;
}

bool FocusInboxItem::isTodo() const
{
    if (is138())
        return kind == u"todo" || held == u"todo";
    return manual && manual->state == u"todo";
}

bool FocusInboxItem::isWaitingOthers() const
{
    if (is138())
        return kind == u"waiting" || held == u"waiting";
    return manual && manual->state == u"waiting_others";
}

std::optional<QDateTime> FocusInboxItem::snoozeDate() const
{
    if (is138()) {
        // The newer host gives the snooze end in the disposition's "until". The older host gives
        // it in the manual state.
        if (disp && disp->until)
            return parseFocusDate(*disp->until);
        return std::nullopt;
    }
    if (manual && manual->snoozeUntil)
        return parseFocusDate(*manual->snoozeUntil);
    return std::nullopt;
}

std::optional<QString> FocusInboxItem::settledAs() const
{
    // Only these three kinds count as settled, and the older model never reports one here.
    if (is138() && (kind == u"done" || kind == u"closed" || kind == u"ended"))
        return kind;
    return std::nullopt;
}

std::optional<QString> FocusInboxItem::mainAction() const
{
    // The host's primary is passed on as is, so a newer card may have no main action.
    if (is138())
        return primary;
    // In the older model, the reason code picks the action. A reason not listed here, such as
    // "editor_waiting", yields none.
    if (reason == u"approval_pending")
        return QStringLiteral("approve");
    if (reason == u"question_pending")
        return QStringLiteral("answer");
    if (reason == u"awaiting_reply" || reason == u"snooze_due")
        return QStringLiteral("see_reply");
    if (reason == u"job_failed" || reason == u"quota_limited" || reason == u"outcome_unknown")
        return QStringLiteral("handle");
    if (reason == u"actively_running")
        return QStringLiteral("progress");
    if (reason == u"manual_todo")
        return QStringLiteral("open");
    return std::nullopt;
}

bool FocusInboxItem::offersBackToInbox() const
{
    // The card needs both conditions: a done or closed kind, and "clear" among its exits. An older
    // card never offers this.
    if (is138())
        return (kind == u"done" || kind == u"closed") && allows(QStringLiteral("clear"));
    return false;
}

std::optional<QString> FocusInboxItem::secondaryAction() const
{
    if (is138())
        return secondary;
    return std::nullopt;
}

std::optional<QString> FocusInboxItem::heldMark() const
{
    if (is138())
        return held;
    return std::nullopt;
}

bool FocusInboxItem::tellsOwnReason() const
{
    return is138();
}

bool FocusInboxItem::listsExits() const
{
    return is138();
}

bool FocusInboxItem::marksConversation() const
{
    return !is138();
}

std::optional<QString> FocusInboxItem::agentName() const
{
    // A card from an API source may still have no name when the host sent none.
    if (source && source->kind == u"api")
        return source->name;
    return std::nullopt;
}

std::optional<QString> FocusInboxItem::sourceTag() const
{
    if (!source)
        return std::nullopt;
    // Any source kind other than "api", including an empty one, is tagged as a CLI.
    return source->kind == u"api" ? QStringLiteral("API") : QStringLiteral("CLI");
}
