#pragma once

#include <QChar>

namespace brevanta::window {

// The ANSI code page the program's stored texts use: Windows-1252. Its five unassigned codes
// (129, 141, 143, 144, 157) stand for the C1 controls of the same number, so every code from
// 0 to 255 has exactly one character.

// The character's code, or -1 when the page cannot write it.
int windows1252Code(QChar character);

// The character of a code from 0 to 255.
QChar windows1252Character(int code);

} // namespace brevanta::window
