/*
 * Decodes an approval request and every record nested in it from JSON, one fromJson per record
 * type, filling each member from the JSON key of the same name. Nested lists and objects (options,
 * questions, edits, fields, scopes, patch files) are read as typed values of those records.
 * Members read with required() are ones the decoded record always carries, while members read with
 * optional() stay std::nullopt when the reader yields no value. That lets a caller tell a key that
 * was not sent apart from an empty string, zero or false.
 */
#include "model/JobApproval.h"

#include "model/detail/JsonMaps.h"

// Label and description are read as required and preview as optional, in the same order as the
// aggregate's members, so the brace initialisation lines up with label, description, preview.
JobApproval::Question::Option JobApproval::Question::Option::fromJson(const JsonReader &json)
{
    return Option{json.required<QString>("label"), json.required<QString>("description"),
                  json.optional<QString>("preview")};
}

JobApproval::Question JobApproval::Question::fromJson(const JsonReader &json)
{
    Question q;
    q.question = json.required<QString>("question");
    q.header = json.optional<QString>("header");
    // multiSelect is read as required, so the header's default of false never survives a decode;
    // it only holds for a Question built in code.
    q.multiSelect = json.required<bool>("multiSelect");
    q.options = json.required<QList<Option>>("options");
    return q;
}

JobApproval::Edit JobApproval::Edit::fromJson(const JsonReader &json)
{
    // The JSON keys "old" and "new" fill the aggregate's first and second members in that order,
    // which is why `replacement` needs no name of its own here.
    return Edit{json.required<QString>("old"), json.required<QString>("new")};
}

JobApproval::Field JobApproval::Field::fromJson(const JsonReader &json)
{
    return Field{json.required<QString>("key"), json.required<QString>("value")};
}

JobApproval::Scope JobApproval::Scope::fromJson(const JsonReader &json)
{
    return Scope{json.required<QString>("id"), json.required<QString>("kind"), json.required<QString>("label")};
}

// Only path and kind are required. The line counts and the flags stay std::nullopt when absent, so
// "not reported" stays distinct from 0 or false.
JobApproval::Patch::File JobApproval::Patch::File::fromJson(const JsonReader &json)
{
    File f;
    f.path = json.required<QString>("path");
    f.kind = json.required<QString>("kind");
    f.movedTo = json.optional<QString>("movedTo");
    f.diff = json.optional<QString>("diff");
    f.added = json.optional<qint64>("added");
    f.removed = json.optional<qint64>("removed");
    f.hidden = json.optional<qint64>("hidden");
    f.outside = json.optional<bool>("outside");
    f.binary = json.optional<bool>("binary");
    f.missing = json.optional<bool>("missing");
    f.unparsed = json.optional<bool>("unparsed");
    f.clipped = json.optional<bool>("clipped");
    return f;
}

JobApproval::Patch JobApproval::Patch::fromJson(const JsonReader &json)
{
    Patch p;
    p.files = json.required<QList<File>>("files");
    // total is read from its own key and is not counted from files, so nothing here ties it to
    // files.size().
    p.total = json.required<qint64>("total");
    p.missing = json.optional<bool>("missing");
    p.truncated = json.optional<bool>("truncated");
    p.grantRoot = json.optional<QString>("grantRoot");
    return p;
}

// Five members (id, tool, title, preview, status) are read as required; every other member is
// optional and depends on the kind of request.
JobApproval JobApproval::fromJson(const JsonReader &json)
{
    JobApproval a;
    a.id = json.required<QString>("id");
    a.tool = json.required<QString>("tool");
    a.title = json.required<QString>("title");
    a.preview = json.required<QString>("preview");
    a.status = json.required<QString>("status");
    a.questions = json.optional<QList<Question>>("questions");
    // Answers are read as a string-to-string map; QMap keeps them sorted by key whatever order the
    // JSON had.
    a.answers = json.optional<QMap<QString, QString>>("answers");
    a.requestedAt = json.optional<QString>("requestedAt");
    a.risk = json.optional<QString>("risk");
    a.reason = json.optional<QString>("reason");
    a.command = json.optional<QString>("command");
    a.note = json.optional<QString>("note");
    a.path = json.optional<QString>("path");
    a.content = json.optional<QString>("content");
    a.plan = json.optional<QString>("plan");
    a.url = json.optional<QString>("url");
    a.scope = json.optional<QString>("scope");
    a.denyReason = json.optional<QString>("denyReason");
    a.tier = json.optional<QString>("tier");
    a.digest = json.optional<QString>("digest");
    // The QStringList members accept the QList<QString> that is read here.
    a.warnings = json.optional<QList<QString>>("warnings");
    a.highlights = json.optional<QList<QString>>("highlights");
    a.edits = json.optional<QList<Edit>>("edits");
    a.fields = json.optional<QList<Field>>("fields");
    a.scopes = json.optional<QList<Scope>>("scopes");
    // The nested patch goes through Patch::fromJson, whose files in turn go through
    // Patch::File::fromJson.
    a.patch = json.optional<Patch>("patch");
    return a;
}
