#include "wizard/app/ui/gtk/TemplateLayout.h"

#include <algorithm>

namespace ui::gtkbackend {

namespace {

struct QvTemplateLayout {
    GtkFixed parent;
};

struct QvTemplateLayoutClass {
    GtkFixedClass parentClass;
};

G_DEFINE_TYPE(QvTemplateLayout, qv_template_layout, GTK_TYPE_FIXED)

// A child's cell: its place in the GtkFixed and its size request.
GdkRectangle cellOf(GtkWidget* layout, GtkWidget* child)
{
    GdkRectangle cell{};
    gtk_container_child_get(GTK_CONTAINER(layout), child, "x", &cell.x, "y", &cell.y, nullptr);
    gtk_widget_get_size_request(child, &cell.width, &cell.height);
    return cell;
}

template <typename Visit>
void forEachChild(GtkWidget* layout, Visit visit)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(layout));
    for (GList* item = children; item; item = item->next) visit(GTK_WIDGET(item->data));
    g_list_free(children);
}

// The extent of every cell, shown or not. GtkFixed's class has GTK add the
// border to what the layout asks for and take it off what it is given.
GdkRectangle extentOf(GtkWidget* layout)
{
    GdkRectangle extent{};
    forEachChild(layout, [&](GtkWidget* child) {
        const GdkRectangle cell = cellOf(layout, child);
        extent.width = std::max(extent.width, cell.x + std::max(cell.width, 0));
        extent.height = std::max(extent.height, cell.y + std::max(cell.height, 0));
    });
    return extent;
}

void preferredWidth(GtkWidget* layout, gint* minimum, gint* natural)
{
    *minimum = *natural = extentOf(layout).width;
}

void preferredHeight(GtkWidget* layout, gint* minimum, gint* natural)
{
    *minimum = *natural = extentOf(layout).height;
}

void allocate(GtkWidget* layout, GtkAllocation* allocation)
{
    gtk_widget_set_allocation(layout, allocation);
    forEachChild(layout, [&](GtkWidget* child) {
        if (!gtk_widget_get_visible(child)) return;
        // Asked first, as GTK expects, though the answer does not count.
        GtkRequisition wanted;
        gtk_widget_get_preferred_size(child, &wanted, nullptr);
        const GdkRectangle cell = cellOf(layout, child);
        GtkAllocation given{allocation->x + cell.x, allocation->y + cell.y, std::max(cell.width, 1),
                            std::max(cell.height, 1)};
        gtk_widget_size_allocate(child, &given);
    });
}

void qv_template_layout_class_init(QvTemplateLayoutClass* layoutClass)
{
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(layoutClass);
    widgetClass->get_preferred_width = preferredWidth;
    widgetClass->get_preferred_height = preferredHeight;
    widgetClass->size_allocate = allocate;
}

void qv_template_layout_init(QvTemplateLayout*) {}

}  // namespace

GtkWidget* templateLayoutNew()
{
    return GTK_WIDGET(g_object_new(qv_template_layout_get_type(), nullptr));
}

void templateLayoutPut(GtkWidget* layout, GtkWidget* child, const GdkRectangle& cell)
{
    gtk_widget_set_size_request(child, cell.width, cell.height);
    gtk_fixed_put(GTK_FIXED(layout), child, cell.x, cell.y);
}

}  // namespace ui::gtkbackend
