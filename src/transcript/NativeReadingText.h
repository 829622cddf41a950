#pragma once

#include "transcript/core/ReaderActions.h"
#include "transcript/TextLayoutCache.h"

#include <QTextBrowser>
#include <QUrl>
#include <optional>

class QMenu;

namespace nativereadingtext {
// Where a clicked link in transcript text goes.
enum class LinkRoute
{
    ignore,  // a scheme outside https, http, file, razedufile, tel, mailto
    browser, // Ctrl-click on a web address: the default browser
    open,    // everything else: the reading callbacks' `open`
};
LinkRoute route(const QUrl &url, bool controlHeld);
// Whether a width proposal may reuse the size measured at `measuredWidth`.
bool reusesMeasurement(double measuredWidth, double proposedWidth, double measuredHeight);
} // namespace nativereadingtext

// Routes a clicked link: ignored, opened in the browser, or reported as
// written to `actions.open`.
void openTranscriptLink(const QUrl &url, const ReaderActions &actions);

// One prose section or one code block shown as read-only, selectable text
// sized to its width, with link routing and a context menu that opens web
// links in the browser and quotes the selection.
class NativeReadingText final : public QTextBrowser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NativeReadingText)
public:
    struct Signature
    {
        quint64 contentHash = 0;
        TextLayoutCache::StyleKey styleKey;
        bool operator==(const Signature &) const = default;
    };

    explicit NativeReadingText(QWidget *parent = nullptr);

    void setProse(std::span<const TranscriptMarkdown::Block> blocks, quint64 contentHash, double size,
                  double fontSizeDelta, TextLayoutCache::HeadingSize headingSize, bool hugging,
                  ReaderActions actions);
    void setCode(const AttributedText &code, quint64 contentHash, double size, ReaderActions actions);

    // The size the text takes at a width (nothing for an unusable width).
    std::optional<QSizeF> sizeThatFits(double width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The context menu for a point of the view (what a right click shows).
    QMenu *contextMenuAt(const QPoint &position);
    std::optional<Signature> signature() const { return m_signature; }
    int compositions() const { return m_compositions; }
    const ReaderActions &actions() const { return m_actions; }
    void quoteSelection();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply();
    void applyPalette();

    enum class Kind
    {
        none,
        prose,
        code
    };
    Kind m_kind = Kind::none;
    QList<TranscriptMarkdown::Block> m_blocks;
    AttributedText m_code;
    quint64 m_contentHash = 0;
    double m_size = 15;
    double m_fontSizeDelta = 0;
    TextLayoutCache::HeadingSize m_headingSize;
    bool m_hugging = false;
    ReaderActions m_actions;

    std::optional<Signature> m_signature;
    ComposedProse m_composed;
    double m_measuredWidth = -1;
    QSizeF m_measuredSize;
    int m_compositions = 0;
};
