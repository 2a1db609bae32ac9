#pragma once

#include <QString>

#include <utility>

namespace brevanta {

// Why something offered (a file, a name, a folder) is not taken: "refused, because". Without a
// reason it is taken.
class Refusal final
{
public:
    Refusal() = default;
    explicit Refusal(QString reason) : m_reason(std::move(reason)) {}

    // True when refused.
    explicit operator bool() const { return !m_reason.isEmpty(); }
    // A sentence of its own; empty when taken.
    const QString &reason() const { return m_reason; }

    bool operator==(const Refusal &) const = default;

private:
    QString m_reason;
};

} // namespace brevanta
