#pragma once

#include <QString>

namespace brevanta::window {

class ProgressDisplay;

// What a conversion run asks of the window that starts it, at the step that needs it: rows and
// options are read afresh each time, since handlers may change them while an encode runs.
class ConversionHost
{
public:
    virtual ~ConversionHost() = default;

    virtual int rowCount() const = 0;
    virtual QString rowText(int row) const = 0; // rows from 1; throws Failure out of range

    virtual bool saveIntoFolder() const = 0;   // "Save results to this folder:"
    virtual bool saveBesideSource() const = 0; // "Save results in folder of original file"
    virtual QString outputFolder() const = 0;

    virtual ProgressDisplay &progress() = 0;
    virtual void setBusy(bool busy) = 0; // the busy pointer, also the window's busy mark
};

} // namespace brevanta::window
