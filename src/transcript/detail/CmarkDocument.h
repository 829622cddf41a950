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

class Document final
{
public:
    Document() = default;
    Document(Document &&other) noexcept : m_root(std::exchange(other.m_root, nullptr)) {}
    Document &operator=(Document &&other) noexcept
    {
        std::swap(m_root, other.m_root);
        return *this;
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document();

    // Parses UTF-8 Markdown; throws ParseError when the parser gives no tree.
    static Document parse(const QByteArray &utf8);
    cmark_node *root() const { return m_root; }

private:
    cmark_node *m_root = nullptr;
};
} // namespace detail::cmark
