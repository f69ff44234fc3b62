/*
 * Measures GTK's default font once through a throwaway label and converts template dialog units to
 * pixels from its character width and height.
 */
#include "wizard/app/ui/gtk/DialogUnits.h"

#include <cmath>

namespace ui::gtkbackend {

DialogUnits DialogUnits::ofDefaultFont()
{
    // A label that is never shown has the default font of the screen's settings.
    GtkWidget* probe = gtk_label_new(nullptr);
    // Sinking the floating reference lets the single unref below free the label, which is never
    // put in a container.
    g_object_ref_sink(probe);
    PangoContext* context = gtk_widget_get_pango_context(probe);
    PangoFontMetrics* metrics = pango_context_get_metrics(context, pango_context_get_font_description(context),
                                                          pango_context_get_language(context));
    const double charWidth = double(pango_font_metrics_get_approximate_char_width(metrics)) / PANGO_SCALE;
    // The height is the font's ascent plus its descent.
    const double charHeight =
        double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    g_object_unref(probe);
    return DialogUnits(charWidth, charHeight);
}

int DialogUnits::pixelsX(int units) const
{
    return static_cast<int>(std::lround(units * _charWidth / 4));
}

int DialogUnits::pixelsY(int units) const
{
    return static_cast<int>(std::lround(units * _charHeight / 8));
}

GdkRectangle DialogUnits::cell(int x, int y, int width, int height) const
{
    const int left = pixelsX(x);
    const int top = pixelsY(y);
    // Both edges are rounded and then subtracted. With a char width of 7, x = 3 and width = 3 give
    // left lround(5.25) = 5 and right lround(10.5) = 11, so the width is 6.
    return {left, top, pixelsX(x + width) - left, pixelsY(y + height) - top};
}

int DialogUnits::lineHeight() const
{
    return static_cast<int>(std::ceil(_charHeight));
}

}  // namespace ui::gtkbackend
