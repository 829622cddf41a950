#include "transcript/core/detail/CmarkDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace detail::cmark {
namespace {

// A bump allocator for the trees of one thread. Each allocation carries its
// size in front, so that the parser's frequent growing of its last buffer
// happens in place. Freeing gives back only the last allocation; the rest
// goes when the tree is done.
//
// The parser asks for zeroed memory for nearly everything, in pieces of a
// few dozen bytes, tens of thousands of times for a long reply. So the
// memory past the highest point handed out in a slab is kept zeroed, slabs
// being zeroed once when made and again, as far as they were used, when
// the tree is done: a zeroed allocation is then a pointer bump.
class Arena final
{
public:
    Arena() = default;
    Q_DISABLE_COPY_MOVE(Arena)

    void *allocate(size_t size, bool zeroed)
    {
        const size_t need = header + round(size);
        if (size_t(m_limit - m_cursor) < need) [[unlikely]] {
            if (!nextSlab(need))
                return nullptr;
        }
        std::byte *block = m_cursor;
        m_cursor += need;
        std::memcpy(block, &size, sizeof size);
        m_last = block + header;
        // Below the dirty mark only after the last allocation was given
        // back: it may hold what that one held.
        if (zeroed && m_last < m_dirty) [[unlikely]]
            std::memset(m_last, 0, std::min(size, size_t(m_dirty - m_last)));
        m_dirty = std::max(m_dirty, m_cursor);
        return m_last;
    }

    void *reallocate(void *pointer, size_t size)
    {
        if (!pointer)
            return allocate(size, false);
        auto *bytes = static_cast<std::byte *>(pointer);
        size_t old = 0;
        std::memcpy(&old, bytes - header, sizeof old);
        if (size <= old)
            return pointer;
        if (bytes == m_last && size_t(m_limit - bytes) >= round(size)) {
            m_cursor = bytes + round(size);
            m_dirty = std::max(m_dirty, m_cursor);
            std::memcpy(bytes - header, &size, sizeof size);
            return pointer;
        }
        void *moved = allocate(size, false);
        if (moved)
            std::memcpy(moved, pointer, old);
        return moved;
    }

    void release(void *pointer)
    {
        if (!pointer || pointer != m_last)
            return;
        m_cursor = static_cast<std::byte *>(pointer) - header;
        m_last = nullptr;
    }

    // Gives everything back; keeps the slabs that fit what a thread may hold
    // between trees, zeroed again where they were used.
    void reset()
    {
        if (!m_slabs.empty())
            m_slabs[m_current].dirty = size_t(m_dirty - m_slabs[m_current].data.get());
        size_t kept = 0;
        size_t count = 0;
        while (count < m_slabs.size() && kept + m_slabs[count].size <= retained) {
            kept += m_slabs[count].size;
            std::memset(m_slabs[count].data.get(), 0, m_slabs[count].dirty);
            m_slabs[count].dirty = 0;
            ++count;
        }
        m_slabs.resize(count);
        m_current = 0;
        enter(0);
        m_last = nullptr;
    }

    bool inUse = false;

private:
    static constexpr size_t header = 16;
    static constexpr size_t slabSize = 256 * 1024;
    static constexpr size_t retained = 1024 * 1024;

    static size_t round(size_t size) { return (size + 15) & ~size_t(15); }

    struct FreeBytes
    {
        void operator()(std::byte *bytes) const { std::free(bytes); }
    };
    struct Slab
    {
        std::unique_ptr<std::byte, FreeBytes> data;
        size_t size = 0;
        size_t dirty = 0; // bytes from the start that may not be zero
    };

    // Makes slab `index` (or none, when there is none) the current one.
    void enter(size_t index)
    {
        if (index >= m_slabs.size()) {
            m_cursor = m_limit = m_dirty = nullptr;
            return;
        }
        std::byte *data = m_slabs[index].data.get();
        m_cursor = data;
        m_limit = data + m_slabs[index].size;
        m_dirty = data + m_slabs[index].dirty;
    }

    bool nextSlab(size_t need)
    {
        if (!m_slabs.empty())
            m_slabs[m_current].dirty = size_t(m_dirty - m_slabs[m_current].data.get());
        // The next slab that was kept from an earlier tree, if it is large
        // enough; otherwise a new one after the current.
        const size_t next = m_slabs.empty() ? 0 : m_current + 1;
        if (next < m_slabs.size() && m_slabs[next].size >= need) {
            m_current = next;
            enter(next);
            return true;
        }
        const size_t size = std::max(slabSize, need);
        // Zeroed by the system: fresh pages cost nothing more.
        Slab slab{std::unique_ptr<std::byte, FreeBytes>(static_cast<std::byte *>(std::calloc(size, 1))), size,
                  0};
        if (!slab.data)
            return false;
        m_slabs.insert(m_slabs.begin() + std::ptrdiff_t(next), std::move(slab));
        m_current = next;
        enter(next);
        return true;
    }

    std::vector<Slab> m_slabs;
    size_t m_current = 0;
    std::byte *m_cursor = nullptr;
    std::byte *m_limit = nullptr;
    std::byte *m_dirty = nullptr; // the current slab is zero from here on
    std::byte *m_last = nullptr;
};

// The arena of the calling thread. The plain pointer is read on every
// allocation, without the guard that a thread-local object would need.
thread_local Arena *t_arena = nullptr;

[[gnu::noinline]] Arena &newConversationArena()
{
    thread_local std::unique_ptr<Arena> owner;
    owner = std::make_unique<Arena>();
    t_arena = owner.get();
    return *t_arena;
}

inline Arena &conversationArena()
{
    Arena *arena = t_arena;
    return arena ? *arena : newConversationArena();
}

void *arenaCalloc(size_t count, size_t size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > size_t(-1) / 2)
        return nullptr;
    return conversationArena().allocate(bytes, true);
}

void *arenaRealloc(void *pointer, size_t size)
{
    return conversationArena().reallocate(pointer, size);
}

void arenaFree(void *pointer)
{
    conversationArena().release(pointer);
}

cmark_mem arenaMemory{arenaCalloc, arenaRealloc, arenaFree};

struct Extensions
{
    cmark_syntax_extension *table = nullptr;
    cmark_syntax_extension *strikethrough = nullptr;
    cmark_syntax_extension *tasklist = nullptr;
    cmark_node_type tableType = CMARK_NODE_NONE;
    cmark_node_type tableRowType = CMARK_NODE_NONE;
    cmark_node_type strikethroughType = CMARK_NODE_NONE;
};

const Extensions &extensions()
{
    static const Extensions loaded = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions e;
        e.table = cmark_find_syntax_extension("table");
        e.strikethrough = cmark_find_syntax_extension("strikethrough");
        e.tasklist = cmark_find_syntax_extension("tasklist");
        // The node types of the extensions are only known from a tree; one
        // small parse tells them.
        cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (cmark_syntax_extension *x : {e.table, e.strikethrough, e.tasklist}) {
            if (x)
                cmark_parser_attach_syntax_extension(parser, x);
        }
        static const char probe[] = "|a|\n|-|\n|b|\n\n~~c~~\n";
        cmark_parser_feed(parser, probe, sizeof(probe) - 1);
        cmark_node *root = cmark_parser_finish(parser);
        cmark_iter *iter = cmark_iter_new(root);
        for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            if (ev != CMARK_EVENT_ENTER)
                continue;
            cmark_node *node = cmark_iter_get_node(iter);
            const char *name = cmark_node_get_type_string(node);
            if (std::strcmp(name, "table") == 0)
                e.tableType = cmark_node_get_type(node);
            else if (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)
                e.tableRowType = cmark_node_get_type(node);
            else if (std::strcmp(name, "strikethrough") == 0)
                e.strikethroughType = cmark_node_get_type(node);
        }
        cmark_iter_free(iter);
        cmark_node_free(root);
        cmark_parser_free(parser);
        return e;
    }();
    return loaded;
}
} // namespace

cmark_node_type tableType()
{
    return extensions().tableType;
}
cmark_node_type tableRowType()
{
    return extensions().tableRowType;
}
cmark_node_type strikethroughType()
{
    return extensions().strikethroughType;
}

bool isTaskItem(cmark_node *item)
{
    const char *name = cmark_node_get_type_string(item);
    return name && std::strcmp(name, "tasklist") == 0;
}

Document::~Document()
{
    if (m_inArena) {
        Arena &arena = conversationArena();
        arena.reset();
        arena.inUse = false;
    } else if (m_root) {
        cmark_node_free(m_root);
    }
}

Document Document::parse(const QByteArray &utf8)
{
    return parse(utf8.constData(), size_t(utf8.size()));
}

Document Document::parse(const char *utf8, size_t size)
{
    const Extensions &e = extensions();
    Document document;
    Arena &arena = conversationArena();
    document.m_inArena = !arena.inUse;
    arena.inUse = true;
    cmark_parser *parser = cmark_parser_new_with_mem(
        CMARK_OPT_DEFAULT, document.m_inArena ? &arenaMemory : cmark_get_default_mem_allocator());
    if (!parser)
        throw ParseError("the Markdown parser could not be created");
    for (cmark_syntax_extension *x : {e.table, e.strikethrough, e.tasklist}) {
        if (x)
            cmark_parser_attach_syntax_extension(parser, x);
    }
    cmark_parser_feed(parser, utf8, size);
    document.m_root = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    if (!document.m_root)
        throw ParseError("the Markdown parser gave no document");
    return document;
}
} // namespace detail::cmark
