// Test-only DLL (never shipped): a valid DLL that exports no WinStart, so
// that the tests can hand the console host the wrong library.
extern "C" __declspec(dllexport) int NotWinStart() { return 0; }
