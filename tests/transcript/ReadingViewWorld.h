#pragma once

#include "SharedLook.h"
#include "TestEnvironment.h"

#include "transcript/TextLayoutCache.h"
#include "transcript/TranscriptProse.h"
#include "transcript/core/IncrementalMarkdownCache.h"
#include "transcript/core/TranscriptMarkdown.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <memory>
#include <optional>

// What a reading view test stands in: the settings and look of a test run
// in Chinese, and for each test the parse, document and layout caches
// started cold, the reading zoom unset and the light look, with the
// process's caches left as they were after it.
struct ReadingViewWorld
{
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<SharedLook> look;
    std::optional<TranscriptMarkdown::CacheScope> documents;
    std::optional<IncrementalMarkdownCache::Scope> chunks;
    std::optional<TextLayoutCache::Scope> layouts;

    void start()
    {
        environment = std::make_unique<TestEnvironment>(Language::chinese);
        look = std::make_unique<SharedLook>();
    }
    void stop()
    {
        QThreadPool::globalInstance()->waitForDone();
        look.reset();
        environment.reset();
    }
    void beginTest()
    {
        documents.emplace();
        chunks.emplace();
        layouts.emplace();
        environment->defaults().remove(transcriptprose::fontScaleKey);
        look->theme.setDark(false);
    }
    void endTest()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};
