#include "ImageSetPacker.h"

#include "COutputFile.h"

#include "Core/CString.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

namespace delmaro_tool {

namespace {

using namespace tal;

struct Frame {
    int width = 0, height = 0;   // at the artwork scale
};

// The functions of librsvg, and of cairo and GLib below it, that the art is drawn with.
#define TAL_SVG_FUNCTIONS(X)                                                                                       \
    X(rsvg_handle_new_from_file) X(rsvg_handle_get_intrinsic_size_in_pixels) X(rsvg_handle_render_layer)           \
    X(g_error_free) X(g_object_unref) X(cairo_image_surface_create) X(cairo_create) X(cairo_move_to) X(cairo_arc)  \
    X(cairo_arc_negative) X(cairo_close_path) X(cairo_clip) X(cairo_translate) X(cairo_rotate) X(cairo_destroy)     \
    X(cairo_surface_destroy) X(cairo_surface_flush) X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride)

struct CSvgLibrary {
#define TAL_SVG_POINTER(name) decltype(&::name) name = nullptr;
    TAL_SVG_FUNCTIONS(TAL_SVG_POINTER)
#undef TAL_SVG_POINTER
};

// librsvg is loaded when the first art is drawn, not when the tool starts: only the packers draw
// SVG art, and loading it with the libraries it needs took every other start of the tool 16 ms of
// processor time (47 ms under the sanitizers). Null, with the reason in error, when it cannot be.
const CSvgLibrary* svgLibrary(std::string& error) {
    static std::string failure;
    static const CSvgLibrary* const loaded = []() -> const CSvgLibrary* {
        void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = why != nullptr ? why : "unknown error";
            return nullptr;
        }
        static CSvgLibrary svg;
#define TAL_SVG_LOAD(name)                                                                                         \
        if ((svg.name = reinterpret_cast<decltype(svg.name)>(dlsym(library, #name))) == nullptr) {                   \
            failure = "it has no " #name;                                                                          \
            return nullptr;                                                                                        \
        }
        TAL_SVG_FUNCTIONS(TAL_SVG_LOAD)
#undef TAL_SVG_LOAD
        return &svg;
    }();
    if (loaded == nullptr)
        error = "cannot load librsvg: " + failure;
    return loaded;
}
#undef TAL_SVG_FUNCTIONS

// librsvg's message as one line: it can end in a line break, and a parse error spans lines.
std::string oneLine(const GError* gerr) {
    std::string text = gerr != nullptr ? gerr->message : "unknown error";
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Cairo's premultiplied native-endian ARGB rows to straight-alpha bytes: tone and alpha (grey), or
// blue, green, red and alpha (colour).
std::vector<std::uint8_t> fromCairo(const CSvgLibrary& svg, cairo_surface_t* surface, const Frame& frame, bool grey) {
    svg.cairo_surface_flush(surface);
    const unsigned char* data = svg.cairo_image_surface_get_data(surface);
    const int stride = svg.cairo_image_surface_get_stride(surface);
    const int channels = grey ? 2 : 4;
    std::vector<std::uint8_t> out(std::size_t(frame.width) * std::size_t(frame.height) * std::size_t(channels));
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, data + std::ptrdiff_t(y) * stride + 4 * x, 4);
            const int a = int(argb >> 24);
            auto straight = [a](int c) { return a == 0 ? 0 : std::min(255, (c * 255 + a / 2) / a); };
            const int r = straight(int(argb >> 16 & 255)), g = straight(int(argb >> 8 & 255)), b = straight(int(argb & 255));
            std::uint8_t* p = &out[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * std::size_t(channels)];
            if (grey) {
                p[0] = std::uint8_t(a == 0 ? 0 : (r * 77 + g * 151 + b * 28 + 128) >> 8);
                p[1] = std::uint8_t(a);
            } else {
                p[0] = std::uint8_t(b);
                p[1] = std::uint8_t(g);
                p[2] = std::uint8_t(r);
                p[3] = std::uint8_t(a);
            }
        }
    return out;
}

// A turn of the art about a point (logical pixels), clockwise in degrees; or, as a wedge, the art
// kept only inside the pie slice about that point from wedgeStart to degrees (clockwise from
// straight up).
struct Turn {
    double degrees = 0.0, cx = 0.0, cy = 0.0;
    bool isWedge = false;
    double wedgeStart = 0.0;
};

// A frame cut from the art at its own size: the art's point (x, y) (logical pixels) lands on the
// frame's top-left corner.
struct Cut {
    bool isSet = false;
    double x = 0.0, y = 0.0;
};

bool renderSvg(const std::string& file, const std::string& id, const Frame& frame, const Turn& turn, const Cut& cut,
               double scale, bool grey, std::vector<std::uint8_t>& pixels, std::string& error) {
    // librsvg would wait on a FIFO for a writer, and says a missing file or a folder in its own words.
    error = checkInput(file, "");
    if (!error.empty())
        return false;
    const CSvgLibrary* library = svgLibrary(error);
    if (library == nullptr)
        return false;
    const CSvgLibrary& svg = *library;
    GError* gerr = nullptr;
    RsvgHandle* handle = svg.rsvg_handle_new_from_file(file.c_str(), &gerr);
    if (handle == nullptr) {
        error = "cannot read '" + file + "': " + oneLine(gerr);
        if (gerr != nullptr)
            svg.g_error_free(gerr);
        return false;
    }
    cairo_surface_t* surface = svg.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    cairo_t* cr = svg.cairo_create(surface);
    if (turn.isWedge) {
        const double cx = turn.cx * scale, cy = turn.cy * scale;
        const double reach = 2.0 * double(frame.width + frame.height);
        const auto radians = [](double degrees) { return (degrees - 90.0) * std::numbers::pi / 180.0; };
        svg.cairo_move_to(cr, cx, cy);
        if (turn.degrees >= turn.wedgeStart)
            svg.cairo_arc(cr, cx, cy, reach, radians(turn.wedgeStart), radians(turn.degrees));
        else
            svg.cairo_arc_negative(cr, cx, cy, reach, radians(turn.wedgeStart), radians(turn.degrees));
        svg.cairo_close_path(cr);
        svg.cairo_clip(cr);
    } else if (turn.degrees != 0.0) {
        svg.cairo_translate(cr, turn.cx * scale, turn.cy * scale);
        svg.cairo_rotate(cr, turn.degrees * std::numbers::pi / 180.0);
        svg.cairo_translate(cr, -turn.cx * scale, -turn.cy * scale);
    }
    RsvgRectangle viewport{0.0, 0.0, double(frame.width), double(frame.height)};
    if (cut.isSet) {
        gdouble artWidth = 0.0, artHeight = 0.0;
        if (!svg.rsvg_handle_get_intrinsic_size_in_pixels(handle, &artWidth, &artHeight)) {
            error = "'" + file + "' has no size of its own to cut from";
            svg.cairo_destroy(cr);
            svg.cairo_surface_destroy(surface);
            svg.g_object_unref(handle);
            return false;
        }
        viewport = RsvgRectangle{-cut.x * scale, -cut.y * scale, artWidth * scale, artHeight * scale};
    }
    const std::string element = id.empty() ? std::string() : "#" + id;
    const gboolean ok =
        svg.rsvg_handle_render_layer(handle, cr, element.empty() ? nullptr : element.c_str(), &viewport, &gerr);
    if (!ok) {
        error = "cannot render '" + file + (element.empty() ? "" : element) + "': " + oneLine(gerr);
        if (gerr != nullptr)
            svg.g_error_free(gerr);
    } else {
        pixels = fromCairo(svg, surface, frame, grey);
    }
    svg.cairo_destroy(cr);
    svg.cairo_surface_destroy(surface);
    svg.g_object_unref(handle);
    return ok;
}

// Grey layers drawn by code, 4 x 4 samples per pixel.
std::vector<std::uint8_t> drawByCode(const std::string& kind, double arg, const Frame& frame, double scale) {
    std::vector<std::uint8_t> out(std::size_t(frame.width) * std::size_t(frame.height) * 2, 0);
    const double w = frame.width, h = frame.height;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            int inside = 0;
            double weight = 1.0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4.0, py = y + (sy + 0.5) / 4.0;
                    if (kind == "rule") {
                        const double mid = h / 2.0, half = scale / 2.0;
                        inside += std::abs(py - mid) <= half ? 1 : 0;
                    } else {
                        const double r = arg * scale;
                        const double cx = std::clamp(px, r, w - r), cy = std::clamp(py, r, h - r);
                        inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r ? 1 : 0;
                    }
                }
            if (kind == "rule") {
                const double edge = std::min(x + 0.5, w - x - 0.5) / (0.2 * w);
                weight = std::clamp(edge, 0.0, 1.0);
            }
            std::uint8_t* p = &out[(std::size_t(y) * std::size_t(frame.width) + std::size_t(x)) * 2];
            p[0] = 255;
            p[1] = std::uint8_t(std::lround(inside / 16.0 * weight * 255.0));
        }
    return out;
}

// Splits a line into words; a pair of double quotes is the empty word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#')
            break;
        out.push_back(w == "\"\"" ? std::string() : w);
    }
    return out;
}

bool toInt(const std::string& text, int& value) {
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

} // namespace

bool packImageSet(const std::string& manifest, CImageSet& set, std::string& error, std::vector<std::string>* art) {
    set.clear();
    std::ifstream in(manifest);
    if (!in) {
        error = "cannot read the manifest '" + manifest + "': " + std::strerror(errno);
        return false;
    }
    const std::string folder = manifest.find('/') == std::string::npos ? "." : manifest.substr(0, manifest.rfind('/'));
    double scale = 2.0;
    std::vector<CImage*> images;   // the images the next layer lines add to
    Frame frame;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        const std::string where = manifest + ":" + std::to_string(number) + ": ";
        int a = 0, b = 0, c = 0, last = 0;
        if (w[0] == "scale" && w.size() == 2) {
            scale = std::atof(w[1].c_str());
            if (!(scale > 0.0)) {
                error = where + "the scale must be positive";
                return false;
            }
        } else if (w[0] == "range" && w.size() == 4 && toInt(w[2], a) && toInt(w[3], b)) {
            set.setRange(CString(w[1].c_str()), a, b);
        } else if ((w[0] == "image" && w.size() == 4 && toInt(w[1], a) && toInt(w[2], b) && toInt(w[3], c) && b > 0 &&
                    c > 0) ||
                   (w[0] == "images" && w.size() == 5 && toInt(w[1], a) && toInt(w[2], last) && last >= a &&
                    toInt(w[3], b) && toInt(w[4], c) && b > 0 && c > 0)) {
            if (w[0] == "image")
                last = a;
            images.clear();
            for (int index = a; index <= last; ++index) {
                auto* image = new CImage;
                if (!set.setImage(index, image)) {
                    error = where + "image index out of range";
                    return false;
                }
                images.push_back(image);
            }
            frame = Frame{int(std::lround(b * scale)), int(std::lround(c * scale))};
        } else if (w[0] == "layer" && w.size() >= 3 && toInt(w[1], a)) {
            if (images.empty()) {
                error = where + "a layer needs an image before it";
                return false;
            }
            // Trailing options of SVG layers: "turn FROM TO CX CY" spreads a turn evenly over the
            // images, "wedge START FROM TO CX CY" the end of a pie slice that keeps the art; "at X Y"
            // cuts the frame from the art at its own size, from (X, Y) on.
            std::vector<std::string> args = w;
            double turnFrom = 0.0, turnTo = 0.0, cx = 0.0, cy = 0.0, wedgeStart = 0.0;
            bool isWedge = false;
            Cut cut;
            bool hasOptions = false;
            // An option word with its numbers at the end of the line: the numbers, and the line
            // without them; nothing when the line does not end so.
            const auto takeOption = [&args](const char* word, std::size_t count, std::vector<double>& numbers) {
                if (args.size() < 5 + count || args[args.size() - count - 1] != word)
                    return false;
                numbers.clear();
                for (std::size_t k = args.size() - count; k < args.size(); ++k)
                    numbers.push_back(std::atof(args[k].c_str()));
                args.resize(args.size() - count - 1);
                return true;
            };
            for (std::vector<double> n;;) {
                if (takeOption("turn", 4, n)) {
                    turnFrom = n[0], turnTo = n[1], cx = n[2], cy = n[3];
                } else if (takeOption("wedge", 5, n)) {
                    isWedge = true;
                    wedgeStart = n[0], turnFrom = n[1], turnTo = n[2], cx = n[3], cy = n[4];
                } else if (takeOption("at", 2, n)) {
                    cut = Cut{true, n[0], n[1]};
                } else {
                    break;
                }
                hasOptions = true;
            }
            const bool isSvg = args[2] == "svg" && args.size() == 5 && (args[4] == "grey" || args[4] == "colour");
            const bool isDraw = !hasOptions && args[2] == "draw" && (args.size() == 4 || args.size() == 5) &&
                                (args[3] == "rule" || args[3] == "swatch");
            if (!isSvg && !isDraw) {
                error = where + "expected 'layer SLOT svg FILE[#ID] grey|colour "
                                "[turn FROM TO CX CY | wedge START FROM TO CX CY] [at X Y]' or "
                                "'layer SLOT draw rule|swatch [ARG]'";
                return false;
            }
            const bool grey = !isSvg || args[4] == "grey";
            for (std::size_t n = 0; n < images.size(); ++n) {
                std::vector<std::uint8_t> pixels;
                if (isSvg) {
                    const std::size_t hash = args[3].find('#');
                    const std::string file = folder + "/" + args[3].substr(0, hash);
                    if (art != nullptr && n == 0)
                        art->push_back(file);
                    const std::string id = hash == std::string::npos ? std::string() : args[3].substr(hash + 1);
                    const double t = images.size() > 1 ? double(n) / double(images.size() - 1) : 0.0;
                    const Turn turn{turnFrom + (turnTo - turnFrom) * t, cx, cy, isWedge, wedgeStart};
                    if (!renderSvg(file, id, frame, turn, cut, scale, grey, pixels, error)) {
                        error = where + error;
                        return false;
                    }
                } else {
                    pixels = drawByCode(args[3], args.size() == 5 ? std::atof(args[4].c_str()) : 0.0, frame, scale);
                }
                const int channels = grey ? 2 : 4;
                auto* layer = new CImageLayer;
                layer->init(a, frame.width, frame.height, 0, 0, scale, 0.0, 0, 0, 0, channels, -1, pixels.data(),
                            channels * 8);
                layer->assignBlock(pixels.data(), std::int32_t(pixels.size()), false);
                images[n]->addLayer(layer);
            }
        } else {
            error = where + "not understood: '" + line + "'";
            return false;
        }
    }
    return true;
}

} // namespace delmaro_tool
