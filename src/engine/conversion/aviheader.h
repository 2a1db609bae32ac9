#pragma once

#include <QString>

#include <optional>

class QIODevice;

namespace brevanta {

// The length of an AVI source as its main header states it: the frame count times the
// microseconds per frame of 'avih', or of the OpenDML 'dmlh' count where a file grown past its
// first part has one (its 'avih' counts that part only). Only the header's chunks are read, never
// the whole file and never an encoder run, so a batch can be weighed before it starts.
// Nothing for a file that is no AVI, a header cut short or out of bounds, or one that states no
// frames or no rate. The writer's word, not a proof: good enough to order work and estimate
// time, never to judge an encode.
std::optional<double> aviHeaderSeconds(QIODevice &device);
// The same for a regular file; nothing for anything else (a pipe is never opened).
std::optional<double> aviHeaderSeconds(const QString &path);

} // namespace brevanta
