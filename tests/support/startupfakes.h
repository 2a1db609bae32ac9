#pragma once

#include "logic/homepage.h"

#include <QList>
#include <QStringList>

namespace brevanta::window {

// The home page draw from a script: each draw takes the next fraction, 0.5 (no home page)
// once the script is spent.
class ScriptedRandom final : public RandomSource
{
public:
    QList<double> fractions;
    int draws = 0;

    double nextFraction() override
    {
        ++draws;
        return fractions.isEmpty() ? 0.5 : fractions.takeFirst();
    }
};

// Records the addresses it is asked to open and opens nothing.
class RecordingOpener final : public AddressOpener
{
public:
    QStringList opened;
    bool succeeds = true;

    bool openAddress(const QString &address) override
    {
        opened.append(address);
        return succeeds;
    }
};

} // namespace brevanta::window
