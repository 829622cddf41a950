#pragma once

#include <QByteArray>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <stdexcept>
#include <utility>

// The one place that speaks to cmark-gfm: a parsed tree with the table,
// strikethrough and task-list extensions, released with its owner.
namespace detail::cmark {

struct ParseError final : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

cmark_node_type tableType();
cmark_node_type tableRowType();
cmark_node_type strikethroughType();
bool isTaskItem(cmark_node *item);

// A parsed tree. The first tree a thread holds lives in that thread's arena:
// its nodes cost a pointer bump each and are all given back at once when it
// goes. A tree lives and dies on the thread that parsed it (the node getters
// may still allocate from the arena); a second tree the same thread holds
// meanwhile uses the ordinary allocator.
class Document final
{
public:
    Document() = default;
    Document(Document &&other) noexcept
        : m_root(std::exchange(other.m_root, nullptr)), m_inArena(std::exchange(other.m_inArena, false))
    {}
    Document &operator=(Document &&other) noexcept
    {
        std::swap(m_root, other.m_root);
        std::swap(m_inArena, other.m_inArena);
        return *this;
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();

    // Parses UTF-8 Markdown; throws ParseError when the parser gives no tree.
    static Document parse(const QByteArray &utf8);
    static Document parse(const char *utf8, size_t size);
    cmark_node *root() const { return m_root; }

private:
    cmark_node *m_root = nullptr;
    bool m_inArena = false;
};
} // namespace detail::cmark
