#include "platform/shell/shellexecute.h"

#include "platform/ui/wnd.h"

#include <QDesktopServices>
#include <QUrl>

ShellSeam& ShellSeam::Instance()
{
    static ShellSeam seam;
    return seam;
}

INT_PTR ShellExecuteW(HWND, const wchar_t* lpOperation, const wchar_t* lpFile, const wchar_t*, const wchar_t*, int nShowCmd)
{
    const CString file(lpFile);
    if (file.IsEmpty())
        return 2;  // file not found
    bool ok = false;
    AfxRunOnUiThread([&] {
        ShellSeam& seam = ShellSeam::Instance();
        if (seam.active) {
            seam.opened.push_back({CString(lpOperation), file, nShowCmd});
            ok = true;
            return;
        }
        const QString text = file.q();
        const bool isLink = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                            || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                            || text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
        // Anything else is a path: never a command line. Its URL carries the
        // name's own bytes, also those that are not UTF-8.
        const QUrl url = isLink ? QUrl(text, QUrl::StrictMode)
                                : QUrl::fromEncoded("file://" + QByteArray::fromStdString(file.ToLocal8Bit()).toPercentEncoding("/"),
                                                    QUrl::StrictMode);
        ok = url.isValid() && QDesktopServices::openUrl(url);
    });
    return ok ? 42 : 31;
}
