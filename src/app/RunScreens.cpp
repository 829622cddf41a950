/*
 * Builds the run inspector for the inspector column. inspectorPane captures the memo and returns a
 * factory, and each call makes a RunInspector seeded from the window's InspectorStore. Four store
 * signals re-feed the inspector's inputs, and quotes and previews go back through the store. The
 * store is held by a guarded pointer, so every callback checks it first.
 */
#include "app/RunScreens.h"

#include "window/ConversationPane.h"
#include "window/core/InspectorStore.h"
#include "app/PreviewScreens.h"
#include "runs/RunInspector.h"
#include "runs/core/RunProgress.h"
#include "workspace/Workspace.h"

#include <QPointer>

namespace runscreens {

namespace {
// The store carries the progress as an opaque value; it is the inspector's own.
std::optional<RunProgress> progress(const InspectorStore &store)
{
    // A missing value, or one that is not a RunProgress, gives nullopt, so the inspector receives
    // no progress rather than the wrong type.
    if (!store.progress() || !store.progress()->canConvert<RunProgress>())
        return std::nullopt;
    return store.progress()->value<RunProgress>();
}

QWidget *inspectorPaneWith(InspectionMemo &memo, const PaneContext &context)
{
    if (!context.store)
        return nullptr;
    // Every lambda below tests this pointer, so quoting and feeding stop once the store is
    // destroyed.
    QPointer<InspectorStore> store(context.store);
    auto *inspector = new RunInspector(memo, context.session, context.host,
                                       context.workspace ? context.workspace->relay() : nullptr,
                                       store->transcript(), store->editor(),
                                       store->job(), progress(*store), [store](const QString &text) {
                                           if (store)
                                               store->quoteText(text);
                                       });
    // A row's preview opens over the window and quotes through the store.
    QObject::connect(inspector, &RunInspector::previewRequested, inspector,
                     [inspector, store, session = context.session, host = context.host,
                      relay = context.workspace ? context.workspace->relay()
                                                : nullptr](const ReadingResource &target) {
                         previewscreens::open(inspector->window(), target, host, relay, session,
                                              [store](const QString &text) {
                             if (store)
                                 store->quoteText(text);
                         });
                     });
    // Every report of the conversation screen reaches the open inspector.
    const auto feed = [inspector, store, session = context.session, host = context.host] {
        if (store)
            inspector->setInputs(session, host, store->transcript(), store->editor(), store->job(),
                                 progress(*store));
    };
    for (auto signal : {&InspectorStore::transcriptChanged, &InspectorStore::editorChanged,
                        &InspectorStore::jobChanged, &InspectorStore::progressChanged})
        QObject::connect(store, signal, inspector, feed);
    return inspector;
}
} // namespace

WindowScreens::Pane inspectorPane(InspectionMemo &memo)
{
    // The memo is captured by address; it has to stay alive for as long as the factory can be
    // called.
    return [memo = &memo](const PaneContext &context) { return inspectorPaneWith(*memo, context); };
}

} // namespace runscreens
