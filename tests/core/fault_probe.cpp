// Faults on purpose, so that the suite sees which exception code the
// platform's Wine reports for each hardware fault (under an emulated CPU the
// codes depend on the fault details reaching Wine intact).
//   fault_probe access|divide
// Prints "exception 0x<code>" from the unhandled-exception filter and ends
// with the exception code as exit code; ending here rather than in the
// system's crash handling keeps a prefix's debugger setting out of the test.
//   fault_probe line [ARGS...]
// Faults not at all: prints its command line as Windows gave it, then
// "parent NAME" (the image that started it, "none" for a process started
// from outside Windows), and ends with exit code 77, for the test of how
// scripts/wine-run starts programs.
#include <windows.h>
#include <tlhelp32.h>

// The executable name of this process's parent, or "none".
static void ParentName(char *name, int size)
{
    lstrcpynA(name, "none", size);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    DWORD self = GetCurrentProcessId(), parent = 0;
    PROCESSENTRY32W entry;
    for (int pass = 0; pass < 2; pass++) {
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (pass == 0 && entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
            if (pass == 1 && parent != 0 && entry.th32ProcessID == parent)
                WideCharToMultiByte(CP_UTF8, 0, entry.szExeFile, -1, name, size, nullptr, nullptr);
        }
    }
    CloseHandle(snapshot);
}

static LONG WINAPI ReportCode(EXCEPTION_POINTERS *info)
{
    char line[40];
    int length = wsprintfA(line, "exception 0x%08lX\n",
                           static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written, nullptr);
    ExitProcess(info->ExceptionRecord->ExceptionCode);
}

int main(int argc, char **argv)
{
    SetUnhandledExceptionFilter(ReportCode);
    volatile int zero = 0;
    int *volatile nowhere = reinterpret_cast<int *>(16);
    if (argc > 1 && lstrcmpA(argv[1], "access") == 0)
        *nowhere = 1;
    if (argc > 1 && lstrcmpA(argv[1], "divide") == 0)
        return 100 / zero;
    if (argc > 1 && lstrcmpA(argv[1], "line") == 0) {
        const char *line = GetCommandLineA();
        DWORD written;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, lstrlenA(line), &written, nullptr);
        char parent[MAX_PATH + 16] = "\nparent ";
        ParentName(parent + 8, MAX_PATH);
        lstrcatA(parent, "\n");
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), parent, lstrlenA(parent), &written, nullptr);
        return 77;
    }
    return 2;
}
