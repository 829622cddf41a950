/*
 * Wraps cmark-gfm for the rest of the program with the table, strikethrough and tasklist
 * extensions. extensions() registers and looks up those extensions once, and learns their node
 * types from a small probe parse. The free getters hand out those types. Document::parse calls
 * extensions() before making a parser, attaches every extension found, and keeps the root, which
 * the destructor frees.
 */
#include "transcript/detail/CmarkDocument.h"

#include <cstring>

namespace detail::cmark {
namespace {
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
    // A function-local static is built once, even when several threads call at the same time, so
    // the registration and probe parse run a single time per process.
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
        // A one-column table with a header and one body row, then a strikethrough, so the walk
        // below meets a node of each type whose id it needs.
        static const char probe[] = "|a|\n|-|\n|b|\n\n~~c~~\n";
        cmark_parser_feed(parser, probe, sizeof(probe) - 1);
        cmark_node *root = cmark_parser_finish(parser);
        cmark_iter *iter = cmark_iter_new(root);
        for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            if (ev != CMARK_EVENT_ENTER)
                continue;
            cmark_node *node = cmark_iter_get_node(iter);
            const char *name = cmark_node_get_type_string(node);
            // Both header and body rows set tableRowType, so whichever of the two the walk enters
            // last decides its value.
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
    // The type string is checked for null before strcmp.
    return name && std::strcmp(name, "tasklist") == 0;
}

Document::~Document()
{
    // A parse that threw leaves m_root null, so there is nothing to free.
    if (m_root)
        cmark_node_free(m_root);
}

Document Document::parse(const QByteArray &utf8)
{
    const Extensions &e = extensions();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    if (!parser)
        throw ParseError("the Markdown parser could not be created");
    for (cmark_syntax_extension *x : {e.table, e.strikethrough, e.tasklist}) {
        if (x)
            cmark_parser_attach_syntax_extension(parser, x);
    }
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    Document document;
    document.m_root = cmark_parser_finish(parser);
    // The parser is freed before the null check, so the throw below leaves no parser behind.
    cmark_parser_free(parser);
    if (!document.m_root)
        throw ParseError("the Markdown parser gave no document");
    return document;
}
} // namespace detail::cmark
