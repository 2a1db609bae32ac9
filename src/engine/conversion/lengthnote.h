#pragma once

#include "conversion/aviheader.h"

#include <QString>

#include <functional>
#include <optional>

namespace brevanta {

// What a whole encode's user should know of the source's length, judged from the source's own
// facts: its AVI header (finished or not, believable or not), the length its index lists, and
// where the encoder's report says the streams ended. Such a source stays converted: all it
// holds was encoded.
enum class LengthNoteKind {
    None,        // the streams end where the header says
    Unfinished,  // the header was never finished (written to a pipe)
    Ignored,     // the header gives a length the file cannot hold
    EndsEarly,   // the streams end before a finished header's length: cut short or damaged
    HeaderWrong, // the streams and the index agree, the header does not
};

struct LengthNote
{
    LengthNoteKind kind = LengthNoteKind::None;
    QString text; // empty for None
};

struct SourceLengthFacts
{
    std::optional<AviHeaderFacts> header;  // nothing for a source that is no AVI
    std::optional<double> statedByEncoder; // the length the encoder read, where it was believed
    std::optional<double> streamsEnd;      // where the encode ended, by the encoder's report
    double tolerance = 0.5;                // how far apart two lengths may be and still agree
    // Seconds the source's index lists; asked only when the streams end before the header's
    // length, since it reads the whole index.
    std::function<std::optional<double>()> indexedSeconds;
};

LengthNote lengthNote(const SourceLengthFacts &facts);

} // namespace brevanta
