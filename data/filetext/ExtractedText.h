#pragma once

#include <QList>
#include <QString>

// The text read out of one attached file, or why none could be read.
struct TExtractedText {
    bool readable = false;
    QString text;
    // Where each page begins in the text (PDF only): a search result opens
    // the page its snippet lies on.
    QList<int> pageStarts;
    // For the administrator, in the program's words: why the file gave no text.
    QString reason;

    // The 1-based page of a place in the text; 0 when the file has no pages.
    int PageAt(int position) const;
};
