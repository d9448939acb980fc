// Windows settings window: a modeless comctl32 property sheet on the host's thread, its pages the
// dialog templates of Dararizud.rc, owned by the host's top-level window so that it stays in front of
// it. Each control hands its change to VisualSettingsController, which sets, saves and posts.
// A host never calls IsDialogMessage for our sheet, so a message hook on the host's thread does:
// Tab, arrows, mnemonics and Ctrl+Tab work, and a sheet closed by its close box (or by Escape or
// Enter, a dialog's own keys) is destroyed as soon as the thread takes its next message.
// Classic look: comctl32 6 (visual styles) would need a manifest and an activation context of our own
// around every call into it.
#include "VisualSettingsSheet.h"

#include "Tools/VisualErrorHandling.h"
#include "VisualSettingsChange.h"
#include "VisualSettingsController.h"
#include "VisualSettingsState.h"
#include "win/DararizudResources.h"
#include "win/VisualColorButton.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

#include <algorithm>
#include <string>

namespace Vavavo {

namespace {

using Control = VisualSettingsChange::Control;

constexpr const char* kSourcePath = "..\\..\\source\\win\\VisualSettingsSheetWin";
constexpr const wchar_t* kTitle = L"Visualizer Options";

enum PageIndex { kAboutPage, kCoverPage, kTrackPage, kLyricsPage, kUpdatePage };
constexpr WORD kPageTemplates[VisualSettingsState::kPageCount] = {
    IDD_ABOUT_PANE, IDD_COVER_PANE, IDD_TRACK_PANE, IDD_LYRICS_PANE, IDD_UPDATE_PANE};
// The sheet's Apply button: PSH_NOAPPLYNOW leaves it out; hidden all the same should it be there.
constexpr int kApplyButton = 0x3021;

struct Sheet {
    HWND window = nullptr;
    /// Set once the sheet is initialised: page activations before it are the opening, not the user's.
    bool open = false;
    HHOOK messageHook = nullptr;
    /// Above zero while a colour chooser of ours runs its own loop: the hook keeps out of it.
    int busy = 0;
    VisualSettingsState state;
    VisualColorButton trackColor;
    VisualColorButton lyricsColor;
    /// The sheet's height without its status line (shown only while saving fails) and the space below it.
    int height = 0;
    int statusMargin = 0;
};

Sheet& sheet() {
    static Sheet instance;
    return instance;
}

// The chooser's 16 custom colours, per page, for the life of the library.
COLORREF trackCustomColors[16] = {};
COLORREF lyricsCustomColors[16] = {};

void anchor() {}

// The module that holds this code and the page templates: the plug-in's DLL, or the test program.
HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

std::wstring wide(const std::string& text) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(count), L'\0');
    if (count > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), count);
    }
    return result;
}

std::string narrow(const std::wstring& text) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string result(static_cast<size_t>(count), '\0');
    if (count > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), count,
                            nullptr, nullptr);
    }
    return result;
}

COLORREF colorRefOf(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xffu, (rgb >> 8) & 0xffu, rgb & 0xffu);
}

uint32_t rgbOf(COLORREF color) {
    return (static_cast<uint32_t>(GetRValue(color)) << 16) | (static_cast<uint32_t>(GetGValue(color)) << 8) |
           GetBValue(color);
}

// The text of the list's selected item; empty when none is selected.
std::string selectedText(HWND list) {
    const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) {
        return "";
    }
    const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length == CB_ERR) {
        return "";
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return narrow(text);
}

// Adds the items in order, each with its data, and selects the one at selected (none for -1). A
// failing addition is logged once for the whole list: a message box per item could flood the screen.
void fillList(HWND list, const std::vector<std::string>& items, const std::vector<int32_t>* data,
              int32_t selected, const char* what) {
    size_t failed = 0;
    LRESULT selectedItem = CB_ERR;
    for (size_t at = 0; at < items.size(); ++at) {
        const std::wstring text = wide(items[at]);
        const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (item == CB_ERR || item == CB_ERRSPACE) {
            ++failed;
            continue;
        }
        if (data != nullptr) {
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>((*data)[at]));
        }
        if (static_cast<int32_t>(at) == selected) {
            selectedItem = item;
        }
    }
    if (failed > 0) {
        VisualErrorHandling::writeLogFormat("AnError occurred while adding %s item to combo list (%lu of %lu "
                                            "items) in file: %s (line: %d) [%s])",
                                            what, static_cast<unsigned long>(failed),
                                            static_cast<unsigned long>(items.size()), kSourcePath, __LINE__,
                                            "Vavavo::VisualSettingsSheet::fillList");
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selectedItem), 0);
}

void checkRadio(HWND page, int first, int last, bool firstChosen) {
    CheckRadioButton(page, first, last, firstChosen ? first : last);
}

void initialiseTextPage(HWND page, bool lyrics) {
    Sheet& current = sheet();
    const VisualSettingsState& state = current.state;
    const VisualSettingsState::TextPage& text = lyrics ? state.lyrics : state.track;
    fillList(GetDlgItem(page, lyrics ? IDC_LYRICS_FONT : IDC_TRACK_FONT), text.listedFonts(state.fontNames),
             nullptr, text.fontIndex, "font");
    const std::vector<int32_t> sizeValues = text.listedSizes(state.fontSizes);
    std::vector<std::string> sizes;
    for (int32_t size : sizeValues) {
        sizes.push_back(std::to_string(size));
    }
    fillList(GetDlgItem(page, lyrics ? IDC_LYRICS_SIZE : IDC_TRACK_SIZE), sizes, &sizeValues, text.sizeIndex,
             "font size");
    VisualColorButton& button = lyrics ? current.lyricsColor : current.trackColor;
    button.attach(GetDlgItem(page, lyrics ? IDC_LYRICS_COLOR : IDC_TRACK_COLOR));
    button.setTextColor(RGB(0, 0, 0));
    button.setSwatchColor(colorRefOf(text.color));
    if (lyrics) {
        checkRadio(page, IDC_LYRICS_SHOW, IDC_LYRICS_OFF, text.shown);
        if (state.lyricsAlignment != VisualSettingsState::kNoSelection) {
            checkRadio(page, IDC_LYRICS_LEFT, IDC_LYRICS_CENTER, state.lyricsAlignment == 0);
        }
        CheckDlgButton(page, IDC_LYRICS_TIMED, state.lyricsTimed ? BST_CHECKED : BST_UNCHECKED);
    } else {
        checkRadio(page, IDC_TRACK_SHOW, IDC_TRACK_OFF, text.shown);
    }
}

void initialisePage(HWND page, int index) {
    const VisualSettingsState& state = sheet().state;
    switch (index) {
    case kCoverPage: {
        fillList(GetDlgItem(page, IDC_COVER_EFFECT), state.effectNames, nullptr, state.effectIndex, "effect");
        CheckDlgButton(page, IDC_COVER_REFLECTION, state.reflection ? BST_CHECKED : BST_UNCHECKED);
        // The reflection belongs to the plain effect; with no effect selected the box keeps its place.
        ShowWindow(GetDlgItem(page, IDC_COVER_REFLECTION), state.reflectionVisible ? SW_SHOW : SW_HIDE);
        checkRadio(page, IDC_COVER_SHOW, IDC_COVER_OFF, state.coverShown);
        break;
    }
    case kTrackPage:
        initialiseTextPage(page, false);
        break;
    case kLyricsPage:
        initialiseTextPage(page, true);
        break;
    case kUpdatePage:
        CheckDlgButton(page, IDC_UPDATE_CHECK, state.checkForUpdate ? BST_CHECKED : BST_UNCHECKED);
        break;
    default:
        break;
    }
}

// The line under the pages says that the preferences could not be saved, and why; the sheet grows by
// its height while there is something to say.
void updateStatus() {
    Sheet& current = sheet();
    HWND status = current.window != nullptr ? GetDlgItem(current.window, IDC_SAVE_STATUS) : nullptr;
    if (status == nullptr || current.height <= 0) {
        return;
    }
    const std::wstring text = wide(VisualSettingsController::getSaveStatus());
    SetWindowTextW(status, text.c_str());
    ShowWindow(status, text.empty() ? SW_HIDE : SW_SHOW);
    RECT sheetRect;
    RECT line;
    if (!GetWindowRect(current.window, &sheetRect) || !GetWindowRect(status, &line)) {
        return;
    }
    int height = current.height;
    if (!text.empty()) {
        // As many lines as the text takes at the line's width: a long path wraps rather than being cut.
        RECT measured = {0, 0, line.right - line.left, 0};
        if (HDC context = GetDC(status)) {
            const HGDIOBJ old =
                SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(status, WM_GETFONT, 0, 0)));
            DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &measured,
                      DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
            SelectObject(context, old);
            ReleaseDC(status, context);
        }
        const int lineHeight = std::max<int>(measured.bottom, 1);
        SetWindowPos(status, nullptr, 0, 0, line.right - line.left, lineHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        GetClientRect(current.window, &client);
        POINT clientBottom = {0, client.bottom};
        ClientToScreen(current.window, &clientBottom);
        const int bottomFrame = static_cast<int>(sheetRect.bottom - clientBottom.y);
        height = line.top + lineHeight + current.statusMargin + bottomFrame - sheetRect.top;
    }
    if (sheetRect.bottom - sheetRect.top != height) {
        SetWindowPos(current.window, nullptr, 0, 0, sheetRect.right - sheetRect.left, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void apply(const VisualSettingsChange& change) {
    VisualSettingsController::apply(change);
    updateStatus();
}

bool isChecked(HWND page, int control) {
    return IsDlgButtonChecked(page, control) == BST_CHECKED;
}

void chooseColor(HWND page, bool lyrics) {
    Sheet& current = sheet();
    VisualColorButton& button = lyrics ? current.lyricsColor : current.trackColor;
    CHOOSECOLORW chooser = {};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = GetParent(page);
    chooser.rgbResult = button.getSwatchColor();
    chooser.lpCustColors = lyrics ? lyricsCustomColors : trackCustomColors;
    chooser.Flags = CC_RGBINIT | CC_FULLOPEN;
    ++current.busy;
    const BOOL chosen = ChooseColorW(&chooser);
    --current.busy;
    if (!chosen) {
        const DWORD error = CommDlgExtendedError();
        if (error != 0) {
            VisualErrorHandling::writeLogFormat(lyrics ? "color dlg err2: %ld" : "color dlg err1: %ld",
                                                static_cast<long>(error));
        }
        return;
    }
    // The sheet may have been closed while the chooser was open (clean-up from a host message).
    if (!IsWindow(page) || current.window == nullptr) {
        return;
    }
    button.setSwatchColor(chooser.rgbResult);
    apply(VisualSettingsChange::withColor(lyrics ? Control::kLyricsColor : Control::kTrackColor,
                                          rgbOf(chooser.rgbResult)));
}

// A radio button speaks only when it is the one turned on.
void applyIfChecked(HWND page, int control, const VisualSettingsChange& change) {
    if (isChecked(page, control)) {
        apply(change);
    }
}

void onCoverCommand(HWND page, int control, int code) {
    if (control == IDC_COVER_EFFECT && code == CBN_SELCHANGE) {
        const std::string name = selectedText(GetDlgItem(page, IDC_COVER_EFFECT));
        if (name.empty()) {
            return;
        }
        ShowWindow(GetDlgItem(page, IDC_COVER_REFLECTION), name == "None" ? SW_SHOW : SW_HIDE);
        apply(VisualSettingsChange::withText(Control::kCoverEffect, name));
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    switch (control) {
    case IDC_COVER_REFLECTION:
        apply(VisualSettingsChange::withNumber(Control::kCoverReflection, isChecked(page, control) ? 1 : 0));
        break;
    case IDC_COVER_SHOW:
        applyIfChecked(page, control, VisualSettingsChange::withNumber(Control::kCoverShown, 1));
        break;
    case IDC_COVER_OFF:
        applyIfChecked(page, control, VisualSettingsChange::withNumber(Control::kCoverShown, 0));
        break;
    default:
        break;
    }
}

void onTextPageCommand(HWND page, bool lyrics, int control, int code) {
    const int fontList = lyrics ? IDC_LYRICS_FONT : IDC_TRACK_FONT;
    const int sizeList = lyrics ? IDC_LYRICS_SIZE : IDC_TRACK_SIZE;
    if (code == CBN_SELCHANGE && control == fontList) {
        // An item's text may say what a face resolves to: the face is what its item stands for.
        const VisualSettingsState& state = sheet().state;
        const VisualSettingsState::TextPage& text = lyrics ? state.lyrics : state.track;
        const LRESULT selected = SendMessageW(GetDlgItem(page, fontList), CB_GETCURSEL, 0, 0);
        const std::string name =
            selected == CB_ERR ? std::string() : text.fontAt(state.fontNames, static_cast<int32_t>(selected));
        if (!name.empty()) {
            apply(VisualSettingsChange::withText(lyrics ? Control::kLyricsFont : Control::kTrackFont, name));
        }
        return;
    }
    if (code == CBN_SELCHANGE && control == sizeList) {
        HWND list = GetDlgItem(page, sizeList);
        const LRESULT selected = SendMessageW(list, CB_GETCURSEL, 0, 0);
        if (selected != CB_ERR) {
            const auto size =
                static_cast<int32_t>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
            apply(VisualSettingsChange::withNumber(
                lyrics ? Control::kLyricsFontSize : Control::kTrackFontSize, size));
        }
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    const Control shown = lyrics ? Control::kLyricsShown : Control::kTrackShown;
    switch (control) {
    case IDC_TRACK_COLOR: // the same id on both pages
        chooseColor(page, lyrics);
        break;
    case IDC_TRACK_SHOW:
        applyIfChecked(page, control, VisualSettingsChange::withNumber(shown, 1));
        break;
    case IDC_TRACK_OFF:
        applyIfChecked(page, control, VisualSettingsChange::withNumber(shown, 0));
        break;
    case IDC_LYRICS_LEFT:
        if (lyrics) {
            applyIfChecked(page, control, VisualSettingsChange::withText(Control::kLyricsAlignment, "left"));
        }
        break;
    case IDC_LYRICS_CENTER:
        if (lyrics) {
            applyIfChecked(page, control,
                           VisualSettingsChange::withText(Control::kLyricsAlignment, "center"));
        }
        break;
    case IDC_LYRICS_TIMED:
        if (lyrics) {
            apply(VisualSettingsChange::withNumber(Control::kLyricsTimed,
                                                   isChecked(page, IDC_LYRICS_TIMED) ? 1 : 0));
        }
        break;
    default:
        break;
    }
}

void onCommand(HWND page, int index, int control, int code) {
    switch (index) {
    case kCoverPage:
        onCoverCommand(page, control, code);
        break;
    case kTrackPage:
    case kLyricsPage:
        onTextPageCommand(page, index == kLyricsPage, control, code);
        break;
    case kUpdatePage:
        if (control == IDC_UPDATE_CHECK && code == BN_CLICKED) {
            apply(VisualSettingsChange::withNumber(Control::kCheckForUpdate,
                                                   isChecked(page, IDC_UPDATE_CHECK) ? 1 : 0));
        }
        break;
    default:
        break;
    }
}

VisualColorButton* colorButtonOf(int index) {
    Sheet& current = sheet();
    return index == kTrackPage ? &current.trackColor : index == kLyricsPage ? &current.lyricsColor : nullptr;
}

INT_PTR CALLBACK pageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    const int index = static_cast<int>(GetWindowLongPtrW(page, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, description->lParam);
        initialisePage(page, static_cast<int>(description->lParam));
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == static_cast<UINT>(PSN_SETACTIVE)) {
            // Activations while the sheet opens are not the user's choice.
            if (sheet().open) {
                apply(VisualSettingsChange::withNumber(Control::kPage, index));
            }
            SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        onCommand(page, index, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_DRAWITEM: {
        VisualColorButton* button = colorButtonOf(index);
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (button == nullptr || item->hwndItem != button->getWindow()) {
            return FALSE;
        }
        button->draw(*item);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case WM_DESTROY:
        if (VisualColorButton* button = colorButtonOf(index)) {
            button->detach();
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The sheet loses its button row: every change is applied at once, so OK, Cancel and Apply have
// nothing to do. Runs before the sheet is first shown.
int CALLBACK sheetCallback(HWND window, UINT message, LPARAM) {
    if (message != PSCB_INITIALIZED) {
        return 0;
    }
    HWND okButton = GetDlgItem(window, IDOK);
    for (int button : {IDOK, IDCANCEL, kApplyButton, IDHELP}) {
        if (HWND control = GetDlgItem(window, button)) {
            ShowWindow(control, SW_HIDE);
        }
    }
    RECT okRect;
    RECT sheetRect;
    if (okButton == nullptr || !GetWindowRect(okButton, &okRect) || !GetWindowRect(window, &sheetRect)) {
        return 0;
    }
    const int width = sheetRect.right - sheetRect.left;
    const int height = okRect.top - sheetRect.top;
    // Centred over the host's window (or the screen), within the screen's work area.
    HWND owner = GetWindow(window, GW_OWNER);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    RECT around = area;
    if (owner != nullptr && IsWindowVisible(owner)) {
        GetWindowRect(owner, &around);
    }
    const int left =
        std::max<int>(area.left, std::min<int>(area.right - width, (around.left + around.right - width) / 2));
    const int top = std::max<int>(
        area.top, std::min<int>(area.bottom - height, (around.top + around.bottom - height) / 2));
    // The status line takes the button row's place, below the sheet's edge until it has something to say
    // (placed before the sheet moves, while okRect still holds where the button is).
    POINT origin = {okRect.left, okRect.top};
    ScreenToClient(window, &origin);
    RECT tabs = {};
    GetWindowRect(PropSheet_GetTabControl(window), &tabs);
    POINT tabsOrigin = {tabs.left, tabs.top};
    ScreenToClient(window, &tabsOrigin);
    RECT client = {};
    GetClientRect(window, &client);
    const int margin = std::max<int>(0, static_cast<int>(tabsOrigin.x));
    // One line's height for now; updateStatus gives it as many lines as its text takes.
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    const int lineHeight = okRect.bottom - okRect.top;
    HWND status =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, margin,
                        origin.y, client.right - 2 * margin, lineHeight, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_SAVE_STATUS)),
                        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)), nullptr);
    if (status != nullptr) {
        SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    Sheet& current = sheet();
    current.height = height;
    current.statusMargin = margin;
    return 0;
}

void removeHook() {
    Sheet& current = sheet();
    if (current.messageHook != nullptr) {
        UnhookWindowsHookEx(current.messageHook);
        current.messageHook = nullptr;
    }
}

void destroySheet() {
    Sheet& current = sheet();
    HWND window = current.window;
    current.window = nullptr;
    current.open = false;
    current.height = 0;
    current.statusMargin = 0;
    removeHook();
    if (window != nullptr && IsWindow(window)) {
        DestroyWindow(window);
    }
    current.trackColor.detach();
    current.lyricsColor.detach();
}

// A modeless sheet that was closed (close box, Escape, Enter) only says so: it has no current page.
void destroyIfClosed() {
    Sheet& current = sheet();
    if (current.window == nullptr || current.busy > 0) {
        return;
    }
    if (!IsWindow(current.window) || PropSheet_GetCurrentPageHwnd(current.window) == nullptr) {
        destroySheet();
    }
}

bool belongsToSheet(HWND window) {
    HWND sheetWindow = sheet().window;
    return window != nullptr && sheetWindow != nullptr &&
           (window == sheetWindow || IsChild(sheetWindow, window));
}

bool isKeyMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

// Keeps the keyboard on what the user sees. A page switch hides the page that had the focus without
// taking the focus from it (so under Wine), and a dialog's mnemonic search that starts from a hidden
// control acts on that control's page or, finding nothing, never comes back to where it began: the
// focus goes to the first control of the page shown, or to the page tabs when that has none.
HWND keepFocusOnShownPage(HWND sheetWindow) {
    HWND focus = GetFocus();
    if (focus == nullptr || !belongsToSheet(focus) || IsWindowVisible(focus)) {
        return focus;
    }
    HWND page = PropSheet_GetCurrentPageHwnd(sheetWindow);
    HWND target =
        page != nullptr && IsWindowVisible(page) ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr;
    if (target == nullptr || !IsChild(page, target) || !IsWindowVisible(target) || !IsWindowEnabled(target) ||
        (GetWindowLongW(target, GWL_STYLE) & WS_TABSTOP) == 0) {
        target = PropSheet_GetTabControl(sheetWindow);
    }
    if (target != nullptr && IsWindowVisible(target)) {
        SetFocus(target);
    }
    return GetFocus();
}

LRESULT CALLBACK messageHookProcedure(int code, WPARAM wParam, LPARAM lParam) {
    Sheet& current = sheet();
    const HHOOK hook = current.messageHook;
    if (code == HC_ACTION && wParam == PM_REMOVE && current.busy == 0) {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (belongsToSheet(message->hwnd)) {
            HWND focus = keepFocusOnShownPage(current.window);
            // A key typed while the focus sat on a hidden control goes where the focus is now.
            if (isKeyMessage(message->message) && !IsWindowVisible(message->hwnd) && belongsToSheet(focus)) {
                message->hwnd = focus;
            }
        }
        // The dialog keys only from a control the user sees: nothing else is safe to search from.
        if (belongsToSheet(message->hwnd) && IsWindowVisible(message->hwnd)) {
            ++current.busy;
            const LRESULT handled =
                SendMessageW(current.window, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(message));
            --current.busy;
            if (handled) {
                // Done: the host's loop dispatches nothing.
                message->message = WM_NULL;
                message->wParam = 0;
                message->lParam = 0;
            }
            // Ctrl+Tab may have hidden the page with the focus.
            if (current.window != nullptr && IsWindow(current.window)) {
                keepFocusOnShownPage(current.window);
            }
        }
        destroyIfClosed();
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

void bringToFront(HWND window) {
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window);
}

} // namespace

bool VisualSettingsSheet::open(const VisualSettingsState& state, void* hostWindow) {
    if (isOpen()) {
        bringToFront(sheet().window);
        return true;
    }
    destroySheet();
    Sheet& current = sheet();
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    HMODULE module = ownModule();
    current.state = state;
    PROPSHEETPAGEW pages[VisualSettingsState::kPageCount] = {};
    for (int index = 0; index < VisualSettingsState::kPageCount; ++index) {
        PROPSHEETPAGEW& page = pages[index];
        page.dwSize = sizeof(page);
        page.dwFlags = PSP_DEFAULT;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(kPageTemplates[index]);
        page.pfnDlgProc = &pageProcedure;
        page.lParam = index;
    }
    // In front of the host's window, also when it fills the screen.
    HWND host = static_cast<HWND>(hostWindow);
    HWND owner = host != nullptr && IsWindow(host) ? GetAncestor(host, GA_ROOT) : nullptr;
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP | PSH_USECALLBACK;
    header.hwndParent = owner;
    header.hInstance = module;
    header.pszCaption = kTitle;
    header.nPages = VisualSettingsState::kPageCount;
    // A hand-edited page outside the five opens the first.
    header.nStartPage =
        state.page >= 0 && state.page < VisualSettingsState::kPageCount ? static_cast<UINT>(state.page) : 0;
    header.ppsp = pages;
    header.pfnCallback = &sheetCallback;
    const INT_PTR created = PropertySheetW(&header);
    HWND window = created > 0 ? reinterpret_cast<HWND>(created) : nullptr;
    if (window == nullptr || !IsWindow(window)) {
        VisualErrorHandling::writeLogFormat(
            "err after CVisualPropertySheet::Create() in file: %s (line: %d) [%s])", kSourcePath, __LINE__,
            "Vavavo::VisualSettingsSheet::open");
        current.trackColor.detach();
        current.lyricsColor.detach();
        return false;
    }
    current.window = window;
    current.messageHook =
        SetWindowsHookExW(WH_GETMESSAGE, &messageHookProcedure, module, GetCurrentThreadId());
    if (current.messageHook == nullptr) {
        VisualErrorHandling::writeLastError("SetWindowsHookExW");
    }
    current.open = true;
    // A store that failed before the sheet opened is told at once.
    updateStatus();
    bringToFront(window);
    return true;
}

bool VisualSettingsSheet::isOpen() {
    // A sheet closed by the user, or destroyed with its owner (the host's window), is not open.
    destroyIfClosed();
    const Sheet& current = sheet();
    return current.open && current.window != nullptr;
}

void VisualSettingsSheet::poll() {
    // The hook destroys a closed sheet on the next message; a host message may come first.
    destroyIfClosed();
}

void VisualSettingsSheet::dispose() {
    destroySheet();
}

void VisualSettingsSheet::setProgramForTesting(const std::string&) {}

} // namespace Vavavo
