#include "imaging/MenuArt.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct LayoutFree {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct FontFree {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using ContextPtr = std::unique_ptr<cairo_t, ContextFree>;
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutFree>;
using FontPtr = std::unique_ptr<PangoFontDescription, FontFree>;

/// The gradient of a menu without a picture: a deep blue at the top to a dark teal below.
constexpr double kGradientTop[] = {0.09, 0.13, 0.27};
constexpr double kGradientBottom[] = {0.04, 0.22, 0.26};
/// Text is set in white with a dark shadow, so that it reads on any background.
constexpr double kShadowOffset = 2.0;
/// Heights of the heading and a label as shares of their boxes.
constexpr double kHeadingTextShare = 0.55;
constexpr double kLabelTextShare = 0.5;
/// Thickness of a button's outline, an even number of rows so both fields hold it.
constexpr int kOutlineThickness = 4;

/// A surface over picture's pixels, which cairo's RGB24 lays out as they are.
SurfacePtr SurfaceOver(const ArtPicture& picture)
{
    if (picture.width <= 0 || picture.height <= 0)
        return nullptr;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, picture.width);
    if (stride != picture.width * 4 || picture.pixels.size() < static_cast<std::size_t>(stride) * picture.height)
        return nullptr;
    return SurfacePtr(cairo_image_surface_create_for_data(const_cast<unsigned char*>(picture.pixels.data()),
                                                          CAIRO_FORMAT_RGB24, picture.width, picture.height, stride));
}

double BoxWidth(const ArtBox& box) { return box.x1 - box.x0 + 1; }
double BoxHeight(const ArtBox& box) { return box.y1 - box.y0 + 1; }

/// Writes text on one line centred in box, at a height of share of the box, cut with an
/// ellipsis when it is too long; drawn narrower by scaleX.
void DrawText(cairo_t* cr, const std::string& text, const ArtBox& box, double share, double scaleX, bool bold)
{
    if (text.empty())
        return;
    const double width = BoxWidth(box) / scaleX;
    const double height = BoxHeight(box);
    LayoutPtr layout(pango_cairo_create_layout(cr));
    FontPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), kMenuFontFamily);
    pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font.get(), height * share * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    int inkWidth = 0;
    int inkHeight = 0;
    pango_layout_get_pixel_size(layout.get(), &inkWidth, &inkHeight);
    for (int pass = 0; pass < 2; ++pass) {
        cairo_save(cr);
        const double offset = pass == 0 ? kShadowOffset : 0.0;
        cairo_translate(cr, box.x0 + offset, box.y0 + (height - inkHeight) / 2 + offset);
        cairo_scale(cr, scaleX, 1.0);
        if (pass == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        else
            cairo_set_source_rgb(cr, 1, 1, 1);
        pango_cairo_update_layout(cr, layout.get());
        pango_cairo_show_layout(cr, layout.get());
        cairo_restore(cr);
    }
}

void DrawBackground(cairo_t* cr, const MenuArt& art)
{
    if (art.background != nullptr) {
        if (SurfacePtr picture = SurfaceOver(*art.background)) {
            // Scaled in square units to cover the shape the frame is shown at, centred.
            const double shownWidth = art.width / art.scaleX;
            const double scale = std::max(shownWidth / art.background->width,
                                          static_cast<double>(art.height) / art.background->height);
            cairo_save(cr);
            cairo_scale(cr, art.scaleX, 1.0);
            cairo_translate(cr, (shownWidth - art.background->width * scale) / 2,
                            (art.height - art.background->height * scale) / 2);
            cairo_scale(cr, scale, scale);
            cairo_set_source_surface(cr, picture.get(), 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            return;
        }
    }
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, art.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, kGradientTop[0], kGradientTop[1], kGradientTop[2]);
    cairo_pattern_add_color_stop_rgb(gradient, 1, kGradientBottom[0], kGradientBottom[1], kGradientBottom[2]);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
}

void DrawItem(cairo_t* cr, const MenuArt& art, const ArtItem& item)
{
    if (item.thumbnail == nullptr) {
        // A caption on a plate of its own.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
        cairo_rectangle(cr, item.box.x0, item.box.y0, BoxWidth(item.box), BoxHeight(item.box));
        cairo_fill(cr);
        DrawText(cr, item.text, item.box, kLabelTextShare, art.scaleX, false);
        return;
    }
    const ArtBox& at = item.picture;
    if (SurfacePtr thumbnail = SurfaceOver(*item.thumbnail)) {
        // The thumbnail keeps the shape it is shown at, centred in its place: a wide title
        // on a narrow menu gets bars above and below.
        const double shown = item.thumbnailAspect > 0
            ? item.thumbnailAspect
            : static_cast<double>(item.thumbnail->width) / item.thumbnail->height;
        const double room = BoxWidth(at) / art.scaleX / BoxHeight(at);
        const double height = shown > room ? BoxHeight(at) * room / shown : BoxHeight(at);
        const double width = height * shown * art.scaleX;
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, at.x0, at.y0, BoxWidth(at), BoxHeight(at));
        cairo_fill_preserve(cr);
        cairo_clip(cr);
        cairo_translate(cr, at.x0 + (BoxWidth(at) - width) / 2, at.y0 + (BoxHeight(at) - height) / 2);
        cairo_scale(cr, width / item.thumbnail->width, height / item.thumbnail->height);
        cairo_set_source_surface(cr, thumbnail.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // The label fills what the box holds below the thumbnail.
    ArtBox label = item.box;
    label.y0 = at.y1 + 1;
    DrawText(cr, item.text, label, kLabelTextShare, art.scaleX, false);
}

} // namespace

bool RenderMenuArt(const MenuArt& art, ArtPicture& picture, std::string& failure)
{
    if (art.width <= 0 || art.height <= 0 || art.scaleX <= 0) {
        failure = "the menu has no size";
        return false;
    }
    picture.width = art.width;
    picture.height = art.height;
    picture.pixels.assign(static_cast<std::size_t>(art.width) * art.height * 4, 0);
    SurfacePtr surface = SurfaceOver(picture);
    if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        failure = "cairo cannot draw a picture of " + std::to_string(art.width) + " x " + std::to_string(art.height);
        return false;
    }
    ContextPtr cr(cairo_create(surface.get()));
    DrawBackground(cr.get(), art);
    DrawText(cr.get(), art.heading, art.headingBox, kHeadingTextShare, art.scaleX, true);
    for (const ArtItem& item : art.items)
        DrawItem(cr.get(), art, item);
    cairo_surface_flush(surface.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        failure = std::string("cairo: ") + cairo_status_to_string(cairo_status(cr.get()));
        return false;
    }
    return true;
}

bool WriteButtonOverlay(const std::string& path, int width, int height, const std::vector<ArtBox>& boxes,
                        uint32_t rgb, std::string& failure)
{
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr.get(), ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
    for (const ArtBox& box : boxes) {
        // The outer rectangle less the inner one: whole pixels, no smoothing.
        cairo_rectangle(cr.get(), box.x0, box.y0, BoxWidth(box), BoxHeight(box));
        cairo_rectangle(cr.get(), box.x0 + kOutlineThickness, box.y0 + kOutlineThickness,
                        BoxWidth(box) - 2 * kOutlineThickness, BoxHeight(box) - 2 * kOutlineThickness);
        cairo_fill(cr.get());
    }
    cairo_surface_flush(surface.get());
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        failure = std::string("cairo cannot write the button picture: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}
