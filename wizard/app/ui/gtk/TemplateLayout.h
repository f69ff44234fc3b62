#pragma once
// A GtkFixed whose children take exactly the cells they were put in: each is
// given its size request at its place, whatever its text or the theme would
// like, and the layout asks for the extent of all its cells (shown or not)
// and its border. So no control grows into its neighbour, and a window of such
// layouts keeps its size from one page to the next.

#include <gtk/gtk.h>

namespace ui::gtkbackend {

// The border between a window's edge and its template's cells.
inline constexpr int kTemplateBorder = 8;

GtkWidget* templateLayoutNew();
// Puts the child into the cell (pixels, relative to the layout's border).
void templateLayoutPut(GtkWidget* layout, GtkWidget* child, const GdkRectangle& cell);

}  // namespace ui::gtkbackend
