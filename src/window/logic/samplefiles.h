#pragma once

#include <QString>

#include <functional>

namespace brevanta {
class Settings;
} // namespace brevanta

namespace brevanta::window {

class Dialogs;
class ErrorReporter;
class FileListModel;

// Sample input files kept in the "Samples" folder beside the program, used where they lie.

// Opens a folder in the desktop's file browser; the window gives the real one.
using OpenFolder = std::function<void(const QString &folder)>;

// True once the program is ending (the window closed while the cipher let events run): what is
// left is dropped, no row is added, no setting written, no question asked. Never, when empty.
using Ending = std::function<bool()>;

// The text with each character's Windows-1252 code shifted by the code of the key's character
// at the same place (the key repeats), wrapping within 1 to 255; window events run before every
// character. A text the code page cannot write whole is taken as its UTF-8 bytes instead, and
// the result then starts with a mark no code-page text can hold, so it deciphers losslessly.
QString encipherText(const QString &text, const QString &key);
QString decipherText(const QString &text, const QString &key);

// Stores the full paths of the files in the Samples folder, joined by "|", enciphered, as
// the setting "Snapshot" (the empty text when there are none).
void recordSampleFiles(Settings &settings, const QString &programFolder, const Ending &ending = {});

// Adds every stored sample that exists and is not yet a row, in the stored order, and offers to
// open the Samples folder. When none of the stored samples exists any more (the program was
// moved, or nothing was recorded), the list is recorded afresh first.
void loadSampleFiles(FileListModel &list, Settings &settings, Dialogs &dialogs, const QString &programFolder,
                     const OpenFolder &openFolder, const Ending &ending = {});

// "Load Sample/Example Files" with its error trap: a failure ends the loading and is reported.
void loadSamplesWithTrap(FileListModel &list, Settings &settings, Dialogs &dialogs, const QString &programFolder,
                         const OpenFolder &openFolder, const Ending &ending = {});

} // namespace brevanta::window
