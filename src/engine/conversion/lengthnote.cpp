/*
 * Turns what is known of a source's length into a kind of note and a text for the user, or into no
 * note. lengthNote works through the cases in order. Without a streams end there is nothing to
 * say. Without an AVI header the encoder's stated length is compared. With a header, an unfinished
 * or unbelievable header comes first, then agreement within the tolerance. Only a source that ends
 * short asks for its index.
 */
#include "conversion/lengthnote.h"

#include "conversion/outputguards.h"
#include "conversion/verdict.h"

#include <cmath>

namespace brevanta {

using namespace Qt::StringLiterals;

namespace {

LengthNote note(LengthNoteKind kind, const QString &text)
{
    return {kind, text};
}

// Used when the streams stop short of the stated length; `whose` finishes the sentence after the
// stated clock text.
LengthNote endsEarly(double end, double stated, const QString &whose)
{
    return note(LengthNoteKind::EndsEarly,
                u"the source ends early: its streams end at %1 of the %2 %3; it may be cut short or damaged"_s.arg(
                    mediaClockText(end), mediaClockText(stated), whose));
}

LengthNote runsOn(double end, double stated, const QString &who)
{
    return note(LengthNoteKind::HeaderWrong,
                u"%1 %2, but its streams run on to %3: the header is wrong, and the whole source was converted"_s.arg(
                    who, mediaClockText(stated), mediaClockText(end)));
}

} // namespace

LengthNote lengthNote(const SourceLengthFacts &facts)
{
    // Without the encoder's report of where the streams ended there is nothing to compare, so
    // there is no note.
    if (!facts.streamsEnd)
        return {};
    const double end = *facts.streamsEnd;
    if (!facts.header) {
        // No AVI: the encoder's reading of the source's own length is all there is.
        if (!facts.statedByEncoder || std::abs(end - *facts.statedByEncoder) <= facts.tolerance)
            return {};
        // With tolerance 0.5 and a stated 60, streams ending at 61 give runsOn, at 59 give
        // endsEarly, and at 60.4 give nothing.
        if (end < *facts.statedByEncoder)
            return endsEarly(end, *facts.statedByEncoder, u"the source states"_s);
        return runsOn(end, *facts.statedByEncoder, u"the source states"_s);
    }
    const AviHeaderFacts &header = *facts.header;
    // This is checked before any stated length, so an unfinished header always gets this note,
    // whatever length it states.
    if (header.unfinished)
        return note(
            LengthNoteKind::Unfinished,
            u"the source's header was never finished (as when a program writes AVI to a pipe); its streams end at %1"_s
                .arg(mediaClockText(end)));
    if (!header.statedSeconds)
        return {};
    const double stated = *header.statedSeconds;
    if (!plausibleSeconds(header))
        return note(
            LengthNoteKind::Ignored,
            u"the source's header gives %1, more than this file can hold, so that length was ignored; its streams end at %2"_s
                .arg(mediaClockText(stated), mediaClockText(end)));
    if (std::abs(end - stated) <= facts.tolerance)
        return {};
    if (end > stated)
        return runsOn(end, stated, u"the source's header gives"_s);
    // Short of the header: a file cut short has lost its index (written last), a damaged one
    // still lists what it lost; an index that ends with the streams says the header is wrong.
    const std::optional<double> indexed = facts.indexedSeconds ? facts.indexedSeconds() : std::nullopt;
    // Header 60, streams 40 and index 40.2 agree within 0.5, so the header is blamed; an index of
    // 58 falls through to endsEarly.
    if (indexed && std::abs(*indexed - end) <= facts.tolerance)
        return note(
            LengthNoteKind::HeaderWrong,
            u"the source's header gives %1, but its streams and its index end at %2: the header is wrong, and nothing is missing"_s
                .arg(mediaClockText(stated), mediaClockText(end)));
    return endsEarly(end, stated, u"its header gives"_s);
}

} // namespace brevanta
