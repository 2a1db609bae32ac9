#pragma once

#include "logic/homepage.h"

namespace brevanta::window {

// Opens addresses with the desktop's own handler for them (the user's browser), never through
// a command line.
class DesktopAddressOpener final : public AddressOpener
{
public:
    bool openAddress(const QString &address) override;
};

// Opens the folder in the desktop's file browser the same way; what the desktop makes of it is
// not examined.
void openFolderOnDesktop(const QString &folder);

} // namespace brevanta::window
