#pragma once

#include <QAbstractButton>

// One of the action rows at the top of the sidebar.
class SidebarActionRow final : public QAbstractButton
{
    Q_OBJECT
public:
    SidebarActionRow(const QString &title, const QString &icon, bool primary,
                            QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_primary;
    bool m_hovered = false;
};
