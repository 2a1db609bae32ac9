#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace brevanta::cli {

// A file-name pattern as `find -iname` takes it, in any letter case: "*" any run of characters,
// "?" one character, "[...]" one of a set ("[!...]" or "[^...]" one not in it) with ranges
// ("a-z"), classes ("[:digit:]"), "[=c=]" and "[.c.]", and "\" taking the next character as it
// is. The same on every system, so a pattern takes the same files on Windows.
class CliPattern final
{
public:
    // Nothing, with why, for a pattern that is malformed: a "[" never closed, a "\" at the end,
    // an unknown class or a range that ends before it starts. `find` would take such a pattern
    // as plain characters or match nothing; here it is a mistake to say.
    static std::optional<CliPattern> parse(QStringView text, QString *why = nullptr);

    bool matches(QStringView name) const;

private:
    enum class Kind { AnyRun, OneCharacter, Character, Set };
    enum class CharacterClass { Alnum, Alpha, Blank, Cntrl, Digit, Graph, Lower, Print, Punct, Space, Upper, Xdigit };
    struct Range
    {
        char32_t first;
        char32_t last;
    };
    struct Item
    {
        Kind kind = Kind::Character;
        char32_t character = 0;        // Character: as folded
        bool negated = false;          // Set
        QList<Range> ranges;           // Set: as folded; one character is a range of one
        QList<CharacterClass> classes; // Set
    };

    static bool inClass(char32_t character, CharacterClass characterClass);
    bool itemMatches(const Item &item, char32_t character) const;

    QList<Item> m_items;
};

} // namespace brevanta::cli
