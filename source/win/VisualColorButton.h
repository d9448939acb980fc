#pragma once

#include <windows.h>

namespace Vavavo {

/// An owner-drawn push button that shows a colour swatch (Windows). The page that holds the button
/// passes its WM_DRAWITEM on to draw(). Host thread only, like the sheet that holds it.
class VisualColorButton {
public:
    /// Takes over the button (it becomes owner-drawn) and reads the system's colours.
    void attach(HWND button);
    /// Lets go of the button, which is being destroyed.
    void detach();
    HWND getWindow() const { return window; }

    /// Both repaint the button.
    void setTextColor(COLORREF color);
    void setSwatchColor(COLORREF color);
    COLORREF getSwatchColor() const { return swatchColor; }

    /// Swatch (or the disabled colour), a sunken frame while pushed and a raised one otherwise (with
    /// a dark outline when focused or default), the caption, and a focus rectangle 4 pixels in.
    void draw(const DRAWITEMSTRUCT& item) const;

private:
    void repaint() const;

    HWND window = nullptr;
    COLORREF textColor = 0;
    COLORREF swatchColor = 0;
    COLORREF disabledColor = 0;
    COLORREF lightColor = 0;
    COLORREF highlightColor = 0;
    COLORREF shadowColor = 0;
    COLORREF darkShadowColor = 0;
};

} // namespace Vavavo
