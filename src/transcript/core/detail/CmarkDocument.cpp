#include "transcript/core/detail/CmarkDocument.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace detail::cmark {
namespace {

// A bump allocator for the trees of one thread. Each allocation carries its
// size in front, so that the parser's frequent growing of its last buffer
// happens in place. Freeing gives back only the last allocation; the rest
// goes when the tree is done.
class Arena final
{
public:
    Arena() = default;
    Q_DISABLE_COPY_MOVE(Arena)

    void *allocate(size_t size, bool zeroed)
    {
        const size_t need = header + round(size);
        if (m_slabs.empty() || m_used + need > m_slabs[m_current].size) {
            if (!nextSlab(need))
                return nullptr;
        }
        std::byte *block = m_slabs[m_current].data.get() + m_used;
        m_used += need;
        std::memcpy(block, &size, sizeof size);
        m_last = block + header;
        if (zeroed)
            std::memset(m_last, 0, size);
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
        if (bytes == m_last) {
            const size_t start = size_t(bytes - m_slabs[m_current].data.get()) - header;
            if (start + header + round(size) <= m_slabs[m_current].size) {
                m_used = start + header + round(size);
                std::memcpy(bytes - header, &size, sizeof size);
                return pointer;
            }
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
        auto *bytes = static_cast<std::byte *>(pointer);
        m_used = size_t(bytes - m_slabs[m_current].data.get()) - header;
        m_last = nullptr;
    }

    // Gives everything back; keeps the slabs that fit what a thread may hold
    // between trees.
    void reset()
    {
        size_t kept = 0;
        size_t count = 0;
        while (count < m_slabs.size() && kept + m_slabs[count].size <= retained) {
            kept += m_slabs[count].size;
            ++count;
        }
        m_slabs.resize(count);
        m_current = 0;
        m_used = 0;
        m_last = nullptr;
    }

    bool inUse = false;

private:
    static constexpr size_t header = 16;
    static constexpr size_t slabSize = 256 * 1024;
    static constexpr size_t retained = 1024 * 1024;

    static size_t round(size_t size) { return (size + 15) & ~size_t(15); }

    bool nextSlab(size_t need)
    {
        // The next slab that was kept from an earlier tree, if it is large
        // enough; otherwise a new one after the current.
        const size_t next = m_slabs.empty() ? 0 : m_current + 1;
        if (next < m_slabs.size() && m_slabs[next].size >= need) {
            m_current = next;
            m_used = 0;
            return true;
        }
        const size_t size = std::max(slabSize, need);
        Slab slab{std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size]), size};
        if (!slab.data)
            return false;
        m_slabs.insert(m_slabs.begin() + std::ptrdiff_t(next), std::move(slab));
        m_current = next;
        m_used = 0;
        return true;
    }

    struct Slab
    {
        std::unique_ptr<std::byte[]> data;
        size_t size = 0;
    };
    std::vector<Slab> m_slabs;
    size_t m_current = 0;
    size_t m_used = 0;
    std::byte *m_last = nullptr;
};

// The arena of the calling thread. The plain pointer is read on every
// allocation, without the guard that a thread-local object would need.
thread_local Arena *t_arena = nullptr;

Arena &conversationArena()
{
    if (!t_arena) {
        thread_local std::unique_ptr<Arena> owner;
        owner = std::make_unique<Arena>();
        t_arena = owner.get();
    }
    return *t_arena;
}

void *arenaCalloc(size_t count, size_t size)
{
    if (size != 0 && count > size_t(-1) / 2 / size)
        return nullptr;
    return conversationArena().allocate(count * size, true);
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
