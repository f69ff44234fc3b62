/*
 * Works out the one page area that every page of a wizard sheet is shown in, and builds each page
 * inside it. The constructor finds the area from the largest template in the resources. Interior
 * pages also count the header and a one-pixel separator above the template. makePage then places
 * each page's parts as fixed cells of a template layout: the header and separator, or the Wizard97
 * watermark on exterior pages, and the template's own widget. _makeHeader and _watermarkInMargin
 * build those extra parts for makePage, and every size comes from the style, the dialog units and
 * the artwork.
 */
#include "wizard/app/ui/gtk/SheetPageLayout.h"

#include <algorithm>
#include <string>

#include "wizard/app/ui/Artwork.h"
#include "wizard/app/ui/gtk/GtkTemplateView.h"
#include "wizard/app/ui/gtk/TemplateLayout.h"

namespace ui::gtkbackend {

namespace {

// Pixel sizes. The header border is also set as the header box's border width, so the two always
// agree.
constexpr int kHeaderBorder = 8;
constexpr int kHeaderTextSpacing = 4;
constexpr int kSeparatorHeight = 1;

// The header's height: two lines of text or, in the Wizard97 style, the
// header bitmap, within the border.
int headerHeightOf(SheetStyle style, const DialogUnits& units)
{
    // Example: if lineHeight() gives 13 and the header picture is 49 pixels high, the text needs 2
    // * 13 + 4 = 30, the picture wins with 49, and the header is 49 + 16 = 65 pixels.
    int pictureHeight = 0;
    if (style == SheetStyle::Wizard97) {
        // artworkPixbuf hands over a reference that is released here once the height is read.
        if (GdkPixbuf* picture = artworkPixbuf(kHeaderArtwork)) {
            pictureHeight = gdk_pixbuf_get_height(picture);
            g_object_unref(picture);
        }
    }
    return std::max(2 * units.lineHeight() + kHeaderTextSpacing, pictureHeight) + 2 * kHeaderBorder;
}

// A left-aligned label cut with an ellipsis at its end, so a long text never asks for more width
// than its cell.
GtkWidget* shortenedLabel(const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    return label;
}

}  // namespace

SheetPageLayout::SheetPageLayout(const ResourceTables& resources, WizardSheet& sheet, const DialogUnits& units)
    : _style(sheet.style()), _units(units), _headerHeight(headerHeightOf(sheet.style(), units))
{
    // A page whose dialog id has no template in the resources adds nothing to the area.
    for (std::size_t i = 0; i < sheet.pageCount(); ++i) {
        const WizardPage& page = sheet.page(i);
        if (const DialogTemplate* made = resources.dialog(page.dialogId())) {
            // Example: a template of 300 by 220 pixels on an interior page with a 65-pixel header
            // gives 300 + 16 = 316 wide and 65 + 1 + 220 + 16 = 302 high.
            const int above = page.isExterior() ? 0 : _headerHeight + kSeparatorHeight;
            _width = std::max(_width, _units.pixelsX(made->width) + 2 * kTemplateBorder);
            _height = std::max(_height, above + _units.pixelsY(made->height) + 2 * kTemplateBorder);
        }
    }
}

GtkWidget* SheetPageLayout::makePage(const ResourceTables& resources, const WizardPage& page,
                                     GtkWidget* templateWidget) const
{
    GtkWidget* box = templateLayoutNew();
    int top = 0;
    if (!page.isExterior()) {
        // The header cell spans the full page width, and the separator sits directly below it.
        templateLayoutPut(box, _makeHeader(resources, page), {0, 0, _width, _headerHeight});
        templateLayoutPut(box, gtk_separator_new(GTK_ORIENTATION_HORIZONTAL),
                          {0, _headerHeight, _width, kSeparatorHeight});
        top = _headerHeight + kSeparatorHeight;
    } else if (_style == SheetStyle::Wizard97) {
        GdkRectangle cell{};
        if (GtkWidget* watermark = _watermarkInMargin(page.window(), cell)) templateLayoutPut(box, watermark, cell);
    }
    // The border width moves the template's cells kTemplateBorder pixels in from the page edge,
    // matching the two borders counted in the constructor.
    gtk_container_set_border_width(GTK_CONTAINER(templateWidget), kTemplateBorder);
    templateLayoutPut(box, templateWidget, {0, top, _width, _height - top});
    // GTK widgets start hidden, so the whole page is shown at once here.
    gtk_widget_show_all(box);
    return box;
}

// Texts that do not fit are shortened: the header never widens the sheet.
GtkWidget* SheetPageLayout::_makeHeader(const ResourceTables& resources, const WizardPage& page) const
{
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(header), kHeaderBorder);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, kHeaderTextSpacing);
    GtkWidget* title = shortenedLabel({});
    GtkWidget* subtitle = shortenedLabel(utf8Of(resources.string(page.headerSubtitleId())));
    // The title is escaped before it is wrapped in bold markup, so a title such as "A & B" shows
    // as written instead of breaking the markup.
    gchar* escaped = g_markup_escape_text(utf8Of(resources.string(page.headerTitleId())).c_str(), -1);
    gtk_label_set_markup(GTK_LABEL(title), (std::string("<b>") + escaped + "</b>").c_str());
    g_free(escaped);
    gtk_widget_set_margin_start(subtitle, 16);
    gtk_box_pack_start(GTK_BOX(texts), title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), subtitle, FALSE, FALSE, 0);
    // Only the text column expands, so the picture keeps its natural width at the right end.
    gtk_box_pack_start(GTK_BOX(header), texts, TRUE, TRUE, 0);
    if (_style == SheetStyle::Wizard97) {
        if (GdkPixbuf* picture = artworkPixbuf(kHeaderArtwork)) {
            // The image holds its own reference to the picture, so the one from artworkPixbuf is
            // released straight away.
            gtk_box_pack_end(GTK_BOX(header), gtk_image_new_from_pixbuf(picture), FALSE, FALSE, 0);
            g_object_unref(picture);
        }
    }
    return header;
}

// The band reaches from the page's left edge to its leftmost control; a
// watermark wider than the band is shrunk to it.
GtkWidget* SheetPageLayout::_watermarkInMargin(const DialogWindow& window, GdkRectangle& cell) const
{
    GdkPixbuf* watermark = artworkPixbuf(kWatermarkArtwork);
    if (!watermark) return nullptr;
    // Starts from the window's full width, so a page without controls leaves its whole width for
    // the band.
    int margin = _units.pixelsX(window.width());
    for (const ControlState& control : window.controls()) margin = std::min(margin, _units.pixelsX(control.x));
    // The template widget's border also lies left of the controls. Example: a leftmost control at
    // 120 pixels gives a band of 128.
    margin += kTemplateBorder;
    const int width = gdk_pixbuf_get_width(watermark);
    const int height = gdk_pixbuf_get_height(watermark);
    if (width > margin) {
        GdkPixbuf* smaller =
            gdk_pixbuf_scale_simple(watermark, margin, std::max(1, height * margin / width), GDK_INTERP_BILINEAR);
        g_object_unref(watermark);
        watermark = smaller;
        // Scaling can fail, and then the page shows no watermark.
        if (!watermark) return nullptr;
    }
    // The cell is no taller than the page area. With top alignment, the top of a taller picture is
    // what shows.
    cell = {0, 0, gdk_pixbuf_get_width(watermark), std::min(gdk_pixbuf_get_height(watermark), _height)};
    GtkWidget* image = gtk_image_new_from_pixbuf(watermark);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    g_object_unref(watermark);
    return image;
}

}  // namespace ui::gtkbackend
