#pragma once

#include "text/ErrorWording.h"
#include "ui-kit/Look.h"

class QLabel;

// A calm inline error row: the symbol and the sentence its caller's wording
// gives for a raw message, asked again on every refresh so that a language
// switch re-reads them.
class ErrorLine final : public KitWidget
{
    Q_OBJECT
public:
    ErrorLine(const QString &message, ErrorWording wording, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const { return m_message; }
    QString displayText() const;
    QString symbol() const;

protected:
    void refresh() override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawIcon();

    QString m_message;
    ErrorWording m_wording;
    QLabel *m_icon;
    QLabel *m_text;
    bool m_iconDrawn = false;
};
