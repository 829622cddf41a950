#pragma once

#include <QWidget>

// Holds content that sizes its height to its width in a column at most
// `widest` wide, insets included, centred, with `inset` on every side.
class CentredReadingColumn final : public QWidget
{
public:
    CentredReadingColumn(QWidget *content, int widest, int inset, QWidget *parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeContent();
    int columnWidth(int width) const;

    QWidget *m_content;
    int m_widest;
    int m_inset;
};
