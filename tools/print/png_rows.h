// PNG pictures read a row at a time with libpng.
#pragma once

#include <memory>
#include <string>

#include "tools/print/image_file.h"

// The PNG file opened and its header checked; its rows are decoded when
// asked for (a damaged or short file fails the read that reaches the damage).
// Null with a message when the file cannot be read or its size is refused;
// null with interlaced set when its rows are stored interlaced (a row is
// complete only once the whole picture is decoded: the caller reads such a
// picture whole).
std::unique_ptr<PictureReader> openPngRows(const std::string& path, bool& interlaced, std::string& error);
