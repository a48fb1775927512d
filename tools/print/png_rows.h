// PNG pictures read a row at a time with libpng.
#pragma once

#include <memory>
#include <string>

#include "tools/print/image_file.h"

// The PNG file opened and its header checked. Its rows are decoded when
// asked for (a damaged or short file fails the read that reaches the
// damage); an interlaced file is decoded whole here. Null with a message
// when the file cannot be read, is damaged where it was read, or its size
// or form is refused.
std::unique_ptr<PictureReader> openPng(const std::string& path, std::string& error);
