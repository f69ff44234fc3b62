#pragma once
// Dialog units of the font GTK draws our windows with: a horizontal unit is a
// quarter of the font's average character width, a vertical one an eighth of
// its height, so that a template's controls keep their proportions to the
// text they hold whatever the desktop's font.

#include <gtk/gtk.h>

namespace ui::gtkbackend {

class DialogUnits
{
public:
    // The units of the default font of GTK's settings; UI thread, after gtk_init.
    static DialogUnits ofDefaultFont();
    DialogUnits(double charWidth, double charHeight) : _charWidth(charWidth), _charHeight(charHeight) {}

    int pixelsX(int units) const;
    int pixelsY(int units) const;
    // A template rectangle in pixels. Its right and bottom edges are rounded
    // like its left and top ones, so that cells that do not overlap in
    // dialog units never overlap in pixels.
    GdkRectangle cell(int x, int y, int width, int height) const;
    // The height of one line of text, in pixels.
    int lineHeight() const;

private:
    double _charWidth;   // pixels
    double _charHeight;  // pixels
};

}  // namespace ui::gtkbackend
