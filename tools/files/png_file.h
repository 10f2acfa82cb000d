// Pictures as PNG files.
#pragma once
#include <string>

#include "tools/files/output_file.h"
#include "tools/files/picture.h"

// Writes the memory display's last presented frame as a 256 x 240 RGB PNG.
// On failure returns false and puts the reason in error.
bool writeFramePng(const std::string& path, std::string& error);
// Writes the picture as an RGB PNG, as an output file whose name the tool
// made up unless told (tools/files/output_file.h: a link there is refused, and a
// file that cannot be written whole leaves the old one or none). On failure
// returns false with the reason in error.
bool pngWritePicture(const std::string& path, const Picture& picture, std::string& error,
                     OutputName name = kOutputMadeUp);
// Reads a PNG of width x height (the frame's size unless told) as 8-bit
// RGB, from any colour type and depth: alpha and transparency are stripped,
// not blended, and gamma and colour chunks are not applied. A PNG whose
// header declares another size is not decoded: true, with that size in
// picture and no pixels. Only a regular file is read. On failure returns
// false with the reason in error.
bool pngReadPicture(const std::string& path, Picture& picture, std::string& error, int width = 256,
                    int height = 240);
