#pragma once

#include "ui-kit/Look.h"

// A small outlined capsule that marks a row as coming from a CLI account or
// from API services. The text is shown as given; it has no fill of its own
// and sits on the row's background. Every inset scales with the text size,
// and the tag keeps its size in a narrow row rather than cut its text.
class SourceTag final : public KitWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SourceTag)
public:
    explicit SourceTag(const QString &text, double size = 9.5, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    double textSize() const { return m_size; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What accessibility reads for a tag: "API" names API services, any
    // other text a CLI account.
    static QString spokenName(const QString &text);

protected:
    void refresh() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QFont tagFont() const;

    QString m_text;
    double m_size;
};
