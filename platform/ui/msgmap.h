// Message maps: static tables that bind a message (and, for commands, a
// control id) to a member handler of the class that declares the table.
#pragma once

#include "platform/ui/msg.h"

#include <functional>

class CCmdTarget;
class CWnd;
class CDC;
struct CPoint;
// Each handle is a pointer to its own incomplete struct, so the compiler keeps drop handles and
// brushes apart.
struct HDROP__;
using HDROP = HDROP__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;

// Calls the bound handler; the result is the message's LRESULT.
using AFX_MSG_CALL = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

// One row of a table. nCode and nID are nonzero only in command rows; every other row matches on
// nMessage alone. pfn casts the target back to the declaring class and calls its handler.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    AFX_MSG_CALL pfn;
};

// pfnGetBaseMap yields the base class's map, so maps chain from a class up through its bases;
// lpEntries points at the first row of an array ended by a row whose pfn is null.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access level at protected, so members declared after it are protected unless another
// access specifier follows; GetMessageMap overrides, so a base must declare it virtual.
#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// Defines GetMessageMap and opens GetThisMessageMap. The ThisClass alias it declares is what
// AFX_TARGET uses inside each entry, and the table is a function-local static built on the first
// call.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Closes the array with the all-zero row and a null pfn, then links the map to
// TheBaseClass::GetThisMessageMap, so baseClass must have a message map of its own.
#define END_MESSAGE_MAP()                                                                         \
    {                                                                                             \
        0, 0, 0, nullptr                                                                          \
    }                                                                                             \
    }                                                                                             \
    ;                                                                                             \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                           \
    }

// Usable only between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP, where ThisClass is defined; the cast
// holds only if the target really is a ThisClass.
#define AFX_TARGET(t) (static_cast<ThisClass*>(t))

// Matches WM_COMMAND with nCode 0 and the given id; the handler takes no arguments.
#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, UINT(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { (AFX_TARGET(t)->*(memberFxn))(); return 0; }},
#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, UINT(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { (AFX_TARGET(t)->*(memberFxn))(); return 0; }},

#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_TARGET(t)->OnPaint(); return 0; }},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_TARGET(t)->OnSysCommand(UINT(w), l); return 0; }},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { return LRESULT(AFX_TARGET(t)->OnQueryDragIcon()); }},
// Binds only WM_CTLCOLORSTATIC; the handler's third argument is WM_CTLCOLORSTATIC - WM_CTLCOLORDLG
// + 4, that is 0x138 - 0x136 + 4 = 6.
#define ON_WM_CTLCOLOR() \
    {WM_CTLCOLORSTATIC, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return LRESULT(AFX_TARGET(t)->OnCtlColor(reinterpret_cast<CDC*>(w), reinterpret_cast<CWnd*>(l), UINT(WM_CTLCOLORSTATIC - WM_CTLCOLORDLG + 4))); }},
#define ON_WM_DROPFILES() \
    {WM_DROPFILES, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_TARGET(t)->OnDropFiles(reinterpret_cast<HDROP>(w)); return 0; }},
// wParam reaches the handler as its key-state flags, and lParam becomes the point through
// AfxPointFromLParam.
#define ON_WM_LBUTTONUP() \
    {WM_LBUTTONUP, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_TARGET(t)->OnLButtonUp(UINT(w), AfxPointFromLParam(l)); return 0; }},
#define ON_WM_LBUTTONDOWN() \
    {WM_LBUTTONDOWN, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_TARGET(t)->OnLButtonDown(UINT(w), AfxPointFromLParam(l)); return 0; }},
#define ON_WM_MOUSEMOVE() \
    {WM_MOUSEMOVE, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { AFX_TARGET(t)->OnMouseMove(UINT(w), AfxPointFromLParam(l)); return 0; }},
// lParam is split into its low and high words, given to the handler as its second and third
// arguments; the handler's return value becomes the LRESULT.
#define ON_WM_SETCURSOR() \
    {WM_SETCURSOR, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT { return AFX_TARGET(t)->OnSetCursor(reinterpret_cast<CWnd*>(w), LOWORD(DWORD_PTR(l)), HIWORD(DWORD_PTR(l))); }},
// The handler's return value is passed on as the LRESULT.
#define ON_WM_ERASEBKGND() \
    {WM_ERASEBKGND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { return AFX_TARGET(t)->OnEraseBkgnd(reinterpret_cast<CDC*>(w)); }},
#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_TARGET(t)->OnDestroy(); return 0; }},
#define ON_WM_TIMER() \
    {WM_TIMER, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT { AFX_TARGET(t)->OnTimer(UINT_PTR(w)); return 0; }},
#define ON_WM_CLOSE() \
    {WM_CLOSE, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { AFX_TARGET(t)->OnClose(); return 0; }},
