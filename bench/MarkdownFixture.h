#pragma once

#include <QString>

// A deterministic agent-style reply of about `bytes` UTF-8 bytes: headings,
// paragraphs with inline styles and links, nested and task lists, quotes,
// tables, fenced code and Chinese prose, in a repeating but varied order.
inline QString markdownReply(qsizetype bytes)
{
    static const char *const pieces[] = {
        "## Step %1: what changed\n\n",
        "The parser now keeps **source lines** for every code block, so copying `src/app/main.cpp` gives the "
        "text as written. See [the notes](https://example.org/notes/%1) for *why* this matters; ~~old~~ new.\n\n",
        "- first point about item %1\n- second point with `inline code`\n  - nested detail\n  - another one\n- "
        "last point\n\n",
        "1. [x] build the parser\n2. [ ] measure it\n3. [ ] ship it\n\n",
        "> A quoted remark about run %1,\n> spanning two lines.\n\n",
        "| name | value | note |\n|---|:-:|--:|\n| alpha | %1 | first |\n| beta | 2,048 | second |\n| gamma | 3 | "
        "third |\n\n",
        "```cpp\nint main()\n{\n    for (int i = 0; i < %1; ++i)\n        run(i);\n    return 0;\n}\n```\n\n",
        "修复了第 %1 个问题：解析器现在会保留代码块的原始行，复制时得到原文。这段中文用于检查多字节文字的处理速度。\n\n",
    };
    QString text;
    text.reserve(bytes + 512);
    qsizetype size = 0;
    for (int i = 0; size < bytes; ++i) {
        QString piece = QString::fromUtf8(pieces[i % 8]);
        if (piece.contains(QStringLiteral("%1")))
            piece = piece.arg(i);
        text += piece;
        size += piece.toUtf8().size();
    }
    return text;
}
