#pragma once

#include "transcript/core/ReaderActions.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class ReplyProse;

// A self-contained reading demo: a fixed sample reply in the web reader with
// working quote, expand and CSV export, to try the reading features without
// a host. Nothing of it is stored or sent.
class ReaderDemoView final : public QWidget
{
    Q_OBJECT
public:
    static const QString sample;

    explicit ReaderDemoView(QWidget *parent = nullptr);
    const ReaderActions &actions() const { return m_actions; }
    QString quote() const { return m_quote; }
    // Where an export is saved, empty for nowhere; by default the user picks
    // a file. The demo may be gone by the time it answers.
    using SaveLocation = std::function<QCoro::Task<QString>(const QString &suggestedName)>;
    void setSaveLocation(SaveLocation location) { m_saveLocation = std::move(location); }

private:
    void setQuote(const QString &quote);
    void exportText(const QString &text);
    static QCoro::Task<> saveExport(QPointer<ReaderDemoView> self, QString text);
    void showSaveFailure(const QString &error);
    void paintEvent(QPaintEvent *event) override;

    ReaderActions m_actions;
    QString m_quote;
    QWidget *m_quoteBar;
    QLabel *m_quoteText;
    QPushButton *m_removeQuote;
    ReplyProse *m_reply;
    SaveLocation m_saveLocation;
};
