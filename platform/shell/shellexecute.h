// Opening web pages, mail links and folders through the desktop.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/msg.h"

#include <vector>

// Opens lpFile with the desktop's handler (xdg-open), never through a shell.
// Web and mailto links open as links, anything else as a local path.
// Greater than 32 once the handler has started, as on Windows; the call does
// not wait for it. When the handler fails, or cannot start, the user is told
// in a message box, as the shell tells on Windows.
INT_PTR ShellExecuteW(HWND hwnd, const wchar_t* lpOperation, const wchar_t* lpFile, const wchar_t* lpParameters,
                      const wchar_t* lpDirectory, int nShowCmd);

// Tests record opens here instead of starting a browser or file manager.
class ShellSeam {
public:
    struct Open {
        CString verb;
        CString file;
        int show;
    };
    static ShellSeam& Instance();
    bool active = false;
    std::vector<Open> opened;

    // Openers started and not yet seen to end, with their failures still to
    // tell; tests wait for none.
    static int OpenersRunning();
};
