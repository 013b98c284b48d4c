// Modal prompts: message boxes, file and folder pickers. Tests answer them
// through the seam below, which also records what was asked.
#pragma once

#include "platform/core/cstring.h"
#include "platform/ui/msg.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

int AfxMessageBox(const CString& text, UINT nType = MB_OK, UINT nIDHelp = 0);

struct PromptRecord {
    enum Kind {
        MessageBox,
        OpenFiles,
        SaveFile,
        Folder
    } kind;
    CString text;         // message, or the picker's title
    CString caption;      // window caption
    UINT type = 0;        // message box buttons and icon
    QStringList filters;  // picker name filters, as shown
    CString defaultSuffix;
    bool confirmOverwrite = false;  // the save picker asks before replacing a file
};

class PromptSeam {
public:
    static PromptSeam& Instance();

    // While active, no prompt is shown: each takes the next queued answer of
    // its kind (or the callback's), else a cancel.
    bool active = false;
    std::deque<int> messageBoxAnswers;
    std::deque<std::optional<QStringList>> fileAnswers;  // nullopt cancels
    std::deque<CString> folderAnswers;                   // empty cancels
    std::function<int(const PromptRecord&)> onMessageBox;
    std::vector<PromptRecord> asked;

    void Reset();
};

// Pickers used by the framework's dialogs.
std::optional<QStringList> AfxAskOpenFiles(const CString& title, const QStringList& filters, bool multiSelect);
std::optional<QString> AfxAskSaveFile(const CString& title, const QStringList& filters, const CString& defaultSuffix, bool confirmOverwrite);
CString AfxAskFolder(const CString& title);
// The framework's "Name|*.a;*.b|...||" filter text as Qt name filters.
QStringList AfxFilterToNameFilters(const CString& filter);
