/*
 * Keeps the full paths of the sample files beside the program in the settings, lightly enciphered,
 * and loads them into the file list. recordSampleFiles lists the Samples folder, joins the paths
 * with '|' and stores them through encipherText. loadSampleFiles reads them back through
 * decipherText. When no stored path lies in this copy's own Samples folder, it records afresh
 * first. It then adds each such path not already a row and asks whether to open the folder.
 * Enciphering shifts each character code by the key's code at the same position, and deciphering
 * undoes the shift.
 */
#include "logic/samplefiles.h"

#include "logic/codepage.h"
#include "logic/dialogs.h"
#include "logic/errorreport.h"
#include "logic/errortrap.h"
#include "logic/filelist.h"
#include "logic/folderscan.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "util/besideprogram.h"
#include "util/paths.h"

#include <QStringList>

namespace brevanta::window {

namespace {

// Obscures the stored list; it protects nothing, so it is no secret.
const QString kSampleListKey = QStringLiteral("vordelix");
const QString kSamplesFolder = QStringLiteral("Samples");
// Where a failure caught by loadSamplesWithTrap is reported as having happened.
const QString kLoadSamplesLocation = reportLocation(QStringLiteral("Form1"), QStringLiteral("PushButton6_Click"));
const QString kOpenFolderQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can view "
    "them before working with them)?");

// Begins a stored text made from UTF-8 bytes. Windows-1252 cannot write it, so no text of the
// code-page form begins with it.
constexpr QChar kUtf8Mark(char16_t(0x0100));

enum class Direction { Encipher, Decipher };

// Adds or subtracts the key code, wrapping so that inputs in 1 to 255 give results in 1 to 255.
// Enciphering 200 with key 100 gives 300, over 255, so 45. Deciphering 45 with key 100 gives -55,
// under 1, so 200 again.
int shifted(int code, int keyCode, Direction direction)
{
    if (direction == Direction::Encipher) {
        const int value = code + keyCode;
        return value > 255 ? value - 255 : value;
    }
    const int value = code - keyCode;
    return value < 1 ? value + 255 : value;
}

// A character that Windows-1252 has no code for is read as the code of '?'. Both the key and the
// stored text are read through this.
int codeOf(QChar character)
{
    const int code = windows1252Code(character);
    return code < 0 ? '?' : code;
}

// One pass over the codes; a plain loop counter, so any length works.
QList<int> cipher(const QList<int> &codes, const QString &key, Direction direction)
{
    QList<int> result;
    result.reserve(codes.size());
    // k walks the key and goes back to 0 after its last character. With an empty key every shift
    // is 0, so the codes come back unchanged.
    qsizetype k = 0;
    for (const int code : codes) {
        const int keyCode = key.isEmpty() ? 0 : codeOf(key.at(k));
        if (++k >= key.size())
            k = 0;
        result.append(shifted(code, keyCode, direction));
    }
    return result;
}

QString textOfCodes(const QList<int> &codes)
{
    QString text;
    text.reserve(codes.size());
    for (const int code : codes)
        text.append(windows1252Character(code));
    return text;
}

// Code 0 counts as outside too, so every code taken from a code-page text is at least 1 and the
// shifts stay within 1 to 255.
bool inCodePage(const QString &text)
{
    for (const QChar character : text) {
        if (windows1252Code(character) < 1)
            return false;
    }
    return true;
}

QString samplesFolder(const QString &programFolder)
{
    return besideProgram(programFolder, kSamplesFolder);
}

bool isEnding(const Ending &ending)
{
    return ending && ending();
}

QStringList storedSamples(const Settings &settings)
{
    const QString plain = decipherText(settings.getSetting(SettingKey::Snapshot), kSampleListKey);
    // Splitting an empty text would give one empty path, so nothing stored gives an empty list
    // instead.
    if (plain.isEmpty())
        return {};
    return plain.split(u'|');
}

} // namespace

QString encipherText(const QString &text, const QString &key)
{
    QList<int> codes;
    codes.reserve(text.size());
    if (inCodePage(text)) {
        for (const QChar character : text)
            codes.append(codeOf(character));
        return textOfCodes(cipher(codes, key, Direction::Encipher));
    }
    // A text the code page cannot write whole is enciphered as its UTF-8 bytes, each 0 to 255, and
    // the mark is put in front.
    for (const char byte : text.toUtf8())
        codes.append(static_cast<unsigned char>(byte));
    return kUtf8Mark + textOfCodes(cipher(codes, key, Direction::Encipher));
}

QString decipherText(const QString &text, const QString &key)
{
    // The mark is dropped before deciphering. It tells whether the codes are UTF-8 bytes to decode
    // or code-page codes to turn back into characters.
    const bool utf8 = text.startsWith(kUtf8Mark);
    QList<int> codes;
    codes.reserve(text.size());
    for (const QChar character : QStringView(text).sliced(utf8 ? 1 : 0))
        codes.append(codeOf(character));
    const QList<int> plain = cipher(codes, key, Direction::Decipher);
    if (!utf8)
        return textOfCodes(plain);
    QByteArray bytes;
    bytes.reserve(plain.size());
    for (const int code : plain)
        bytes.append(static_cast<char>(code));
    return QString::fromUtf8(bytes);
}

void recordSampleFiles(Settings &settings, const QString &programFolder, const Ending &ending)
{
    const QString folder = samplesFolder(programFolder);
    QStringList paths;
    // Each name listFiles gives for the folder is joined to it with the platform's separator. An
    // empty folder gives an empty list, which enciphers to the empty text.
    for (const QString &name : listFiles(folder, QStringLiteral("*.*")))
        paths.append(folder + nativeSeparator() + name);
    const QString stored = encipherText(paths.join(u'|'), kSampleListKey);
    // When the program is ending, the setting is left as it was even though the text was already
    // built.
    if (isEnding(ending))
        return;
    settings.saveSetting(SettingKey::Snapshot, stored);
}

void loadSampleFiles(FileListModel &list, Settings &settings, Dialogs &dialogs, const QString &programFolder,
                     const OpenFolder &openFolder, const Ending &ending)
{
    // One store serves every copy of the program a user has (a zip's and an installed one): a
    // copy offers only the samples of its own Samples folder, whichever copy recorded last.
    const QString ownFolder = fileIdentity(samplesFolder(programFolder));
    // A stored path counts only when it exists and its folder has the same identity as this copy's
    // Samples folder. An empty identity matches nothing.
    const auto isOwnSample = [&ownFolder](const QString &sample) {
        return !ownFolder.isEmpty() && pathExists(sample) && fileIdentity(folderOfPath(sample)) == ownFolder;
    };
    QStringList samples = storedSamples(settings);
    if (isEnding(ending))
        return;
    // With no stored path of this copy's own (a first run, or a list recorded by another copy),
    // this copy records its own folder and reads the list back.
    if (std::none_of(samples.cbegin(), samples.cend(), isOwnSample)) {
        recordSampleFiles(settings, programFolder, ending);
        if (isEnding(ending))
            return;
        samples = storedSamples(settings);
        if (isEnding(ending))
            return;
    }
    for (const QString &sample : std::as_const(samples)) {
        // Adding a row can let the window close (a handler of the list's own).
        if (isEnding(ending))
            return;
        // Paths already in the list, compared by their text, are skipped, so loading twice adds no
        // duplicates.
        if (isOwnSample(sample) && !listContainsText(list, sample))
            addFileRow(list, sample);
    }
    if (isEnding(ending))
        return;
    const Message question(kOpenFolderQuestion, {}, MessageButtons::YesNo);
    if (dialogs.showMessage(question) == MessageAnswer::Yes)
        openFolder(samplesFolder(programFolder) + nativeSeparator());
}

void loadSamplesWithTrap(FileListModel &list, Settings &settings, Dialogs &dialogs, const QString &programFolder,
                         const OpenFolder &openFolder, const Ending &ending)
{
    ErrorTrap trap(dialogs, kLoadSamplesLocation);
    // The whole load runs inside the trap, so a failure anywhere in it ends the load and goes to
    // the trap's report.
    trap.line(100, [&] { loadSampleFiles(list, settings, dialogs, programFolder, openFolder, ending); });
}

} // namespace brevanta::window
