/*
 * Reads a `find -iname` style pattern into a list of items and tests file names against them.
 * `parse` walks the text as whole Unicode characters through `PatternReader`, turning "*", "?",
 * escapes and bracket sets into `Item`s, with literals and range bounds lowered; malformed text
 * gives nothing, and the reason goes to `why` when it is given. `matches` steps through the name
 * and the items together, keeping one retry point at the last "*" passed. `itemMatches` compares
 * each character lowered, except that class tests see it as written.
 */
#include "cli/clipattern.h"

#include <QChar>

#include <algorithm>

namespace brevanta::cli {

using namespace Qt::StringLiterals;

namespace {

// Letter case as find's matching ignores it: each character lowered on its own.
char32_t folded(char32_t character)
{
    return QChar::toLower(character);
}

// Reads the pattern's characters one by one, whole characters beyond the 16-bit range included.
class PatternReader
{
public:
    // The text is turned into UCS-4 once, so a surrogate pair is one entry; `m_next` indexes this
    // list.
    explicit PatternReader(QStringView text) : m_characters(text.toUcs4()) {}

    bool atEnd() const { return m_next >= m_characters.size(); }
    char32_t peek(qsizetype ahead = 0) const
    {
        // Past the end this gives 0, which callers read as "nothing there".
        return m_next + ahead < m_characters.size() ? m_characters.at(m_next + ahead) : char32_t(0);
    }
    char32_t take() { return m_characters.at(m_next++); }
    bool takeIf(char32_t character)
    {
        if (atEnd() || peek() != character)
            return false;
        ++m_next;
        return true;
    }
    // The text up to the closing pair ("x:]"), taken with it; nothing when it never comes.
    std::optional<QString> takeUntil(char32_t mark)
    {
        // The search starts at `m_next`; when no closing pair is found, `m_next` is left where it
        // was. With "e=]" remaining and mark '=', the pair is found at offset 1, the result is "e"
        // and `m_next` moves past the ']'.
        for (qsizetype i = m_next; i + 1 < m_characters.size(); ++i) {
            if (m_characters.at(i) == mark && m_characters.at(i + 1) == U']') {
                const QString inside = QString::fromUcs4(
                    reinterpret_cast<const char32_t *>(m_characters.constData()) + m_next, i - m_next);
                m_next = i + 2;
                return inside;
            }
        }
        return std::nullopt;
    }

private:
    QList<uint> m_characters;
    qsizetype m_next = 0;
};

QString shown(char32_t character)
{
    return QString::fromUcs4(&character, 1);
}

} // namespace

std::optional<CliPattern> CliPattern::parse(QStringView text, QString *why)
{
    // Every malformed case returns through here, so `why` holds the reason of the first fault met.
    const auto malformed = [why](const QString &reason) -> std::optional<CliPattern> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    // Names are compared exactly, so "[:DIGIT:]" is an unknown class.
    static const QList<std::pair<QString, CharacterClass>> classNames = {
        {u"alnum"_s, CharacterClass::Alnum}, {u"alpha"_s, CharacterClass::Alpha}, {u"blank"_s, CharacterClass::Blank},
        {u"cntrl"_s, CharacterClass::Cntrl}, {u"digit"_s, CharacterClass::Digit}, {u"graph"_s, CharacterClass::Graph},
        {u"lower"_s, CharacterClass::Lower}, {u"print"_s, CharacterClass::Print}, {u"punct"_s, CharacterClass::Punct},
        {u"space"_s, CharacterClass::Space}, {u"upper"_s, CharacterClass::Upper}, {u"xdigit"_s, CharacterClass::Xdigit},
    };

    CliPattern pattern;
    PatternReader reader(text);
    // Each pass makes one `Item`; its kind stays Character unless a branch below changes it.
    while (!reader.atEnd()) {
        const char32_t character = reader.take();
        Item item;
        if (character == U'*') {
            item.kind = Kind::AnyRun;
        } else if (character == U'?') {
            item.kind = Kind::OneCharacter;
        } else if (character == U'\\') {
            if (reader.atEnd())
                return malformed(u"a \\ at the end escapes nothing"_s);
            // The escaped character becomes a plain literal, so "\*" matches only a star.
            item.character = folded(reader.take());
        } else if (character != U'[') {
            item.character = folded(character);
        } else {
            item.kind = Kind::Set;
            // Only one "!" or "^" is taken; a second one is a member of the set.
            item.negated = reader.takeIf(U'!') || reader.takeIf(U'^');
            // One member of the set: a character, escaped or named ("[.c.]", "[=c=]").
            const auto member = [&reader](char32_t *out, QString *problem) {
                if (reader.atEnd())
                    return false;
                const char32_t first = reader.take();
                if (first == U'\\') {
                    if (reader.atEnd())
                        return false;
                    *out = reader.take();
                    return true;
                }
                if (first == U'[' && (reader.peek() == U'.' || reader.peek() == U'=')) {
                    const char32_t mark = reader.take();
                    const std::optional<QString> inside = reader.takeUntil(mark);
                    const QList<uint> characters = inside ? inside->toUcs4() : QList<uint>();
                    if (characters.size() != 1) {
                        *problem = u"\"[%1\" must hold one character and end with \"%1]\""_s.arg(shown(mark));
                        return false;
                    }
                    *out = characters.constFirst();
                    return true;
                }
                *out = first;
                return true;
            };
            bool first = true;
            for (;;) {
                if (reader.atEnd())
                    return malformed(u"a [ is never closed by ]"_s);
                // A "]" right after the opening (or after the negation) is a member, so "[]a]"
                // matches "]" or "a".
                if (!first && reader.peek() == U']') {
                    reader.take();
                    break;
                }
                first = false;
                if (reader.peek() == U'[' && reader.peek(1) == U':') {
                    reader.take();
                    reader.take();
                    const std::optional<QString> name = reader.takeUntil(U':');
                    if (!name)
                        return malformed(u"a class \"[:\" is never closed by \":]\""_s);
                    const auto known = std::find_if(classNames.cbegin(), classNames.cend(),
                                                    [&name](const auto &entry) { return entry.first == *name; });
                    if (known == classNames.cend())
                        return malformed(u"there is no character class \"[:%1:]\""_s.arg(*name));
                    item.classes.append(known->second);
                    // A class adds no range; `first` is already false, so a following "]" closes
                    // the set.
                    continue;
                }
                char32_t low = 0;
                QString problem;
                if (!member(&low, &problem))
                    return malformed(problem.isEmpty() ? u"a [ is never closed by ]"_s : problem);
                char32_t high = low;
                // A "-" just before "]" or at the end is a member, so "[a-]" matches "a" or "-".
                if (reader.peek() == U'-' && reader.peek(1) != U']' && reader.peek(1) != 0) {
                    reader.take();
                    if (!member(&high, &problem))
                        return malformed(problem.isEmpty() ? u"a [ is never closed by ]"_s : problem);
                    // The order is checked before lowering, so "[z-a]" is refused.
                    if (high < low)
                        return malformed(u"the range \"%1-%2\" ends before it starts"_s.arg(shown(low), shown(high)));
                }
                // A lone member is stored as a range of one, its bounds lowered to match the
                // lowered names.
                item.ranges.append({folded(low), folded(high)});
            }
        }
        pattern.m_items.append(item);
    }
    return pattern;
}

// Digit and Xdigit take only ASCII; the other classes ask Unicode's properties through QChar.
bool CliPattern::inClass(char32_t character, CharacterClass characterClass)
{
    const bool asciiDigit = character >= U'0' && character <= U'9';
    switch (characterClass) {
    case CharacterClass::Alnum: return QChar::isLetterOrNumber(character);
    case CharacterClass::Alpha: return QChar::isLetter(character);
    case CharacterClass::Blank:
        // Tab counts as blank alongside the space separators.
        return character == U'\t' || (character != U'\n' && QChar::category(character) == QChar::Separator_Space);
    case CharacterClass::Cntrl: return QChar::category(character) == QChar::Other_Control;
    case CharacterClass::Digit: return asciiDigit;
    case CharacterClass::Graph: return QChar::isPrint(character) && !QChar::isSpace(character);
    case CharacterClass::Lower: return QChar::isLower(character);
    case CharacterClass::Print: return QChar::isPrint(character);
    case CharacterClass::Punct: return QChar::isPunct(character) || QChar::isSymbol(character);
    case CharacterClass::Space: return QChar::isSpace(character);
    case CharacterClass::Upper: return QChar::isUpper(character);
    case CharacterClass::Xdigit:
        return asciiDigit || (character >= U'a' && character <= U'f') || (character >= U'A' && character <= U'F');
    }
    return false;
}

bool CliPattern::itemMatches(const Item &item, char32_t character) const
{
    switch (item.kind) {
    case Kind::AnyRun:
    case Kind::OneCharacter: return true;
    // Both sides are lowered, so "A" in the pattern matches "a" and "A" in a name.
    case Kind::Character: return folded(character) == item.character;
    case Kind::Set: {
        const char32_t lowered = folded(character);
        // A class asks about the character as it is written, as find does.
        const bool member =
            std::any_of(item.ranges.cbegin(), item.ranges.cend(),
                        [lowered](const Range &range) { return range.first <= lowered && lowered <= range.last; })
            || std::any_of(item.classes.cbegin(), item.classes.cend(),
                           [character](CharacterClass c) { return inClass(character, c); });
        // A negated set flips the answer: a character outside it matches.
        return member != item.negated;
    }
    }
    return false;
}

bool CliPattern::matches(QStringView name) const
{
    const QList<uint> characters = name.toUcs4();
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype anyRun = -1; // the last "*" passed, and where its run would end
    qsizetype anyRunEnd = 0;
    while (n < characters.size()) {
        // A "*" consumes nothing at first; the failing branch below lets it take one more
        // character each time.
        if (p < m_items.size() && m_items.at(p).kind == Kind::AnyRun) {
            anyRun = p++;
            anyRunEnd = n;
        } else if (p < m_items.size() && itemMatches(m_items.at(p), characters.at(n))) {
            ++p;
            ++n;
        } else if (anyRun >= 0) {
            // Only the last "*" is retried. For "a*c" against "abc": "a" matches, "*" is noted at
            // item 1 with run end 1, "c" fails on "b", so the retry resumes item 2 at character 2,
            // "c" matches and every item is used.
            p = anyRun + 1;
            n = ++anyRunEnd;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run, so "abc*" matches "abc".
    while (p < m_items.size() && m_items.at(p).kind == Kind::AnyRun)
        ++p;
    return p == m_items.size();
}

} // namespace brevanta::cli
