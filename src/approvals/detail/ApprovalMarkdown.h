#pragma once

#include "ui-kit/Look.h"

class QScrollArea;
class TranscriptProse;

// A passage of agent-written Markdown inside an approval (the plan, an
// option's preview), drawn like the replies it stands beside, on paper
// with a thin border. It grows with its text up to `maxHeight` and
// scrolls beyond that.
class ApprovalMarkdownBox final : public KitWidget
{
    Q_OBJECT
public:
    ApprovalMarkdownBox(const QString &markdown, int maxHeight, QWidget *parent = nullptr);
    TranscriptProse *prose() const { return m_prose; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeProse();
    int m_maxHeight;
    QScrollArea *m_scroll;
    TranscriptProse *m_prose;
};
