#pragma once

// Small PDF files written by hand, for the cases a PDF writer never makes.
#include <QByteArray>
#include <QList>

namespace pdffixtures {
// A PDF of the given objects, the first the catalogue, with its table of
// where each one starts.
inline QByteArray pdfOf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : std::as_const(offsets))
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return out;
}

// A file whose page tree counts two pages and holds one: the renderer
// takes no request for it at all, so no page of it is ever drawn.
inline QByteArray pdfPromisingTwoPagesOfOne()
{
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"});
}
} // namespace pdffixtures
