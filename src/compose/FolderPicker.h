#pragma once

#include "compose/core/FolderPickerRules.h"
#include "model/SavedHost.h"
#include "ui-kit/KitSheet.h"

#include <QAbstractButton>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class ErrorLine;
class QLabel;
class QToolButton;
class QVBoxLayout;
class RelayTransport;
class KitButton;
class TextRoleField;

// A square button with one symbol in the secondary button look.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    SymbolButton(const QString &symbol, const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbol;
    bool m_hovering = false;
};

// The sheet in which the user chooses a working folder on a host: it browses
// the host's folders one at a time, walks up and down, takes a typed absolute
// path or one of the recent project folders, and hands the chosen path to
// `onSelect` just before it closes. A relayed host's folders are read
// through `relay`.
class FolderPicker final : public KitSheet
{
    Q_OBJECT
public:
    FolderPicker(SavedHost host, std::shared_ptr<RelayTransport> relay, QStringList recent,
                    const QString &selected, bool startAtHome, std::function<void(QString)> onSelect,
                    QWidget *parent = nullptr);
    ~FolderPicker() override;

    const std::optional<QString> &location() const { return m_location; }
    const std::optional<DirectoryListing> &listing() const { return m_listing; }
    const std::optional<QString> &error() const { return m_error; }
    // How many loads have finished (listed or failed); tests wait on it.
    int loadsFinished() const { return m_loadsFinished; }
    // Goes to a folder (none: the starting folder) and loads it.
    void browse(const std::optional<QString> &path);

signals:
    void loadFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void refresh() override;

private:
    QCoro::Task<> load(std::shared_ptr<CancelToken> cancel);
    void choose(const QString &path);
    void apply();
    void rebuildList();

    SavedHost m_host;
    std::shared_ptr<RelayTransport> m_relay;
    QStringList m_recent;
    bool m_startAtHome;
    std::function<void(QString)> m_onSelect;
    std::optional<QString> m_location;
    std::optional<DirectoryListing> m_listing;
    std::optional<QString> m_error;
    std::shared_ptr<CancelToken> m_load;
    int m_loadsFinished = 0;
    bool m_chosen = false;

    SymbolButton *m_up;
    QLabel *m_path;
    QToolButton *m_recentButton = nullptr;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    TextRoleField *m_typed;
    KitButton *m_go;
    KitButton *m_use;
};
