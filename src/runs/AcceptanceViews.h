#pragma once

#include "model/AcceptanceEvidence.h"
#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "ui-kit/Look.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;
class QLabel;
class RelayTransport;

// Diff lines coloured by their first character.
class MarkedLines final : public KitWidget
{
    Q_OBJECT
public:
    MarkedLines(QStringList lines, bool coloured, QWidget *parent = nullptr);
    int lineCount() const { return int(m_lines.size()); }

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_lines;
    bool m_coloured;
    QVBoxLayout *m_layout;
};

// One changed file: its path, its line counts or a short note, its former name.
class AcceptanceFileRow final : public KitWidget
{
    Q_OBJECT
public:
    explicit AcceptanceFileRow(AcceptanceCard::File file, QWidget *parent = nullptr);

protected:
    void refresh() override;

private:
    AcceptanceCard::File m_file;
    QVBoxLayout *m_layout;
};

// The page of one changed file's diff, fetched from the host when shown.
class AcceptanceDiffView final : public KitWidget
{
    Q_OBJECT
public:
    AcceptanceDiffView(SavedHost host, std::shared_ptr<RelayTransport> relay, Conversation session,
                       std::optional<QString> job, AcceptanceCard::File file, QWidget *parent = nullptr);
    const std::optional<AcceptanceDiff> &diff() const { return m_diff; }
    const std::optional<QString> &error() const { return m_error; }
    // Fetches the diff again (each time the page is shown).
    void load();

signals:
    void loaded();

protected:
    void refresh() override;
    void showEvent(QShowEvent *event) override;

private:
    void apply(std::optional<AcceptanceDiff> diff, std::optional<QString> error);
    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    Conversation m_session;
    std::optional<QString> m_job;
    AcceptanceCard::File m_file;
    std::optional<AcceptanceDiff> m_diff;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    QVBoxLayout *m_content;
};

// The card with the host's evidence of one round: verdict, missing evidence,
// plan, changed files with their diffs, commits, pull request, commands and
// produced files. It only reads.
class AcceptanceCardView final : public KitWidget
{
    Q_OBJECT
public:
    using Card = AcceptanceCard;

    // A relayed host's evidence is read through `relay`.
    AcceptanceCardView(SavedHost host, std::shared_ptr<RelayTransport> relay, Conversation session,
                       std::optional<QString> job, std::function<void(const QString &)> open,
                       QWidget *parent = nullptr);
    const std::optional<Card> &card() const { return m_card; }
    const std::optional<QString> &error() const { return m_error; }
    void load();
    // Shows a card without asking the host (previews and tests of layout).
    void setCard(std::optional<Card> card, std::optional<QString> error);
    // Pushes the diff page of a changed file inside the card.
    void openDiff(const Card::File &file);
    void back();

signals:
    void loaded();
    void dismissRequested();
    void pullRequestOpened(const QUrl &url);

protected:
    void refresh() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildList(QVBoxLayout *list);
    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    Conversation m_session;
    std::optional<QString> m_job;
    std::function<void(const QString &)> m_open;
    std::optional<Card> m_card;
    std::optional<QString> m_error;
    bool m_shownOnce = false;
    QStackedWidget *m_stack;
    QVBoxLayout *m_list;
    QLabel *m_title;
};
