#pragma once

class QString;

namespace platform {

// Opens the folder in the desktop's file browser through the toolkit's address opener; what
// the desktop makes of it is not examined.
void openFolderOnDesktop(const QString &folder);

} // namespace platform
