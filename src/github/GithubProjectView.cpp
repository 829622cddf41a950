/*
 * Builds the GitHub project sheet as a stack of pages: the project page at the bottom, pull and
 * review pages pushed above it. Each page redraws its whole body from its state on the state's
 * changed signal or a look change: githubBeginRedraw saves the focused control's name and makes a
 * fresh body, the page fills it, and githubFinishRedraw adds any error, swaps the body into the
 * scroll area keeping the scroll position, and restores focus. After a state change presentSheets
 * opens the diff or write sheet the state asks for. The review start and the file count outlive
 * redraws, and a change of workspace identity asks to close the sheet.
 */
#include "github/GithubProjectView.h"

#include "github/GithubDiffView.h"
#include "github/GithubReviewButton.h"
#include "github/GithubWidgets.h"
#include "github/GithubWriteView.h"
#include "github/core/GithubRules.h"
#include "text/Localization.h"
#include "ui-kit/Counts.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace {
// Pages are redrawn whole from their state; the control that had the focus
// gets it back by its name.
QString githubFocusedName(QWidget *root)
{
    QWidget *focused = QApplication::focusWidget();
    // Only a focused control inside `root` counts; focus anywhere else yields an empty name and
    // nothing is restored.
    return focused && root->isAncestorOf(focused) ? focused->objectName() : QString();
}

void githubRestoreFocus(QWidget *root, const QString &name)
{
    if (name.isEmpty())
        return;
    // findChild returns the first match, and a disabled or hidden control is left without focus.
    if (auto *widget = root->findChild<QWidget *>(name); widget && widget->isEnabled() && widget->isVisible())
        widget->setFocus();
}

// A fresh page body, installed in the scroll area once it is filled.
QVBoxLayout *githubFreshBody()
{
    // The body has no parent until githubInstallBody hands it to the scroll area.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("githubPageBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(18);
    return layout;
}

void githubInstallBody(QScrollArea *scroll, QVBoxLayout *layout)
{
    // The scroll position is read before the swap and set again after it, so a redraw does not
    // jump back to the top.
    const int position = scroll->verticalScrollBar()->value();
    if (QWidget *old = scroll->takeWidget()) {
        // Out of the page at once (no search finds it), freed once the
        // event that may have started this redraw is over.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    QWidget *body = layout->parentWidget();
    // The scroll area takes ownership of the new body.
    scroll->setWidget(body);
    // The body was built without a parent, so it must be shown explicitly.
    body->show();
    scroll->verticalScrollBar()->setValue(position);
}

QWidget *githubProgress(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->addStretch(1);
    auto *ring = new SpinningRing(24, holder);
    ring->setObjectName(QStringLiteral("githubProgress"));
    ring->setSpinning(true);
    layout->addWidget(ring);
    layout->addStretch(1);
    return holder;
}

QLabel *githubErrorRow(const QString &message)
{
    // Made without a parent; adding it to the body's layout reparents it.
    QLabel *label = githubwidgets::text(message, TextStyle::callout, &Ink::danger, nullptr, true);
    label->setObjectName(QStringLiteral("githubError"));
    return label;
}

// One whole redraw of a page: begun with the focused control's name, the
// bar's refresh enabled unless a load runs, and a fresh body to fill...
struct GithubPageRedraw
{
    // Object name of the control that had focus before the redraw, empty when none inside the page
    // did.
    QString focus;
    // Layout of the fresh body that the page fills.
    QVBoxLayout *body;
    // The body widget itself, used as the parent of the page's sections.
    QWidget *content;
};

GithubPageRedraw githubBeginRedraw(QWidget *root, QPushButton *refresh, bool loading)
{
    GithubPageRedraw redraw{githubFocusedName(root), githubFreshBody(), nullptr};
    // The content widget is the one the fresh layout was installed on.
    redraw.content = redraw.body->parentWidget();
    // The refresh button may be null; when present it is disabled while a load runs.
    if (refresh)
        refresh->setEnabled(!loading);
    return redraw;
}

// ...and ended with the state's error under the sections, the body in
// place of the old one and the focus back where it was.
void githubFinishRedraw(QWidget *root, QScrollArea *scroll, const GithubPageRedraw &redraw,
                        const std::optional<QString> &error)
{
    // The error goes after every section, and the stretch after it keeps the content at the top.
    if (error)
        redraw.body->addWidget(githubErrorRow(*error));
    redraw.body->addStretch(1);
    githubInstallBody(scroll, redraw.body);
    githubRestoreFocus(root, redraw.focus);
}

// Opens the diff of `state` as a sheet over `owner` unless one is open;
// closing it clears the state's diff.
template <class State> void githubPresentDiff(QWidget *owner, State *state, QPointer<GithubDiffView> &sheet)
{
    // presentSheets runs after every change, so this guard keeps a second sheet from opening while
    // one is still up or when there is no diff.
    if (!state->diff() || sheet)
        return;
    sheet = new GithubDiffView(*state->diff(), owner);
    // With delete-on-close the QPointer becomes null after the sheet closes, so a later diff can
    // open a new one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<State> guarded(state);
    // Clearing the diff on finish keeps the next state change from reopening it; the state is
    // guarded because it may be gone by then.
    QObject::connect(sheet, &QDialog::finished, owner, [guarded] {
        if (guarded)
            guarded->clearDiff();
    });
    // open shows the sheet window-modal and returns at once.
    sheet->open();
}

// Opens the form that writes to GitHub over `owner`; once it has posted,
// `state` reloads.
template <class State>
GithubWriteView *githubOpenWriteSheet(QWidget *owner, GithubWriteTarget target, const GithubSheetParts &parts,
                                      State *state)
{
    // The post callback reloads through a guarded pointer, so it does nothing if the state is
    // gone.
    QPointer<State> guarded(state);
    auto *sheet = new GithubWriteView(
        std::move(target), parts.requests,
        [guarded] {
            if (guarded)
                (void)guarded->load();
        },
        parts.openLink, owner);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QWidget *githubBar(QWidget *parent, const QString &title, std::function<void()> back,
                   std::function<void()> done, std::function<void()> refresh, QPushButton **refreshButton)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("githubBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 10, 16, 6);
    // Passing a back callback makes a back button; without one the leading button is done.
    auto *leading = new QPushButton(back ? L("返回") : L("完成"), bar);
    leading->setObjectName(back ? QStringLiteral("githubBack") : QStringLiteral("githubDone"));
    leading->setAccessibleName(leading->text());
    leading->setAutoDefault(false);
    if (back)
        leading->setIcon(Symbols::icon(QStringLiteral("chevron.left"), ink(&Ink::accent), 14));
    // Only one of the two callbacks is connected: back when given, done otherwise.
    QObject::connect(leading, &QAbstractButton::clicked, bar, back ? back : done);
    layout->addWidget(leading);
    layout->addStretch(1);
    // The bar outlives redraws of its page: its title follows the look itself.
    auto *heading = new InkLabel(title, 15, FontWeight::semibold, &Ink::text, bar);
    heading->setAccessibleName(title);
    heading->setObjectName(QStringLiteral("githubTitle"));
    layout->addWidget(heading);
    layout->addStretch(1);
    // Without a refresh callback a spacing as wide as the leading button keeps the title centred.
    if (refresh) {
        auto *button = new QPushButton(bar);
        button->setObjectName(QStringLiteral("githubRefresh"));
        button->setAccessibleName(L("刷新"));
        setPlainToolTip(button, L("刷新"));
        button->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), ink(&Ink::accent), 16));
        button->setAutoDefault(false);
        QObject::connect(button, &QAbstractButton::clicked, bar, refresh);
        layout->addWidget(button);
        // The out pointer lets the caller enable or disable refresh on later redraws.
        if (refreshButton)
            *refreshButton = button;
    } else {
        layout->addSpacing(leading->sizeHint().width());
    }
    return bar;
}

QScrollArea *githubScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // A resizable widget makes the body follow the viewport's width, so only vertical scrolling
    // remains.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget *githubFileRow(const GithubOverview::File &file)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *status =
        inkLabel(file.status, fonts::styledFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
                 githubwidgets::toneColor(githubrules::statusTone(file.status)), row);
    // A fixed width keeps the status letters in one column across rows.
    status->setFixedWidth(26);
    status->setObjectName(QStringLiteral("githubFileStatus"));
    layout->addWidget(status);
    QLabel *path = githubwidgets::text(file.path, TextStyle::callout, &Ink::text, row, false, true);
    path->setObjectName(QStringLiteral("githubFilePath"));
    layout->addWidget(path, 1);
    // The path in the object name makes each row findable by name.
    row->setObjectName(QStringLiteral("githubFile-") + file.path);
    row->setAccessibleName(file.status + u' ' + file.path);
    return row;
}
} // namespace

GithubProjectView::GithubProjectView(SavedHost host, QString accountID, QString directory,
                                     GithubSheetParts parts, QWidget *parent)
    : QWidget(parent), m_parts(std::move(parts)),
      m_state(new GithubProjectState(std::move(host), std::move(accountID), std::move(directory),
                                     m_parts.requests, this))
{
    setObjectName(QStringLiteral("githubProjectSheet"));
    setAccessibleName(L("GitHub 与代码评审"));
    setMinimumSize(620, 520);
    resize(720, 680);
    githubwidgets::applySheetStyle(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    m_projectPage = new QWidget(m_stack);
    m_projectPage->setObjectName(QStringLiteral("githubProjectPage"));
    hapticScope(m_projectPage, QStringLiteral("github-project"));
    auto *page = new QVBoxLayout(m_projectPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The project bar has no back, so its leading button is done and asks the owner to close;
    // refresh reloads the state.
    page->addWidget(githubBar(
        m_projectPage, L("GitHub 与代码评审"), {}, [this] { emit closeRequested(); },
        [this] { (void)m_state->load(); }, &m_refresh));
    m_scroll = githubScroll(m_projectPage);
    page->addWidget(m_scroll, 1);
    m_stack->addWidget(m_projectPage);

    // The review start is made before the first redraw because rebuild binds a button to
    // *m_reviewStart.
    renewReviewStart();
    connect(m_state, &GithubProjectState::changed, this, [this] {
        // The start is renewed before the redraw so the review button binds to the current one;
        // sheets are presented after the redraw.
        renewReviewStart();
        rebuild();
        presentSheets();
    });
    connect(&Look::shared(), &Look::changed, this, [this] {
        // A look change restyles and redraws but opens no sheets.
        githubwidgets::applySheetStyle(this);
        rebuild();
    });
    watchWorkspace();
    rebuild();
}

GithubProjectView::~GithubProjectView() = default;

void GithubProjectView::watchWorkspace()
{
    // The first values seen are the sheet's; any change afterwards closes it.
    m_identity = m_parts.current->identity();
    connect(m_parts.current.get(), &GithubCurrentAccount::changed, this, [this] {
        // An unchanged identity keeps the sheet open; any different identity asks to close it.
        if (m_parts.current->identity() != m_identity)
            emit closeRequested();
    });
}

void GithubProjectView::renewReviewStart()
{
    // The start belongs to the place it reviews: a new repository choice
    // makes a new one; a redraw keeps it, with its request identifier.
    if (m_reviewStart && m_reviewRepo == m_state->repo())
        return;
    if (m_reviewStart)
        m_reviewStart->deleteLater();
    m_reviewRepo = m_state->repo();
    m_reviewStart =
        new GithubReviewStart(m_state->place(), std::nullopt, m_parts.requests, m_parts.current, this);
    // A started review is recorded in the state and shown on a new page.
    connect(m_reviewStart, &GithubReviewStart::started, this, [this](const Conversation &conversation) {
        m_state->setReview(conversation);
        pushReview(conversation);
    });
}

void GithubProjectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; later shows keep what is there until refreshed.
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    (void)m_state->load();
}

int GithubProjectView::depth() const
{
    // The depth counts every page on the stack, the project page included.
    return m_stack->count();
}

QWidget *GithubProjectView::currentPage() const
{
    return m_stack->currentWidget();
}

void GithubProjectView::pushPage(QWidget *page)
{
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    page->setFocus();
}

void GithubProjectView::back()
{
    // The project page is never popped.
    if (m_stack->count() <= 1)
        return;
    QWidget *top = m_stack->widget(m_stack->count() - 1);
    m_stack->removeWidget(top);
    // Freed later because back may run from a click in that page's own bar.
    top->deleteLater();
    // Back at the project page, its recorded review is cleared.
    if (m_stack->count() == 1)
        m_state->setReview(std::nullopt);
    // When the page underneath is a pull page, its review is cleared and it reloads through
    // appear.
    if (auto *pull = qobject_cast<GithubPullPage *>(m_stack->currentWidget())) {
        pull->state().setReview(std::nullopt);
        pull->appear();
    }
    m_stack->currentWidget()->setFocus();
}

void GithubProjectView::openPull(qint64 number)
{
    // The bar's refresh reaches the page through a guarded pointer: the
    // page is made after its bar.
    auto target = std::make_shared<QPointer<GithubPullPage>>();
    QPushButton *refresh = nullptr;
    // The bar is made without a parent; the pull page takes it over.
    QWidget *bar = githubBar(
        nullptr, QStringLiteral("PR #") + QString::number(number), [this] { back(); }, {},
        [target] {
            if (*target)
                (void)(*target)->state().load();
        },
        &refresh);
    auto *pull = new GithubPullPage(m_state->place(), number, m_parts, bar, refresh, m_stack);
    *target = pull;
    pull->setObjectName(QStringLiteral("githubPullPage-") + QString::number(number));
    connect(pull, &GithubPullPage::reviewStarted, this,
            [this](const Conversation &conversation) { pushReview(conversation); });
    pushPage(pull);
    // Pushing first and then calling appear starts the page's first load.
    pull->appear();
}

void GithubProjectView::pushReview(const Conversation &conversation)
{
    auto *page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("githubReviewPage"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(githubBar(
        page, conversation.title, [this] { back(); }, {}, {}, nullptr));
    // Without a thread factory, or when it returns null, the page holds only its bar.
    if (m_parts.thread) {
        if (QWidget *thread = m_parts.thread(conversation, m_state->host(), page)) {
            thread->setObjectName(QStringLiteral("githubReviewConversation"));
            layout->addWidget(thread, 1);
        }
    }
    pushPage(page);
}

void GithubProjectView::presentSheets()
{
    githubPresentDiff(this, m_state, m_diffSheet);
    // A create request with no write sheet open yet opens the form.
    if (m_state->creating() && !m_writeSheet) {
        const std::optional<GithubOverview> &overview = m_state->overview();
        // Without an overview there is nothing to fill the target with, so the request is dropped.
        if (!overview) {
            m_state->setCreating(false);
            return;
        }
        // The target takes the head, branch and default branch from the overview and has no pull
        // number.
        GithubWriteTarget target{m_state->place(), overview->repository.value_or(QString()),
                                 overview->login,  overview->head,
                                 overview->branch, overview->defaultBranch,
                                 std::nullopt};
        m_writeSheet = githubOpenWriteSheet(this, std::move(target), m_parts, m_state);
        QPointer<GithubProjectState> state(m_state);
        // Resetting creating on finish keeps the next state change from opening the form again.
        connect(m_writeSheet, &QDialog::finished, this, [state] {
            if (state)
                state->setCreating(false);
        });
    }
}

void GithubProjectView::rebuild()
{
    const GithubProjectState &s = *m_state;
    const GithubPageRedraw redraw = githubBeginRedraw(m_projectPage, m_refresh, s.loading());
    QVBoxLayout *body = redraw.body;
    QWidget *content = redraw.content;
    if (s.showsProgress())
        body->addWidget(githubProgress(content));

    // Each use builds a fresh switch button, since the body and its rows are rebuilt on every
    // redraw; picking none returns to the choices.
    auto switchButton = [this](QWidget *parent) {
        QAbstractButton *button = githubwidgets::rowButton(
            L("仓库文件夹") + QStringLiteral(": ") + m_state->repo().value_or(QString()),
            QStringLiteral("folder"), QStringLiteral("githubSwitchRepo"), parent);
        connect(button, &QAbstractButton::clicked, this, [this] { m_state->pick(std::nullopt); });
        return button;
    };

    if (s.showsChoices()) {
        auto *section =
            new GithubSection(L("选择仓库"), L("这个文件夹不是 Git 仓库，下面是它里面的仓库。"), content);
        section->setObjectName(QStringLiteral("githubChoices"));
        for (const QString &name : *s.choices()) {
            QAbstractButton *row = githubwidgets::rowButton(name, QStringLiteral("folder"),
                                                            QStringLiteral("githubRepo-") + name, nullptr);
            connect(row, &QAbstractButton::clicked, this, [this, name] { m_state->pick(name); });
            section->addRow(row);
        }
        body->addWidget(section);
    }
    if (s.showsSwitchOnly()) {
        auto *section = new GithubSection(QString(), QString(), content);
        section->addRow(switchButton(nullptr));
        body->addWidget(section);
    }
    if (const std::optional<GithubOverview> &overview = s.overview()) {
        auto *header = new GithubSection(QString(), QString(), content);
        header->setObjectName(QStringLiteral("githubHeader"));
        header->addRow(githubwidgets::labelledValue(
            L("仓库"), githubrules::repositoryLabel(*overview, s.repo(), s.directory())));
        // In the header the switch appears only when a repository was picked from choices.
        if (s.repo() && s.choices())
            header->addRow(switchButton(nullptr));
        header->addRow(githubwidgets::labelledValue(
            L("当前分支"), overview->branch.isEmpty() ? L("分离的 HEAD") : overview->branch));
        if (!overview->login.isEmpty())
            header->addRow(githubwidgets::labelledValue(QStringLiteral("GitHub"), u'@' + overview->login));
        if (!overview->warning.isEmpty()) {
            // The warning text goes through the translator before showing.
            QLabel *warning = githubwidgets::text(Translator::shared().text(overview->warning),
                                                  TextStyle::callout, &Ink::muted, nullptr, true);
            warning->setObjectName(QStringLiteral("githubWarning"));
            header->addRow(warning);
        }
        body->addWidget(header);

        auto *work = new GithubSection(L("工作区改动"), QString(), content);
        work->setObjectName(QStringLiteral("githubWorkingTree"));
        auto *countRow = new QWidget;
        auto *countLayout = new QHBoxLayout(countRow);
        countLayout->setContentsMargins(0, 0, 0, 0);
        countLayout->addWidget(
            githubwidgets::text(L("变更文件"), TextStyle::body, &Ink::text, countRow, false, false));
        countLayout->addStretch(1);
        // The count lives on across redraws, so that it can show by how
        // much the number of changed files moved.
        if (m_fileCount) {
            // Reparenting into the new row takes the count out of the old body, which would
            // otherwise free it on deleteLater.
            m_fileCount->setParent(countRow);
            m_fileCount->setValue(overview->files.size());
        } else {
            m_fileCount = new LiveCount(overview->files.size(), std::nullopt, true, countRow);
            m_fileCount->setObjectName(QStringLiteral("githubFileCount"));
        }
        countLayout->addWidget(m_fileCount);
        // setParent hides a widget, so it is shown again after moving.
        m_fileCount->show();
        work->addRow(countRow);
        QAbstractButton *diff =
            githubwidgets::rowButton(L("查看 Diff"), QStringLiteral("doc.text.magnifyingglass"),
                                     QStringLiteral("githubViewDiff"), nullptr);
        // The diff button is off while loading or when there are no changed files.
        diff->setEnabled(!s.loading() && !overview->files.isEmpty());
        connect(diff, &QAbstractButton::clicked, this, [this] { (void)m_state->loadDiff(); });
        work->addRow(diff);
        // The button binds to the start kept across redraws, so its request identifier survives.
        work->addRow(new GithubReviewButton(*m_reviewStart));
        // Files beyond githubrules::listedFiles are left out, and a note below says only the first
        // ones are listed.
        for (qsizetype i = 0; i < std::min(overview->files.size(), githubrules::listedFiles); ++i)
            work->addRow(githubFileRow(overview->files.at(i)));
        if (overview->files.size() > githubrules::listedFiles) {
            QLabel *more = githubwidgets::text(L("仅展示前 30 个文件"), TextStyle::caption, &Ink::muted);
            more->setObjectName(QStringLiteral("githubMoreFiles"));
            work->addRow(more);
        }
        body->addWidget(work);

        auto *pulls = new GithubSection(QStringLiteral("Pull requests"), QString(), content);
        pulls->setObjectName(QStringLiteral("githubPulls"));
        QAbstractButton *create = githubwidgets::rowButton(L("创建草稿 PR"), QStringLiteral("plus"),
                                                           QStringLiteral("githubCreateDraft"), nullptr);
        create->setEnabled(githubrules::canCreateDraft(*overview));
        // Setting creating changes the state, and presentSheets then opens the form.
        connect(create, &QAbstractButton::clicked, this, [this] { m_state->setCreating(true); });
        pulls->addRow(create);
        for (const GithubPull &pull : overview->pulls) {
            auto *row = new QPushButton;
            row->setObjectName(QStringLiteral("githubPull-") + QString::number(pull.number));
            row->setAccessibleName(pull.title + u' ' + githubrules::pullMeta(pull));
            row->setFlat(true);
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(48);
            // The row is flat and borderless, so a focus background marks keyboard focus.
            row->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                              "QPushButton:focus { background: %1; border-radius: 6px; }")
                                   .arg(ink(&Ink::selected).name(QColor::HexArgb)));
            auto *rowLayout = new QVBoxLayout(row);
            rowLayout->setContentsMargins(0, 3, 0, 3);
            rowLayout->setSpacing(5);
            QLabel *title = githubwidgets::text(pull.title, TextStyle::body, &Ink::text, row);
            // Clicks pass through the labels to the row button.
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(title);
            QLabel *meta = githubwidgets::text(githubrules::pullMeta(pull), TextStyle::caption, &Ink::muted,
                                               row, false, false);
            meta->setAttribute(Qt::WA_TransparentForMouseEvents);
            rowLayout->addWidget(meta);
            // The number is copied so the lambda holds no reference into the overview.
            const qint64 number = pull.number;
            connect(row, &QAbstractButton::clicked, this, [this, number] { openPull(number); });
            pulls->addRow(row);
        }
        // When there is a warning, the no-pulls note is left out.
        if (overview->pulls.isEmpty() && overview->warning.isEmpty())
            pulls->addRow(githubwidgets::text(L("暂无 PR"), TextStyle::body, &Ink::muted));
        if (!overview->pulls.isEmpty())
            pulls->addRow(githubwidgets::text(L("显示最近 30 条 PR"), TextStyle::caption, &Ink::muted));
        body->addWidget(pulls);
    }
    githubFinishRedraw(m_projectPage, m_scroll, redraw, s.error());
}

GithubPullPage::GithubPullPage(GithubPlace place, qint64 number, const GithubSheetParts &parts, QWidget *bar,
                               QPushButton *refreshButton, QWidget *parent)
    : QWidget(parent), m_parts(parts), m_state(new GithubPullState(place, number, parts.requests, this)),
      m_reviewStart(new GithubReviewStart(place, number, parts.requests, parts.current, this)),
      m_refresh(refreshButton)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar, made parentless by openPull, is taken into this page.
    bar->setParent(this);
    hapticScope(this, QStringLiteral("github-pr"));
    layout->addWidget(bar);
    m_scroll = githubScroll(this);
    layout->addWidget(m_scroll, 1);
    // A state change redraws and then opens any diff the state asks for.
    connect(m_state, &GithubPullState::changed, this, [this] {
        rebuild();
        presentSheets();
    });
    connect(m_reviewStart, &GithubReviewStart::started, this, [this](const Conversation &conversation) {
        m_state->setReview(conversation);
        emit reviewStarted(conversation);
    });
    // A look change only redraws.
    connect(&Look::shared(), &Look::changed, this, &GithubPullPage::rebuild);
    rebuild();
}

void GithubPullPage::appear()
{
    (void)m_state->load();
}

void GithubPullPage::presentSheets()
{
    // Only the diff sheet opens here; the write sheet is opened by the submit button.
    githubPresentDiff(this, m_state, m_diffSheet);
}

void GithubPullPage::rebuild()
{
    const GithubPullState &s = *m_state;
    const GithubPageRedraw redraw = githubBeginRedraw(this, m_refresh, s.loading());
    QVBoxLayout *body = redraw.body;
    QWidget *content = redraw.content;
    // The spinner shows only while the first load has no pull yet; later loads keep the content on
    // screen.
    if (s.loading() && !s.pull())
        body->addWidget(githubProgress(content));
    if (const std::optional<GithubPull> &pull = s.pull()) {
        auto *header = new GithubSection(QString(), QString(), content);
        header->setObjectName(QStringLiteral("githubPullHeader"));
        header->addRow(githubwidgets::text(pull->title, TextStyle::headline, &Ink::text, nullptr, true));
        header->addRow(
            githubwidgets::text(githubrules::pullBranchLine(*pull), TextStyle::caption, &Ink::muted));
        // The link row shows only when the pull's URL passes githubrules::webLink.
        if (const std::optional<QUrl> url = githubrules::webLink(pull->url)) {
            QAbstractButton *link = githubwidgets::rowButton(L("在 GitHub 打开"), QStringLiteral("safari"),
                                                             QStringLiteral("githubPullLink"), nullptr);
            connect(link, &QAbstractButton::clicked, this, [this, target = *url] {
                // Opening does nothing when no link opener was given.
                if (m_parts.openLink)
                    m_parts.openLink(target);
            });
            header->addRow(link);
        }
        if (pull->body && !pull->body->isEmpty()) {
            auto *toggle = new QToolButton;
            toggle->setObjectName(QStringLiteral("githubPullBodyToggle"));
            toggle->setText(L("PR 说明"));
            toggle->setAccessibleName(L("PR 说明"));
            toggle->setCheckable(true);
            toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            toggle->setArrowType(Qt::RightArrow);
            toggle->setAutoRaise(true);
            QLabel *text = githubwidgets::text(*pull->body, TextStyle::callout, &Ink::text, nullptr, true);
            text->setObjectName(QStringLiteral("githubPullBody"));
            header->addRow(toggle);
            header->addRow(text);
            // The group stays open or closed across redraws of the page.
            toggle->setChecked(m_bodyOpen);
            toggle->setArrowType(m_bodyOpen ? Qt::DownArrow : Qt::RightArrow);
            text->setVisible(m_bodyOpen);
            // The connection is tied to this redraw's label, so it goes away with the old body.
            connect(toggle, &QToolButton::toggled, text, [this, toggle, text](bool open) {
                m_bodyOpen = open;
                text->setVisible(open);
                toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            });
        }
        body->addWidget(header);

        auto *checks = new GithubSection(L("检查状态"), QString(), content);
        checks->setObjectName(QStringLiteral("githubChecks"));
        if (pull->statusCheckRollup && !pull->statusCheckRollup->isEmpty()) {
            int index = 0;
            for (const GithubPull::Check &check : *pull->statusCheckRollup) {
                auto *row = new QWidget;
                // Checks are named by their position in the list.
                row->setObjectName(QStringLiteral("githubCheck-") + QString::number(index++));
                auto *rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->addWidget(githubwidgets::text(githubrules::checkLabel(check), TextStyle::callout,
                                                         &Ink::text, row, false, false));
                rowLayout->addStretch(1);
                QLabel *result = githubwidgets::text(
                    check.result(), TextStyle::callout,
                    githubwidgets::toneColor(githubrules::checkTone(check.result())), row, false, false);
                result->setObjectName(QStringLiteral("githubCheckResult"));
                rowLayout->addWidget(result);
                checks->addRow(row);
            }
        } else {
            checks->addRow(githubwidgets::text(L("暂无检查记录"), TextStyle::body, &Ink::muted));
        }
        body->addWidget(checks);

        auto *review = new GithubSection(L("代码评审"), QString(), content);
        review->setObjectName(QStringLiteral("githubCodeReview"));
        auto *counts = new QWidget;
        auto *countsLayout = new QHBoxLayout(counts);
        countsLayout->setContentsMargins(0, 0, 0, 0);
        countsLayout->setSpacing(7);
        countsLayout->addWidget(new ChangeCounts(pull->additions, pull->deletions, counts));
        // The changed-file count shows only when the pull reports one.
        if (pull->changedFiles)
            countsLayout->addWidget(
                githubwidgets::text(QString::number(*pull->changedFiles) + u' ' + L("变更文件"),
                                    TextStyle::caption, &Ink::muted, counts, false, false));
        countsLayout->addStretch(1);
        review->addRow(counts);
        QAbstractButton *diff =
            githubwidgets::rowButton(L("查看 Diff"), QStringLiteral("doc.text.magnifyingglass"),
                                     QStringLiteral("githubPullDiff"), nullptr);
        connect(diff, &QAbstractButton::clicked, this, [this] { (void)m_state->loadDiff(); });
        review->addRow(diff);
        review->addRow(new GithubReviewButton(*m_reviewStart));
        QAbstractButton *submit = githubwidgets::rowButton(L("提交评审意见"), QStringLiteral("text.bubble"),
                                                           QStringLiteral("githubSubmitReview"), nullptr);
        submit->setEnabled(s.canSubmit());
        connect(submit, &QAbstractButton::clicked, this, [this] {
            // Does nothing while a write sheet is open, or when the pull or overview has gone
            // since the redraw.
            if (m_writeSheet || !m_state->pull() || !m_state->overview())
                return;
            const GithubPull &current = *m_state->pull();
            const GithubOverview &overview = *m_state->overview();
            // Unlike the draft target, this one uses the pull's head commit and branch names and
            // carries the PR number.
            GithubWriteTarget target{m_state->place(),    overview.repository.value_or(QString()),
                                     overview.login,      current.headRefOid,
                                     current.headRefName, current.baseRefName,
                                     m_state->number()};
            m_writeSheet = githubOpenWriteSheet(this, std::move(target), m_parts, m_state);
        });
        review->addRow(submit);
        review->addRow(githubwidgets::text(L("AI 评审结果保存在对话中，提交到 GitHub 需单独确认。"),
                                           TextStyle::caption, &Ink::muted));
        body->addWidget(review);

        auto *reviews = new GithubSection(L("评审记录"), QString(), content);
        reviews->setObjectName(QStringLiteral("githubReviews"));
        if (pull->reviews && !pull->reviews->isEmpty()) {
            for (const GithubPull::Review &entry : *pull->reviews) {
                auto *item = new QWidget;
                auto *itemLayout = new QVBoxLayout(item);
                itemLayout->setContentsMargins(0, 0, 0, 0);
                itemLayout->setSpacing(6);
                itemLayout->addWidget(githubwidgets::text(githubrules::reviewHeader(entry),
                                                          TextStyle::caption, &Ink::muted, item));
                // A review with an empty or missing body shows only its header line.
                if (entry.body && !entry.body->isEmpty())
                    itemLayout->addWidget(
                        githubwidgets::text(*entry.body, TextStyle::callout, &Ink::text, item, true));
                reviews->addRow(item);
            }
        } else {
            reviews->addRow(githubwidgets::text(L("暂无评审记录"), TextStyle::body, &Ink::muted));
        }
        body->addWidget(reviews);
    }
    // The pull's error goes under its sections, and focus returns to the control that had it.
    githubFinishRedraw(this, m_scroll, redraw, s.error());
}
