/*
 * Shows message boxes and file and folder pickers with Qt, or answers them from PromptSeam when a
 * test has made it active. AfxMessageBox splits its type into buttons and icon and runs the box on
 * the UI thread through AfxRunOnUiThread while the caller waits, mapping Qt's button back to IDOK,
 * IDCANCEL, IDYES or IDNO. The pickers run on the calling thread; each parents its dialog over the
 * innermost modal dialog or else the active window, and first points Qt's user settings away so no
 * earlier folders are remembered. AfxFilterToNameFilters turns the framework's "Name|patterns|"
 * text into Qt name filters, and DialogNameFilters adjusts them for the dialog. Under the seam
 * every prompt appends a PromptRecord to asked and takes the callback's answer or the next queued
 * one of its kind, or a default when none is left.
 */
#include "platform/ui/prompts.h"

#include "platform/ui/dialog.h"
#include "platform/ui/winapp.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Prefers the top of the modal-dialog stack when it has a window, so a prompt opens over the
// innermost modal dialog; otherwise Qt's active window, which may be null and leaves the prompt
// without a parent.
QWidget* ActiveWindow()
{
    const auto& stack = AfxGetModalDialogs();
    if (!stack.empty() && stack.back()->m_hWnd)
        return stack.back()->m_hWnd;
    return QApplication::activeWindow();
}

// Empty when there is no application object or it has no name, giving the box an empty title.
CString AppCaption()
{
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? CString(app->m_pszAppName) : CString();
}

// Qt's file dialogs read and write their history and last folder in the
// user's "QtProject" settings. Pointing the user settings at a path that can
// never be a folder keeps those folders out of the configuration folder and
// out of the next picker.
void KeepNoDialogSettings()
{
    // The lambda runs once, on the first call, because it initialises a function-local static;
    // later calls only read the flag.
    static const bool done = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)done;
}

// The filters as the dialog gets them: the name shown as the framework shows
// it, the patterns as Qt matches them. Windows' "*.*" matches every name, a
// name without a dot included.
QStringList DialogNameFilters(const QStringList& shown)
{
    // Captures the text inside the last parenthesised group that ends the name, e.g. "Data (*.csv
    // *.*)" captures "*.csv *.*"; a name with no trailing group does not match and passes through
    // unchanged.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    QStringList out;
    for (const QString& name : shown) {
        const QRegularExpressionMatch m = trailingPatterns.match(name);
        QStringList patterns = m.hasMatch() ? m.captured(1).split(u' ', Qt::SkipEmptyParts) : QStringList();
        for (QString& pattern : patterns)
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        // Rebuilds the name only when patterns were found: "All Files (*.*)" becomes "All Files
        // (*)", so names without a dot are listed too.
        out << (patterns.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, patterns.join(u' ')));
    }
    return out;
}

// Only the shown names appear in the dialog's list of filters.
void SetNameFilters(QFileDialog& dialog, const QStringList& shown)
{
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(DialogNameFilters(shown));
}

}  // namespace

// A function-local static, so the whole process shares one seam and it is built on first use.
PromptSeam& PromptSeam::Instance()
{
    static PromptSeam seam;
    return seam;
}

// Assigning a fresh seam empties every queue, the callback and the records, and turns active back
// off.
void PromptSeam::Reset()
{
    *this = PromptSeam();
}

int AfxMessageBox(const CString& text, UINT nType, UINT)
{
    // Buttons sit in the low four bits and the icon in the next four: MB_YESNO | MB_ICONQUESTION
    // (0x24) gives buttons 0x04 and icon 0x20. With no icon, Yes/No gets a question mark and every
    // other box an exclamation.
    const UINT buttons = nType & 0x0F;
    UINT icon = nType & 0xF0;
    if (!icon)
        icon = buttons == MB_YESNO ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    // Built before the thread hop; the lambda captures it and result by reference, which holds
    // only because AfxRunOnUiThread waits until the lambda has run.
    PromptRecord record{PromptRecord::MessageBox, text, AppCaption(), buttons | icon, {}, {}};

    int result = 0;
    AfxRunOnUiThread([&] {
        PromptSeam& seam = PromptSeam::Instance();
        // Under the seam the order is: record, then the callback if set, then the next queued
        // answer, then the refusing answer for the buttons, e.g. an MB_OKCANCEL box with an empty
        // queue gives IDCANCEL and an MB_OK box IDOK.
        if (seam.active) {
            seam.asked.push_back(record);
            if (seam.onMessageBox)
                result = seam.onMessageBox(record);
            else if (!seam.messageBoxAnswers.empty()) {
                result = seam.messageBoxAnswers.front();
                seam.messageBoxAnswers.pop_front();
            } else
                result = buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL
                                                                             : IDOK;
            return;
        }
        QMessageBox box(ActiveWindow());
        box.setWindowTitle(record.caption.q());
        box.setText(text.q());
        box.setIcon(icon == MB_ICONQUESTION      ? QMessageBox::Question
                    : icon == MB_ICONERROR       ? QMessageBox::Critical
                    : icon == MB_ICONINFORMATION ? QMessageBox::Information
                                                 : QMessageBox::Warning);
        if (buttons == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Yes is the default, so Enter answers Yes.
            box.setDefaultButton(QMessageBox::Yes);
        } else if (buttons == MB_OKCANCEL) {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int r = box.exec();
        result = r == QMessageBox::Yes ? IDYES : r == QMessageBox::No   ? IDNO
                                             : r == QMessageBox::Cancel ? IDCANCEL
                                                                        : IDOK;
        // Any outcome of a Yes/No box other than Yes or No counts as IDNO, keeping the result to
        // the two answers the caller can expect.
        if (buttons == MB_YESNO && r != QMessageBox::Yes && r != QMessageBox::No)
            result = IDNO;
    });
    return result;
}

QStringList AfxFilterToNameFilters(const CString& filter)
{
    // Parts come in name/pattern pairs. "CSV Files (*.csv)|*.csv|All Files|*.*||" splits into six
    // parts; pairs 0 and 2 are kept, and the pair at 4 is two empty strings, so the loop stops
    // there. A trailing odd part is ignored by the i + 1 bound.
    const QStringList parts = filter.q().split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // A name that shows its patterns already ("CSV Files (*.csv)") is
        // shown as it is; Qt reads the patterns from its parentheses.
        const QString shown = parts[i].trimmed();
        // For "CSV Files (*.csv)" the text after the last '(' with its ')' chopped is "*.csv",
        // equal to the patterns, so the name is kept as is; "All Files" with "*.*" becomes "All
        // Files (*.*)".
        if (shown.endsWith(u')') && shown.mid(shown.lastIndexOf(u'(') + 1).chopped(1).replace(u';', u' ') == patterns)
            out << parts[i];
        else
            out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
}

std::optional<QStringList> AfxAskOpenFiles(const CString& title, const QStringList& filters, bool multiSelect)
{
    PromptSeam& seam = PromptSeam::Instance();
    if (seam.active) {
        seam.asked.push_back({PromptRecord::OpenFiles, title, AppCaption(), 0, filters, {}});
        // An empty queue and a queued nullopt both cancel; only the latter is consumed.
        if (seam.fileAnswers.empty())
            return std::nullopt;
        const bool bChosen = seam.fileAnswers.front().has_value();
        const QStringList files = bChosen ? *seam.fileAnswers.front() : QStringList();
        seam.fileAnswers.pop_front();
        if (!bChosen)
            return std::nullopt;
        return files;
    }
    // Runs before the dialog is made, so the settings path is in place before the dialog could
    // read or write any history.
    KeepNoDialogSettings();
    QFileDialog dialog(ActiveWindow(), title.q());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    SetNameFilters(dialog, filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> AfxAskSaveFile(const CString& title, const QStringList& filters, const CString& defaultSuffix, bool confirmOverwrite)
{
    PromptSeam& seam = PromptSeam::Instance();
    if (seam.active) {
        seam.asked.push_back({PromptRecord::SaveFile, title, AppCaption(), 0, filters, defaultSuffix, confirmOverwrite});
        // A queued nullopt or an empty list cancels and is consumed; an empty queue cancels
        // without consuming anything.
        if (seam.fileAnswers.empty() || !seam.fileAnswers.front() || seam.fileAnswers.front()->isEmpty()) {
            if (!seam.fileAnswers.empty())
                seam.fileAnswers.pop_front();
            return std::nullopt;
        }
        QString answer = seam.fileAnswers.front()->first();
        seam.fileAnswers.pop_front();
        // A typed name without a suffix gets the default one, as in the picker.
        QString suffix = defaultSuffix.q();
        // The leading dot is stripped so the seam appends exactly one: with ".csv", "/tmp/out"
        // becomes "/tmp/out.csv", while "/tmp/out.txt" stays as it is because its file name
        // already has a dot.
        if (suffix.startsWith(u'.'))
            suffix.remove(0, 1);
        if (!suffix.isEmpty() && !QFileInfo(answer).fileName().contains(u'.'))
            answer += u'.' + suffix;
        return answer;
    }
    KeepNoDialogSettings();
    QFileDialog dialog(ActiveWindow(), title.q());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetNameFilters(dialog, filters);
    QString suffix = defaultSuffix.q();
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // The option is the inverse of the parameter, so confirmOverwrite true leaves Qt's overwrite
    // question on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

CString AfxAskFolder(const CString& title)
{
    PromptSeam& seam = PromptSeam::Instance();
    if (seam.active) {
        seam.asked.push_back({PromptRecord::Folder, title, AppCaption(), 0, {}, {}});
        // An empty queue answers with an empty string, the same as a queued cancel.
        if (seam.folderAnswers.empty())
            return CString();
        CString answer = seam.folderAnswers.front();
        seam.folderAnswers.pop_front();
        return answer;
    }
    KeepNoDialogSettings();
    // Nothing of an earlier picking is offered: the picker starts at home.
    QFileDialog dialog(ActiveWindow(), title.q(), QDir::homePath());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Cleared history keeps earlier folders out of the dialog's drop-down, together with the home
    // start folder.
    dialog.setHistory({});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return CString();
    return CString(dialog.selectedFiles().first());
}
