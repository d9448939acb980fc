// Windows: the settings sheet's colour button, a standard button drawn by us.
#include "win/VisualColorButton.h"

#include <string>

namespace Vavavo {

namespace {

// A one-pixel frame: topLeft on the top and left edges, bottomRight on the others.
void frame(HDC context, const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    auto fill = [context](int x, int y, int w, int h, COLORREF color) {
        const RECT part = {x, y, x + w, y + h};
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(context, &part, brush);
        DeleteObject(brush);
    };
    // The top and left strips stop one pixel short, so the top right and bottom left corners take
    // bottomRight. For a 10 by 6 rectangle at the origin, the top covers x 0 to 8 and the right
    // edge x 9 over all 6 rows.
    fill(rect.left, rect.top, width - 1, 1, topLeft);
    fill(rect.left, rect.top, 1, height - 1, topLeft);
    fill(rect.right - 1, rect.top, 1, height, bottomRight);
    fill(rect.left, rect.bottom - 1, width, 1, bottomRight);
}

void shrink(RECT& rect, int by) {
    InflateRect(&rect, -by, -by);
}

} // namespace

void VisualColorButton::attach(HWND button) {
    window = button;
    const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    // Only the type bits are replaced; the other style bits stay as the dialog set them.
    if ((style & BS_TYPEMASK) != BS_OWNERDRAW) {
        SendMessageW(button, BM_SETSTYLE, static_cast<WPARAM>((style & ~BS_TYPEMASK) | BS_OWNERDRAW), TRUE);
    }
    // These assignments overwrite any colour set earlier, so the setters have to be called after
    // attach().
    textColor = GetSysColor(COLOR_BTNTEXT);
    swatchColor = GetSysColor(COLOR_BTNFACE);
    disabledColor = GetSysColor(COLOR_BTNFACE);
    lightColor = GetSysColor(COLOR_3DLIGHT);
    highlightColor = GetSysColor(COLOR_BTNHIGHLIGHT);
    shadowColor = GetSysColor(COLOR_BTNSHADOW);
    darkShadowColor = GetSysColor(COLOR_3DDKSHADOW);
}

void VisualColorButton::detach() {
    // With no window, the setters still store their colour but repaint() does nothing.
    window = nullptr;
}

void VisualColorButton::setTextColor(COLORREF color) {
    textColor = color;
    repaint();
}

void VisualColorButton::setSwatchColor(COLORREF color) {
    swatchColor = color;
    repaint();
}

void VisualColorButton::repaint() const {
    // InvalidateRect with a null window would invalidate every window on the screen. No background
    // erase is asked for, since draw() fills the whole rectangle itself.
    if (window != nullptr) {
        InvalidateRect(window, nullptr, FALSE);
    }
}

void VisualColorButton::draw(const DRAWITEMSTRUCT& item) const {
    HDC context = item.hDC;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool pushed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    const bool isDefault = (item.itemState & ODS_DEFAULT) != 0;

    RECT rect = item.rcItem;
    HBRUSH swatch = CreateSolidBrush(disabled ? disabledColor : swatchColor);
    FillRect(context, &rect, swatch);
    DeleteObject(swatch);

    // Each frame drawn shrinks rect, so the next one and the caption fit inside it. A focused 60
    // by 20 button keeps 54 by 14 for the caption when raised (three frames) and 56 by 16 when
    // pushed (two).
    if (focused || isDefault) {
        // The focus-or-default look: a dark outline around the frame.
        frame(context, rect, darkShadowColor, darkShadowColor);
        shrink(rect, 1);
    }
    if (pushed) {
        frame(context, rect, shadowColor, shadowColor);
        shrink(rect, 1);
    } else {
        frame(context, rect, highlightColor, darkShadowColor);
        shrink(rect, 1);
        frame(context, rect, lightColor, shadowColor);
        shrink(rect, 1);
    }

    const int length = GetWindowTextLengthW(item.hwndItem);
    if (length > 0) {
        // GetWindowTextW counts the terminating null in its limit, so a caption of 5 characters
        // needs room for 6; the resize then drops the extra one.
        std::wstring caption(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(item.hwndItem, caption.data(), length + 1);
        caption.resize(static_cast<size_t>(length));
        RECT textRect = rect;
        // The caption moves with the button, which makes it look pressed in.
        if (pushed) {
            OffsetRect(&textRect, 1, 1);
        }
        // Without the transparent mode, the text would paint its background colour over the
        // swatch.
        const int oldMode = SetBkMode(context, TRANSPARENT);
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        if (disabled) {
            // Engraved: white one pixel down and right, grey on top.
            RECT shade = textRect;
            OffsetRect(&shade, 1, 1);
            SetTextColor(context, RGB(255, 255, 255));
            DrawTextW(context, caption.c_str(), length, &shade, format);
            SetTextColor(context, GetSysColor(COLOR_GRAYTEXT));
        } else {
            SetTextColor(context, textColor);
        }
        DrawTextW(context, caption.c_str(), length, &textRect, format);
        SetBkMode(context, oldMode);
    }

    if (focused) {
        // Measured from the full item rectangle rather than rect, so the inset stays the same
        // however many frames were drawn. DrawFocusRect inverts pixels, so it relies on the fresh
        // fill above: a second call over the first would erase it.
        RECT focus = item.rcItem;
        shrink(focus, 4);
        DrawFocusRect(context, &focus);
    }
}

} // namespace Vavavo
