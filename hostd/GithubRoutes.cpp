/*
 * Serves the "github" routes for a project folder. GET requests report the local git state, the
 * working diff, or pull request data read from the repository's fixture. POST requests start an AI
 * review as a demo engine prompt, or answer a pull request creation or review once the repository
 * still matches what the client expected. Every git query goes through git(), a blocking child
 * process started in the resolved folder, and target() is the one place where client paths become
 * that folder. The fixture is read again on each request, keyed by the folder name of the
 * repository root. Successful POST answers are kept per account and request identifier in a
 * GithubPosts object shared by the POST route, so a repeated write returns its first answer.
 */
#include "DemoEngine.h"
#include "HostServer.h"
#include "HostState.h"
#include "Routes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <memory>

// The repository of a project folder as `git` reads it on this computer.
// GitHub itself is out of reach here: the login, the repository's name on
// GitHub, its pull requests with their checks, reviews and diffs come from
// a fixture per repository that tests write into the data folder
// ("github/<repository folder name>.json"); without one the host lists no
// pull requests and says it cannot reach GitHub.
//
// Paths from the client never reach git as arguments: git runs with the
// folder as its working directory, and a chosen repository must be one of
// the names the host listed for the folder.
namespace {

// Sent as the overview warning when no fixture exists, and as the 409 message when a write finds
// no login in the fixture.
const QString githubNoRemote = QStringLiteral("无法连接 GitHub，只显示本地仓库的状态。");

// Outcome of one git run: ok is true only for a normal exit with code zero. out still holds
// standard output after a failing exit code, and changedFiles and workingDiff read it without
// checking ok.
struct GitRun
{
    bool ok = false;
    QByteArray out;
};

// Runs git synchronously and blocks the calling thread. It waits up to 20 seconds, then kills the
// process, waits up to 2 more seconds, and returns not-ok with empty output.
GitRun git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("git"));
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a terminal prompt, git fails at once instead of waiting for credentials that no one
    // can type.
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Keeps read-only commands such as status from taking the optional index lock, so they do not
    // get in the way of the user's own git commands.
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    // Fixes the locale so git's output does not change with the user's language settings.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            process.readAllStandardOutput()};
}

// Trims the trailing newline. A failure and an empty output both give an empty string, so callers
// cannot tell them apart.
QString gitText(const QString &folder, const QStringList &arguments)
{
    const GitRun run = git(folder, arguments);
    return run.ok ? QString::fromUtf8(run.out).trimmed() : QString();
}

// The repositories directly inside a folder that is not one itself.
QStringList repositoriesIn(const QString &folder)
{
    QStringList names;
    // Symlinked directories are left out, so each listed name resolves inside the folder. A ".git"
    // file (as in worktrees) counts as well as a ".git" directory. A leading "-" is refused so
    // that a name can never read as a git option.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries)
        if (!entry.fileName().startsWith(u'-') &&
            QFileInfo::exists(entry.filePath() + QStringLiteral("/.git")))
            names.append(entry.fileName());
    return names;
}

// True only when git prints exactly "true". Inside a .git directory git prints "false", and
// outside any repository it fails, giving an empty string. A subfolder of a repository also
// counts.
bool isWorkTree(const QString &folder)
{
    return gitText(folder, {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")}) == u"true";
}

// Where the request points: the folder, or the chosen repository inside it.
struct GithubTarget
{
    QString folder;
    std::optional<HostResponse> refusal;
};

// cwd must be an absolute path to an existing directory. The canonical path resolves symlinks and
// "..", so "/work/x/../proj" with repo "app" gives "/work/proj/app" if "app" is listed there. An
// absent repo targets the folder itself, while an empty repo string is refused with 404.
GithubTarget target(const QString &cwd, const std::optional<QString> &repo)
{
    if (cwd.isEmpty() || !QDir::isAbsolutePath(cwd))
        return {{}, HostResponse::error(400, QStringLiteral("缺少项目文件夹"))};
    const QFileInfo info(cwd);
    if (!info.isDir())
        return {{}, HostResponse::error(404, QStringLiteral("项目文件夹不存在"))};
    const QString folder = info.canonicalFilePath();
    if (!repo)
        return {folder, std::nullopt};
    // Only a name the host lists for the folder: no separators, no "..", no
    // leading "-", nothing outside the folder.
    if (repo->isEmpty() || !repositoriesIn(folder).contains(*repo))
        return {{}, HostResponse::error(404, QStringLiteral("这个文件夹里没有这个仓库"))};
    return {folder + u'/' + *repo, std::nullopt};
}

// The data folder's fixture of a repository, or an empty object.
QJsonObject fixtureOf(const HostState &state, const QString &root)
{
    const QString name = QFileInfo(root).fileName();
    if (name.isEmpty() || name.startsWith(u'.'))
        return {};
    QFile file(state.dataDir() + QStringLiteral("/github/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The fixture's "nullActions" array lists action names; a listed action is answered with the
// literal JSON body null instead of its usual reply.
bool answersNull(const QJsonObject &fixture, const QString &action)
{
    return fixture.value(QStringLiteral("nullActions")).toArray().contains(action);
}

HostResponse nullAnswer()
{
    HostResponse response;
    response.body = "null";
    return response;
}

// The fixture's value wins. Otherwise the name comes from origin/HEAD with the 7-character
// "origin/" prefix removed ("origin/develop" gives "develop"), then from a local main or master,
// and last from the current branch. The result is empty when HEAD is detached and nothing else
// matched.
QString defaultBranch(const QString &root, const QJsonObject &fixture)
{
    if (fixture.value(QStringLiteral("defaultBranch")).isString())
        return fixture.value(QStringLiteral("defaultBranch")).toString();
    const QString remote =
        gitText(root, {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"),
                       QStringLiteral("refs/remotes/origin/HEAD")});
    if (remote.startsWith(QStringLiteral("origin/")))
        return remote.mid(7);
    for (const QString &name : {QStringLiteral("main"), QStringLiteral("master")})
        if (git(root, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                       QStringLiteral("refs/heads/") + name})
                .ok)
            return name;
    return gitText(root, {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                          QStringLiteral("--short"), QStringLiteral("HEAD")});
}

// Changed and untracked files with their added and removed line counts.
QJsonArray changedFiles(const QString &root, bool hasHead)
{
    QHash<QString, QPair<qint64, qint64>> counts;
    // Before the first commit there is no HEAD to compare against, so tracked files get no line
    // counts.
    if (hasHead) {
        const GitRun numstat = git(root, {QStringLiteral("diff"), QStringLiteral("--numstat"),
                                          QStringLiteral("-z"), QStringLiteral("HEAD")});
        // Each -z numstat record is "added<TAB>removed<TAB>path", and only records with exactly
        // three fields are counted. Binary files show "-", which toLongLong turns into 0.
        for (const QByteArray &entry : numstat.out.split('\0')) {
            const QList<QByteArray> parts = entry.split('\t');
            if (parts.size() == 3)
                counts.insert(QString::fromUtf8(parts.at(2)),
                              {parts.at(0).toLongLong(), parts.at(1).toLongLong()});
        }
    }
    QJsonArray files;
    const GitRun status = git(root, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                                     QStringLiteral("-z"), QStringLiteral("--untracked-files=all")});
    // Porcelain paths are relative to the repository top, as numstat's are, so the two match as
    // hash keys.
    const QList<QByteArray> entries = status.out.split('\0');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &entry = entries.at(i);
        // Skips the empty piece after the final NUL and anything too short to hold a two-letter
        // code, a space and a path.
        if (entry.size() < 4)
            continue;
        const QString code = QString::fromUtf8(entry.left(2)).trimmed();
        const QString path = QString::fromUtf8(entry.mid(3));
        if (code.startsWith(u'R') || code.startsWith(u'C'))
            ++i; // the original path follows a rename or copy
        QJsonObject file{{QStringLiteral("path"), path}, {QStringLiteral("status"), code}};
        if (code == u"??") {
            QFile untracked(root + u'/' + path);
            if (untracked.open(QIODevice::ReadOnly)) {
                // Reads at most the first 4 MiB, so a larger file is counted only that far.
                const QByteArray bytes = untracked.read(4 * 1024 * 1024);
                // Counts lines, including a last line without a newline: "a\nb" gives 1 + 1 = 2,
                // "a\n" gives 1, and an empty file gives 0.
                file.insert(QStringLiteral("additions"),
                            bytes.count('\n') + (bytes.endsWith('\n') || bytes.isEmpty() ? 0 : 1));
                file.insert(QStringLiteral("deletions"), 0);
            }
        } else if (counts.contains(path)) {
            file.insert(QStringLiteral("additions"), counts.value(path).first);
            file.insert(QStringLiteral("deletions"), counts.value(path).second);
        }
        files.append(file);
    }
    return files;
}

// Each field is empty when git fails. branch is also empty on a detached HEAD, and head (the full
// commit id) is also empty before the first commit.
struct RepositoryState
{
    QString root;
    QString branch;
    QString head;
};

RepositoryState repositoryState(const QString &folder)
{
    RepositoryState repository;
    repository.root = gitText(folder, {QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")});
    repository.branch = gitText(folder, {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                                         QStringLiteral("--short"), QStringLiteral("HEAD")});
    repository.head = gitText(folder, {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                       QStringLiteral("--quiet"), QStringLiteral("HEAD")});
    return repository;
}

// Changed files are listed from the repository root, so a request for a subfolder still sees every
// change in the repository. "repository" is added only when the fixture holds it as a string.
QJsonObject overviewOf(const HostState &state, const QString &folder)
{
    const RepositoryState repository = repositoryState(folder);
    const QJsonObject fixture = fixtureOf(state, repository.root);
    QJsonObject overview{
        {QStringLiteral("root"), repository.root},
        {QStringLiteral("branch"), repository.branch},
        {QStringLiteral("head"), repository.head},
        {QStringLiteral("login"), fixture.value(QStringLiteral("login")).toString()},
        {QStringLiteral("defaultBranch"), defaultBranch(repository.root, fixture)},
        {QStringLiteral("warning"),
         fixture.isEmpty() ? githubNoRemote : fixture.value(QStringLiteral("warning")).toString()},
        {QStringLiteral("files"), changedFiles(repository.root, !repository.head.isEmpty())},
        {QStringLiteral("pulls"), fixture.value(QStringLiteral("pulls")).toArray()},
    };
    if (fixture.value(QStringLiteral("repository")).isString())
        overview.insert(QStringLiteral("repository"), fixture.value(QStringLiteral("repository")));
    return overview;
}

// Comparing with HEAD covers both staged and unstaged changes. Before the first commit a plain
// diff compares the working tree with the index. Colour and external diff tools are turned off so
// the text stays a plain patch.
QJsonObject workingDiff(const QString &folder)
{
    const RepositoryState repository = repositoryState(folder);
    QStringList arguments{QStringLiteral("diff"), QStringLiteral("--no-color"),
                          QStringLiteral("--no-ext-diff")};
    if (!repository.head.isEmpty())
        arguments.append(QStringLiteral("HEAD"));
    const GitRun diff = git(repository.root, arguments);
    // Untracked files are listed separately, following the ignore rules, because git diff does not
    // show them.
    const GitRun others = git(repository.root, {QStringLiteral("ls-files"), QStringLiteral("--others"),
                                                QStringLiteral("--exclude-standard"), QStringLiteral("-z")});
    QJsonArray untracked;
    for (const QByteArray &path : others.out.split('\0'))
        if (!path.isEmpty())
            untracked.append(QString::fromUtf8(path));
    return QJsonObject{{QStringLiteral("text"), QString::fromUtf8(diff.out)},
                       {QStringLiteral("untracked"), untracked}};
}

// Returns the first pull in the fixture whose "number" equals the requested one.
std::optional<QJsonObject> pullOf(const QJsonObject &fixture, qint64 number)
{
    for (const QJsonValue &pull : fixture.value(QStringLiteral("pulls")).toArray())
        if (pull.toObject().value(QStringLiteral("number")).toInteger() == number)
            return pull.toObject();
    return std::nullopt;
}

// What the host answered each write request, so that a repeated request
// gets the same answer and posts nothing twice.
struct GithubPosts
{
    // Guards both answers and created. Callers hold it only for short lookups and updates, never
    // while git runs.
    QMutex mutex;
    QHash<QString, HostResponse> answers; // account + "\n" + requestId
    // Counts drafts created since start. It numbers their URLs, so the first gets pull 1001.
    int created = 0;
};

// The account must be present but plays no further part in a GET. Null answers are checked before
// dispatch, so nullActions can cover any action name, even one the host would otherwise refuse.
HostResponse answerGet(HostState &state, const HostRequest &request)
{
    const QString account = request.param(QStringLiteral("account")).value_or(QString());
    const QString action = request.param(QStringLiteral("action")).value_or(QString());
    if (account.isEmpty())
        return HostResponse::error(400, QStringLiteral("缺少账号"));
    const GithubTarget place = target(request.param(QStringLiteral("cwd")).value_or(QString()),
                                      request.param(QStringLiteral("repo")));
    if (place.refusal)
        return *place.refusal;
    if (!isWorkTree(place.folder)) {
        const QStringList names = repositoriesIn(place.folder);
        // Only an overview of the folder itself gets the list of repositories to choose from. A
        // request that already named a repository gets 404 rather than another list.
        if (action != u"overview" || names.isEmpty() || request.param(QStringLiteral("repo")))
            return HostResponse::error(404, QStringLiteral("这个文件夹不是 Git 仓库"));
        QJsonArray repositories;
        for (const QString &name : names)
            repositories.append(QJsonObject{{QStringLiteral("name"), name}});
        return HostResponse::json(QJsonObject{{QStringLiteral("chooseRepository"), true},
                                              {QStringLiteral("repositories"), repositories}});
    }
    const QJsonObject fixture = fixtureOf(state, repositoryState(place.folder).root);
    if (answersNull(fixture, action))
        return nullAnswer();
    if (action == u"overview")
        return HostResponse::json(overviewOf(state, place.folder));
    if (action == u"diff")
        return HostResponse::json(workingDiff(place.folder));
    if (action == u"pull" || action == u"pull-diff") {
        bool ok = false;
        // A missing or non-numeric number fails to parse and ends in the same 404 as an unknown
        // pull request.
        const qint64 number = request.param(QStringLiteral("number")).value_or(QString()).toLongLong(&ok);
        const std::optional<QJsonObject> pull = ok ? pullOf(fixture, number) : std::nullopt;
        if (!pull)
            return HostResponse::error(404, QStringLiteral("没有这个 PR"));
        if (action == u"pull")
            return HostResponse::json(*pull);
        // The diff text comes from the fixture's "pullDiffs" under the decimal number, for example
        // "42", and is empty when there is none. No untracked files ever come with it.
        return HostResponse::json(QJsonObject{
            {QStringLiteral("text"),
             fixture.value(QStringLiteral("pullDiffs")).toObject().value(QString::number(number)).toString()},
            {QStringLiteral("untracked"), QJsonArray()}});
    }
    return HostResponse::error(400, QStringLiteral("不支持的操作"));
}

// A review runs as a prompt of the demo engine in a new conversation of the
// account in the repository's folder.
HostResponse startReview(HostState &state, const QString &account, const QString &folder,
                         const QJsonObject &body, const QJsonObject &fixture)
{
    // Any language other than "en" gets the Chinese prompt and title.
    const bool english = body.value(QStringLiteral("language")).toString() == u"en";
    QString prompt = english ? QStringLiteral("Review the changes of this repository")
                             : QStringLiteral("评审这个仓库的改动");
    // Only a JSON number is appended: number 42 gives "... (PR #42)".
    if (body.value(QStringLiteral("number")).isDouble())
        prompt += QStringLiteral(" (PR #%1)").arg(body.value(QStringLiteral("number")).toInteger());
    // The state's mutex is held from creating the conversation until the job record is read, so
    // the *Locked calls run under it and the record read is the job just started.
    QMutexLocker lock(&state.mutex());
    const QString session = state.createConversationLocked(
        account, folder, english ? QStringLiteral("AI code review") : QStringLiteral("AI 代码评审"));
    const QString id = DemoEngine::startPromptLocked(
        state, QJsonObject{{QStringLiteral("accountId"), account},
                           {QStringLiteral("prompt"), prompt},
                           {QStringLiteral("cwd"), folder},
                           {QStringLiteral("sessionId"), session},
                           {QStringLiteral("requestId"), body.value(QStringLiteral("requestId"))}});
    QJsonObject job = state.jobLocked(id)->record;
    // Only the copy sent back loses the session; the stored job keeps it.
    if (fixture.value(QStringLiteral("reviewWithoutSession")).toBool())
        job.remove(QStringLiteral("sessionId"));
    return HostResponse::json(QJsonObject{{QStringLiteral("job"), job}});
}

// A draft pull request or a review, refused when the repository is no longer
// in the state the form was written against.
HostResponse post(GithubPosts &posts, const QString &folder, const QJsonObject &body,
                  const QJsonObject &fixture)
{
    const QString action = body.value(QStringLiteral("action")).toString();
    const RepositoryState repository = repositoryState(folder);
    QString branch = repository.branch;
    QString head = repository.head;
    // A review is checked against the pull request's branch and head commit from the fixture,
    // while a create is checked against the local branch and HEAD.
    if (action == u"review") {
        const std::optional<QJsonObject> pull =
            pullOf(fixture, body.value(QStringLiteral("number")).toInteger());
        if (!pull)
            return HostResponse::error(404, QStringLiteral("没有这个 PR"));
        branch = pull->value(QStringLiteral("headRefName")).toString();
        head = pull->value(QStringLiteral("headRefOid")).toString();
    }
    const QString login = fixture.value(QStringLiteral("login")).toString();
    if (login.isEmpty())
        return HostResponse::error(409, githubNoRemote);
    // A changed head commit gets its own message, checked before the branch, login and repository.
    // A missing expectedRepository matches only when the fixture also has no repository string.
    if (body.value(QStringLiteral("expectedHead")).toString() != head)
        return HostResponse::error(409, QStringLiteral("提交已经变了，请重新检查 Diff 后再提交"));
    if (body.value(QStringLiteral("expectedBranch")).toString() != branch ||
        body.value(QStringLiteral("expectedLogin")).toString() != login ||
        body.value(QStringLiteral("expectedRepository")).toString() !=
            fixture.value(QStringLiteral("repository")).toString())
        return HostResponse::error(409, QStringLiteral("仓库状态已经变了，请刷新后再提交"));
    // Null answers come only after every check has passed, so a stale form is still refused.
    if (answersNull(fixture, action))
        return nullAnswer();
    const QString site =
        QStringLiteral("https://github.com/") + fixture.value(QStringLiteral("repository")).toString();
    if (action == u"review")
        return HostResponse::json(QJsonObject{
            {QStringLiteral("url"),
             site +
                 QStringLiteral("/pull/%1#review").arg(body.value(QStringLiteral("number")).toInteger())}});
    // The counter is raised under the lock, so each created draft gets its own number: the second
    // create after start answers ".../pull/1002".
    QMutexLocker lock(&posts.mutex);
    ++posts.created;
    return HostResponse::json(
        QJsonObject{{QStringLiteral("url"), site + QStringLiteral("/pull/%1").arg(1000 + posts.created)}});
}

HostResponse answerPost(HostState &state, GithubPosts &posts, const HostRequest &request)
{
    const std::optional<QJsonObject> body = request.jsonBody();
    if (!body)
        return HostResponse::error(400, QStringLiteral("请求不是 JSON"));
    const QString account = body->value(QStringLiteral("account")).toString();
    const QString action = body->value(QStringLiteral("action")).toString();
    const QString requestId = body->value(QStringLiteral("requestId")).toString();
    // Both fields are needed because together they form the key for remembering answers.
    if (account.isEmpty() || requestId.isEmpty())
        return HostResponse::error(400, QStringLiteral("缺少账号或请求标识"));
    if (action != u"ai-review" && action != u"create" && action != u"review")
        return HostResponse::error(400, QStringLiteral("不支持的操作"));
    std::optional<QString> repo;
    // A repo value that is not a string is ignored, and the folder itself is targeted.
    if (body->value(QStringLiteral("repo")).isString())
        repo = body->value(QStringLiteral("repo")).toString();
    const GithubTarget place = target(body->value(QStringLiteral("cwd")).toString(), repo);
    if (place.refusal)
        return *place.refusal;
    // Unlike GET, a folder that is not a work tree is never offered a list of repositories.
    if (!isWorkTree(place.folder))
        return HostResponse::error(404, QStringLiteral("这个文件夹不是 Git 仓库"));
    const QString key = account + u'\n' + requestId;
    {
        QMutexLocker lock(&posts.mutex);
        // A remembered answer is returned before the fixture or the repository is read again, so a
        // retry gets the first URL or job even if the state has changed since.
        if (posts.answers.contains(key))
            return posts.answers.value(key);
    }
    const QJsonObject fixture = fixtureOf(state, repositoryState(place.folder).root);
    const HostResponse answer = action == u"ai-review"
                                    ? startReview(state, account, place.folder, *body, fixture)
                                    : post(posts, place.folder, *body, fixture);
    // A refusal is not remembered: the same request may be sent again once
    // the repository is back in the state it expects.
    if (answer.status >= 200 && answer.status < 300) {
        QMutexLocker lock(&posts.mutex);
        posts.answers.insert(key, answer);
    }
    return answer;
}

} // namespace

// state is captured by reference and must outlive the server's routes. The shared GithubPosts
// lives as long as the POST handler that holds it.
void registerGithubRoutes(HostServer &server, HostState &state)
{
    auto posts = std::make_shared<GithubPosts>();
    server.route("GET", QStringLiteral("github"), [&state](const HostRequest &request, const QStringList &) {
        return answerGet(state, request);
    });
    server.route("POST", QStringLiteral("github"),
                 [&state, posts](const HostRequest &request, const QStringList &) {
                     return answerPost(state, *posts, request);
                 });
}
