#pragma once
#include <string>
#include <vector>

namespace tal {
class CImageSet;
}

// Builds an image set for "delmaro-tool pack imageset" from a readable manifest:
//
//   # comment
//   scale 2                           artwork scale of the layers (default 2)
//   range NAME FIRST LAST             a named index range; "" is the empty name
//   image INDEX WIDTH HEIGHT          an image of that logical size in pixels at scale 1
//   images FIRST LAST WIDTH HEIGHT    the images FIRST..LAST of that size; the layer lines after it
//                                     add one layer to each of them
//   layer SLOT svg FILE[#ID] MODE     a layer tinted by colour slot SLOT, rendered by librsvg from
//                                     FILE (relative to the manifest), only element ID when given,
//                                     into the image's frame at the artwork scale; MODE "grey"
//                                     keeps tone and alpha (so that views tint it), "colour" keeps
//                                     blue, green, red and alpha; a trailing "turn FROM TO CX CY"
//                                     turns the art clockwise about (CX, CY) (logical pixels), by
//                                     FROM degrees on the first image of the run to TO on the last,
//                                     in even steps (knob frames); "wedge START FROM TO CX CY"
//                                     keeps the art only inside the pie slice about (CX, CY) from
//                                     START to an end that runs from FROM to TO over the images
//                                     (degrees clockwise from straight up: value arcs); "at X Y" renders
//                                     the art at its own size and keeps the part from (X, Y) on
//                                     (logical pixels), so that one drawing gives the nine
//                                     pieces of a frame
//   layer SLOT draw KIND [ARG]        a grey layer drawn by code: "rule" (a one-pixel line fading
//                                     out at both ends), "swatch RADIUS" (a filled rounded square)
//
// Layers follow their image and are stacked in manifest order, the first at the bottom.
namespace delmaro_tool {

// Fills set (cleared first) from the manifest file. Returns false with a reason naming the line.
// art, when given, receives the path of every art file the manifest names (as the packer opens it).
bool packImageSet(const std::string& manifest, tal::CImageSet& set, std::string& error,
                  std::vector<std::string>* art = nullptr);

} // namespace delmaro_tool
