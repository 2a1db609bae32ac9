/* An encoder that is only a wrapper: it starts the ffmpeg.exe beside it with its own arguments
   and waits for it, as batch files and tools like it do. The Wine check uses it to see that
   ending Brevanta ends the grandchild too. */
#include <windows.h>
#include <wchar.h>

int wmain(void)
{
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 126;
    wchar_t *slash = wcsrchr(self, L'\\');
    if (!slash)
        return 126;
    wcscpy(slash + 1, L"ffmpeg.exe");

    /* The arguments after the program's own name, as given. */
    const wchar_t *line = GetCommandLineW();
    if (*line == L'"') {
        line = wcschr(line + 1, L'"');
        line = line ? line + 1 : L"";
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    static wchar_t command[32768];
    _snwprintf(command, 32767, L"\"%ls\"%ls", self, line);

    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(self, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process))
        return 127;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
