#pragma once

#include "library/LibraryView.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class LibraryTasks;

// The sheets and alerts of the library screen, one presentation at a time:
// the sheets it builds itself (the archive, the batch management, the
// avatar), the composer's (a new conversation, a new project), those of
// other subsystems it was given, and the alerts of a project's path, the
// backup's health and a switch of connection. A sheet asked for while
// another is open opens once that one has gone; so does the step stored
// for after the account panel or the sheet (`setNextStep`).
class LibrarySheets final : public QObject
{
    Q_OBJECT
public:
    // What a sheet hands back to the screen.
    struct Screen
    {
        // The composer started a conversation.
        std::function<void(const Conversation &)> started;
        // The composer added the project in this folder.
        std::function<void(const QString &)> projectAdded;
    };

    LibrarySheets(LibraryView &view, LibraryTasks &tasks, Screen screen);

    bool available(LibrarySheet sheet) const;
    void present(LibrarySheet sheet);
    void dismiss();
    std::optional<LibrarySheet> sheet() const { return m_sheet; }
    QDialog *sheetWidget() const { return m_sheetWidget; }

    // What the next sheet is opened for.
    const BatchSessionScope &batchScope() const { return m_batchScope; }
    void setBatchScope(const BatchSessionScope &scope) { m_batchScope = scope; }
    const QString &githubDirectory() const { return m_githubDirectory; }
    void setGithubDirectory(const QString &directory) { m_githubDirectory = directory; }
    const QString &composeDirectory() const { return m_composeDirectory; }
    void setComposeDirectory(const QString &directory) { m_composeDirectory = directory; }

    // The alerts.
    QDialog *alert() const { return m_alert; }
    const std::optional<QString> &detailPath() const { return m_detailPath; }
    void showPath(const QString &path);
    bool showsBackupHealth() const { return m_showBackupHealth; }
    void setShowBackupHealth(bool show);
    const std::optional<SavedHost> &proposedConnection() const { return m_proposedConnection; }
    void proposeConnection(const SavedHost &host);

    // The step to run once the account panel or the sheet has gone (a later
    // one replaces it), and its running.
    void setNextStep(std::function<void()> step) { m_next = std::move(step); }
    void runNextStep();

signals:
    void sheetChanged();
    void alertChanged();

private:
    void closed();
    void applyProfileAction(ProfileAction action);
    void showAlert(QDialog *dialog);
    void presentPath();
    void presentBackupHealth();
    void presentConnection();

    LibraryView &m_view;
    const LibraryView::ComposerSheets &m_sheets;
    const LibraryView::Screens &m_screens;
    LibraryTasks &m_tasks;
    const Screen m_screen;

    std::optional<LibrarySheet> m_sheet;
    QPointer<QDialog> m_sheetWidget;
    BatchSessionScope m_batchScope = BatchSessionScope::all();
    QString m_githubDirectory;
    QString m_composeDirectory;
    std::function<void()> m_next;

    QPointer<QDialog> m_alert;
    std::optional<QString> m_detailPath;
    bool m_showBackupHealth = false;
    std::optional<SavedHost> m_proposedConnection;
};
