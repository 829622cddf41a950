#pragma once

#include "ui-kit/Look.h"

class QLabel;

// A calm inline error row: an icon chosen from the raw message's wording
// and the friendly text for it.
class ErrorLine final : public KitWidget
{
    Q_OBJECT
public:
    explicit ErrorLine(const QString &message, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const { return m_message; }
    QString displayText() const;
    QString symbol() const;

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_message;
    QLabel *m_icon;
    QLabel *m_text;
};
