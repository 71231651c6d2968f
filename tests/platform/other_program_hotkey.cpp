// Another program's hotkey, for the registration tests: registers Ctrl+Alt+<letter> and ends with
// the system's code (0 once registered). Given two event names, it sets the first once it holds
// the hotkey and keeps it until the second is set.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) return -1;
    if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, static_cast<unsigned char>(argv[1][0])))
        return static_cast<int>(GetLastError());
    if (argc == 4) {
        HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
        HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
        if (held == nullptr || release == nullptr) return -1;
        SetEvent(held);
        WaitForSingleObject(release, 60000);
    }
    return 0;
}
