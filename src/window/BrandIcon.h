#pragma once

#include <QWidget>

// The rounded brand mark of the first-run and welcome screens and the sidebar.
class BrandIcon final : public QWidget
{
    Q_OBJECT
public:
    explicit BrandIcon(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
