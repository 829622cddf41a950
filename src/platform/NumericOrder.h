#pragma once

#include <QStringView>

// Compares two texts where runs of digits count by their value ("Task 9"
// before "Task 10", "9.11.2" before "18.20.4"); leading zeros do not count.
// `characters(a, b)` orders any other pair of characters: negative, zero or
// positive. The result is -1, 0 or 1.
template <class CompareCharacters>
int compareNumerically(QStringView a, QStringView b, CompareCharacters characters)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            QStringView da = a.sliced(i, ie - i), db = b.sliced(j, je - j);
            while (da.size() > 1 && da.front() == u'0')
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == u'0')
                db = db.sliced(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int by = da.compare(db); by != 0)
                return by < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (const int by = characters(a[i], b[j]); by != 0)
            return by < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
