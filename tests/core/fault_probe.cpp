// Faults on purpose, so that the suite sees which exception code the
// platform's Wine reports for each hardware fault (under an emulated CPU the
// codes depend on the fault details reaching Wine intact).
//   fault_probe access|divide
// Prints "exception 0x<code>" from the unhandled-exception filter, then lets
// the fault end the process, whose exit code is then the exception code.
#include <windows.h>

static LONG WINAPI ReportCode(EXCEPTION_POINTERS *info)
{
    char line[40];
    int length = wsprintfA(line, "exception 0x%08lX\n",
                           static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written, nullptr);
    return EXCEPTION_CONTINUE_SEARCH;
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
    return 2;
}
