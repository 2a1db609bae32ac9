/*
 * Shortens the product title one word at a time from the end, for use as a default box title.
 */
#include "logic/applicationtitle.h"

namespace brevanta::window {

namespace {

constexpr qsizetype kLongestTitle = 40;

} // namespace

QString applicationTitleFor(const QString &productTitle)
{
    QString title = productTitle;
    for (;;) {
        const qsizetype blank = title.lastIndexOf(u' ');
        if (blank < 0)
            return title;
        // Example: "Video File Tools Suite" loses "Suite" and, at 16 characters, is returned.
        title.truncate(blank);
        if (title.size() <= kLongestTitle)
            return title;
    }
}

} // namespace brevanta::window
