#pragma once

#include <QString>

namespace brevanta::window {

// The title that message boxes and input boxes without one of their own carry: the product
// title less its last word, and less further words while it is longer than 40 characters. A
// title with no blank to cut at is kept whole.
QString applicationTitleFor(const QString &productTitle);

} // namespace brevanta::window
