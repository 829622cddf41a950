#pragma once

#include "github/GithubDiffView.h"
#include "github/GithubWriteView.h"
#include "github/core/GithubProjectState.h"
#include "github/core/GithubPullState.h"
#include "github/core/GithubReviewStart.h"
#include "ui-kit/Counts.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QScrollArea;
class QStackedWidget;
class QUrl;
class QVBoxLayout;
class QLabel;
class QPushButton;

// What the GitHub sheet needs from the application beyond its folder.
struct GithubSheetParts
{
    GithubRequests requests;
    std::shared_ptr<GithubCurrentAccount> current;
    // The conversation screen of a started review.
    std::function<QWidget *(const Conversation &, const SavedHost &, QWidget *parent)> thread;
    // Opens a web address (only http and https reach it).
    std::function<void(const QUrl &)> openLink;
};

class GithubPullPage;

// The GitHub sheet of one project folder, a stack of pages: the project
// page (the repository, or the repositories inside the folder to choose
// from; the working-tree changes; the pull requests), a pull request's page,
// and a started review's conversation. It closes itself when the current
// account or the selected host changes.
class GithubProjectView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubProjectView)
public:
    GithubProjectView(SavedHost host, QString accountID, QString directory, GithubSheetParts parts,
                      QWidget *parent = nullptr);
    ~GithubProjectView() override;

    GithubProjectState &state() const { return *m_state; }
    GithubReviewStart &reviewStart() const { return *m_reviewStart; }
    // The pages shown, the project page first.
    int depth() const;
    QWidget *currentPage() const;
    void openPull(qint64 number);
    void back();
    GithubDiffView *diffSheet() const { return m_diffSheet; }
    GithubWriteView *writeSheet() const { return m_writeSheet; }

signals:
    // The sheet is done (its close button, or the workspace moved on).
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void presentSheets();
    void pushReview(const Conversation &conversation);
    void pushPage(QWidget *page);
    QWidget *bar(const QString &title, bool canGoBack, std::function<void()> refresh,
                 QPushButton **refreshButton);
    void watchWorkspace();
    void renewReviewStart();

    GithubSheetParts m_parts;
    GithubProjectState *m_state;
    GithubReviewStart *m_reviewStart = nullptr;
    std::optional<QString> m_reviewRepo;
    QStackedWidget *m_stack;
    QWidget *m_projectPage;
    QScrollArea *m_scroll;
    QPushButton *m_refresh = nullptr;
    QPointer<LiveCount> m_fileCount;
    QPointer<GithubDiffView> m_diffSheet;
    QPointer<GithubWriteView> m_writeSheet;
    std::pair<std::optional<QString>, std::optional<QString>> m_identity;
    bool m_loadedOnce = false;
};

// One pull request: its title, branches and state, checks, the review
// actions, and the submitted reviews.
class GithubPullPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GithubPullPage)
public:
    GithubPullPage(GithubPlace place, qint64 number, const GithubSheetParts &parts, QWidget *bar,
                   QPushButton *refreshButton, QWidget *parent = nullptr);
    GithubPullState &state() const { return *m_state; }
    GithubReviewStart &reviewStart() const { return *m_reviewStart; }
    GithubDiffView *diffSheet() const { return m_diffSheet; }
    GithubWriteView *writeSheet() const { return m_writeSheet; }
    // Loads again (each time the page comes back to the front).
    void appear();

signals:
    void reviewStarted(const Conversation &conversation);

private:
    void rebuild();
    void presentSheets();
    const GithubSheetParts &m_parts;
    GithubPullState *m_state;
    GithubReviewStart *m_reviewStart;
    QScrollArea *m_scroll;
    QPushButton *m_refresh;
    QPointer<GithubDiffView> m_diffSheet;
    QPointer<GithubWriteView> m_writeSheet;
    bool m_bodyOpen = false;
};
