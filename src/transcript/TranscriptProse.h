#pragma once

#include "transcript/ReadingBrowser.h"
#include "transcript/core/TranscriptMarkdown.h"
#include "ui-kit/Look.h"
#include "ui-kit/Typography.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class MarkdownParseCoordinator;
class QLabel;
class QVBoxLayout;
class QScrollArea;
class QToolButton;
class NativeReadingText;
class BuiltOnSight;
class QAbstractScrollArea;

namespace transcriptprose {
// The sizes a passage draws with, from its role, the size step and the
// reading zoom.
struct Sizes
{
    double prose = 0;
    double code = 0;
    double tableCell = 0;   // before the size step, which the font helper adds
    double placeholder = 0; // likewise
    double heading(int level) const;

    double roleSize = 0;
    double delta = 0;
    double scale = 1;
};
Sizes sizes(const TextRole &role, ReadingSize step, double scale, double dynamic = 1.0);

// The reading zoom stored under "reading.fontScale" (1 when unset).
double storedScale();
inline const QString fontScaleKey = QStringLiteral("reading.fontScale");

// The first 2048 characters, shown until a long text is parsed.
QString placeholderText(const QString &content);

// A table cell's runs as the rich text of a label: code, bold, italic and
// struck-through runs marked, everything else escaped.
QString cellHtml(const AttributedText &cell);

// The items of a block's tool bar menu: expand always, CSV export only when
// there is CSV.
struct ToolMenuItem
{
    QString objectName;
    QString title;
    QString symbol;
};
QList<ToolMenuItem> toolMenu(bool hasCsv);
} // namespace transcriptprose

// A small bar over a code card or a table: an optional title, a copy button
// and a menu with expand and (for tables) CSV export.
class BlockToolBar final : public KitWidget
{
    Q_OBJECT
public:
    BlockToolBar(const std::optional<QString> &title, QString source, QString copy,
                 std::optional<QString> csv, const QString &idSuffix, QWidget *parent = nullptr);
    void setActions(ReaderActions actions) { m_actions = std::move(actions); }
    QToolButton *copyButton() const { return m_copy; }
    QToolButton *menuButton() const { return m_more; }

protected:
    void refresh() override;

private:
    QLabel *m_title = nullptr;
    QToolButton *m_copy;
    QToolButton *m_more;
    QString m_source;
    QString m_copyText;
    std::optional<QString> m_csv;
    ReaderActions m_actions;
};

// Shows the Markdown text of a message or any passage: prose, code cards and
// tables, parsed at once from the caches when it can and off the main
// thread otherwise (the raw text shows meanwhile).
class TranscriptProse final : public KitWidget
{
    Q_OBJECT
public:
    TranscriptProse(const QString &content, const TextRole &role, bool hugging = false,
                    bool streaming = false, ReaderActions actions = desktopReaderActions(),
                    QWidget *parent = nullptr);
    // For a long finished text alone in a scroll view: the sections of the
    // first screen are built at once, the rest wait in empty places
    // of their estimated height and are built as they come near the scroll
    // view's sight. What the reader sees stays in place when a part above it
    // is built.
    struct BuiltInSight
    {
    };
    TranscriptProse(BuiltInSight, const QString &content, const TextRole &role, ReaderActions actions,
                    QWidget *parent = nullptr);
    ~TranscriptProse() override;

    void setContent(const QString &content, bool streaming);
    void setActions(ReaderActions actions);
    const QString &content() const { return m_content; }
    // The document on screen (none while the placeholder shows).
    TranscriptMarkdownPtr document() const;
    bool showsPlaceholder() const;

    // Prose wraps to the width; code cards and tables alone do not, and are
    // laid out by their size.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void refresh() override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    TranscriptProse(const QString &content, const TextRole &role, bool hugging, bool streaming,
                    ReaderActions actions, bool inSight, QWidget *parent);
    void contentChanged();
    void rebuild();
    QWidget *sectionWidget(const TranscriptMarkdown &document, const TranscriptMarkdown::Section &section,
                           const transcriptprose::Sizes &sizes);
    void updateSection(qsizetype index, const TranscriptMarkdown &document,
                       const TranscriptMarkdown::Section &section, const transcriptprose::Sizes &sizes);
    void clearSections();
    void placeSections(const TranscriptMarkdownPtr &document, const transcriptprose::Sizes &sizes);
    void insertPlace(int at, qsizetype first, qsizetype count);
    void buildPlace(BuiltOnSight *place, int from, int to);
    void buildNearSight(BuiltOnSight *painted = nullptr);
    int estimatedHeight(qsizetype first, qsizetype count, int width) const;
    void watchScrollArea();

    QString m_content;
    TextRole m_role;
    bool m_hugging;
    bool m_streaming;
    ReaderActions m_actions;
    TranscriptMarkdownPtr m_loaded;
    TranscriptMarkdownPtr m_shown;
    MarkdownParseCoordinator *m_parser = nullptr;
    QVBoxLayout *m_layout;
    QLabel *m_placeholder = nullptr;
    QList<QWidget *> m_sections;
    QList<quint64> m_sectionKeys;

    // Building in sight: the document the places stand for, each place with
    // the sections it holds, and how each section is measured meanwhile.
    struct Place
    {
        BuiltOnSight *widget = nullptr;
        qsizetype first = 0;
        qsizetype count = 0;
    };
    struct Estimate
    {
        int characters = 0; // of prose, CJK counted twice
        int blocks = 0;
        int lines = 0; // of code and table rows
        bool code = false;
    };
    bool m_inSight = false;
    bool m_buildingInSight = false;
    TranscriptMarkdownPtr m_placed;
    QList<Place> m_places;
    QList<Estimate> m_estimates;
    double m_charWidth = 7;
    int m_proseLine = 20;
    int m_codeLine = 16;
    int m_rowHeight = 28;
    QPointer<QAbstractScrollArea> m_scrollArea;
};
