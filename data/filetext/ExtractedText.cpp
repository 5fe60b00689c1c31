/*
 * Finds a position's 1-based page by binary search: with page starts 0, 120 and 300, position 150
 * is on page 2.
 */
#include "data/filetext/ExtractedText.h"

#include <algorithm>

int TExtractedText::PageAt(int position) const {
    if (pageStarts.isEmpty()) {
        return 0;
    }
    const auto after = std::upper_bound(pageStarts.begin(), pageStarts.end(), position);
    return std::max(1, static_cast<int>(after - pageStarts.begin()));
}
