#pragma once
// How the sheet lays out its pages: one page area for all of them, that of its
// largest page with the header of interior pages; the header (title, subtitle
// and, in the Wizard97 style, the header bitmap) over interior pages; the
// Wizard97 watermark in the margin that exterior pages' templates leave for
// it. Every part is a cell of the page area, so no page asks for more room
// than another. UI thread only.

#include <gtk/gtk.h>

#include "wizard/app/ui/DialogTemplate.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/app/ui/gtk/DialogUnits.h"

namespace ui::gtkbackend {

class SheetPageLayout
{
public:
    // The page area of the sheet's pages in its resources (before any page is made).
    SheetPageLayout(const ResourceTables& resources, WizardSheet& sheet, const DialogUnits& units);

    int width() const { return _width; }
    int height() const { return _height; }

    // The page as the stack shows it, with the template's widget in it.
    GtkWidget* makePage(const ResourceTables& resources, const WizardPage& page, GtkWidget* templateWidget) const;

private:
    GtkWidget* _makeHeader(const ResourceTables& resources, const WizardPage& page) const;
    // The watermark's picture and its cell in the band left of the page's controls.
    GtkWidget* _watermarkInMargin(const DialogWindow& window, GdkRectangle& cell) const;

    SheetStyle _style;
    DialogUnits _units;
    int _headerHeight;
    int _width = 0;
    int _height = 0;
};

}  // namespace ui::gtkbackend
