#pragma once

#include "conversation/ConversationSources.h"

class ConversationLoading;
class QStackedWidget;
class ConversationTimelineHost;
class ConversationView;
class TimelineDocuments;

// The middle of the conversation screen: the loading face until there is
// something to read, then the timeline of the conversation's rounds with
// the reply as it streams in. The faces follow what the screen has loaded;
// the rows follow the transcript, the job, the reading focus and folds, the
// reading size and the prompts on their way.
class ConversationTimeline final : public ConversationPart
{
    Q_OBJECT
public:
    // Builds the faces as a child of `screen`; the rows' documents live as
    // long as the screen.
    ConversationTimeline(ConversationView &screen, TimelineDocuments &documents);

    QStackedWidget *faces() const { return m_faces; }
    ConversationTimelineHost *host() const { return m_timeline; }
    bool showsLoading() const;

    void connectTo(const ConversationSources &sources) override;
    void redraw() override;

private:
    void redrawFaces();
    void redrawRowSizes();
    void redrawTimeline();

    ConversationView &m_screen;
    QStackedWidget *m_faces = nullptr;
    ConversationLoading *m_loading = nullptr;
    ConversationTimelineHost *m_timeline = nullptr;
};
